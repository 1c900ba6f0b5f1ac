#pragma once
// Text into HTML.

#include <string>
#include <string_view>

namespace plotwell {

// The text as HTML character data or attribute value: & < > " ' escaped,
// malformed UTF-8 bytes as U+FFFD, so any name or code shows as itself.
std::string html_escape(std::string_view text);

// Standard base64 (RFC 4648, with padding) of the bytes.
std::string base64(std::string_view bytes);

} // namespace plotwell
