#pragma once
// The program's version, set by the build.

namespace plotwell {

inline constexpr const char* kAppVersion = PLOTWELL_APP_VERSION;

} // namespace plotwell
