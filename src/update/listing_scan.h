#pragma once
// Finding version folders in the update server's directory listing.

#include <string>
#include <string_view>
#include <vector>

namespace plotwell {

// The distinct version texts linked from a listing, in order of first
// appearance. A link is the lower-case text href=, an optional quote, then the
// shortest run of characters on the same line that is followed by a version
// (digits.digits.digits), an optional slash and a closing quote (" or ').
// Matches do not overlap: each search resumes after the previous closing
// quote. Equal texts are listed once; 1.0.7 and 01.0.7 are two entries.
// Runs in time linear in the size of the text, whatever its line lengths.
std::vector<std::string> scan_listing(std::string_view text);

} // namespace plotwell
