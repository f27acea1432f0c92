#pragma once

#include <QString>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

// The type and text of an error a case did not expect: the case fails on it (QFAIL, or a
// comparison of what happened) and the run goes on with the next case, where an exception
// out of a test function would end the whole executable.
inline QString unexpectedError(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = -1;
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QStringLiteral("unexpected ") +
           QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled) +
           QStringLiteral(": ") + QString::fromUtf8(error.what());
}
