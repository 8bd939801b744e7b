#pragma once
// The program's own version as the version check and the CDDB hello report it.
namespace resources {

inline constexpr const char* kProgramVersionText = "11.0.9.0";
// The client name CDDB servers see in the hello.
inline constexpr const char* kCddbClientName = "Vexor";

}  // namespace resources
