#pragma once
// The program's version, set by the build.

namespace plotwell {

inline constexpr const char* APP_VERSION = PLOTWELL_APP_VERSION;

} // namespace plotwell
