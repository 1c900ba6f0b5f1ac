#pragma once
// Text for files that promise UTF-8.

#include <string>
#include <string_view>

namespace plotwell {

// The text with every byte that does not belong to a well-formed UTF-8
// sequence replaced by U+FFFD; valid text comes back unchanged.
std::string valid_utf8(std::string_view text);

} // namespace plotwell
