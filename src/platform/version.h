// The program's version: one constant shared by the settings check, the splash picture, crash
// reports and the update check.
#pragma once

inline constexpr const char* kProgramVersion = "7.0.0";
inline constexpr const char* kProductName = "Lumivex";
