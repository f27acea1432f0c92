// What the benchmarks print: a figure with its target, and whether every one was met.
#pragma once

#include <charconv>
#include <iostream>
#include <string>

// A number with a fixed count of decimals, without the C locale.
inline std::string fixed(double value, int decimals) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

// False once a figure missed its target or a step did not run.
inline bool allMet = true;

inline void report(const std::string& what, const std::string& figure, const std::string& target,
                   bool met) {
    allMet = allMet && met;
    std::cout << "  " << what << ": " << figure << "   (target " << target << ")  "
              << (met ? "ok" : "MISSED") << std::endl;
}
