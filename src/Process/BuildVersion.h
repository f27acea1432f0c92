#pragma once

// The program version, shown exactly as written.
inline constexpr char build_version[] = "201.05.02.09";
