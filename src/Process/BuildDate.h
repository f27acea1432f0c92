#pragma once

// The date and time of the build, shown exactly as written.
inline constexpr char build_date[] = "12.09.2025 09:42";
