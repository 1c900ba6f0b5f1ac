#pragma once
// Ordering and comparing version texts such as "1.0.7".

#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"

namespace plotwell {

// Ascending by the integer values of the dot-separated parts (lexicographic
// over the parts; a list that runs out first is the smaller). Versions with
// equal values keep their order, so the last of them ends up last. Every text
// must consist of digit runs joined by dots, as the listing scan yields them.
std::vector<std::string> sort_versions(std::vector<std::string> versions);

// True when `remote` is above `local`. A part that does not read as an integer
// prints "[Update] Version comparison error: {error}" and gives false.
bool is_newer_version(std::string_view remote, std::string_view local, const LineSink& out);

// ['1.0.6', '1.0.7'], or [] for none.
std::string format_version_list(const std::vector<std::string>& versions);

} // namespace plotwell
