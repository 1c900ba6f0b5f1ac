#pragma once
// Strict UTF-8 validation of bodies received from the update server.

#include <optional>
#include <string>
#include <string_view>

namespace plotwell {

// Nothing when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence); otherwise a description of
// the first offending byte and its position.
std::optional<std::string> utf8_error(std::string_view bytes);

} // namespace plotwell
