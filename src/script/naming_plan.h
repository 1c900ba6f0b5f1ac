#pragma once
// The names that the photos of one folder get in phase 3, worked out before
// anything is renamed.
//
// Photos that already carry the folder's normalised name, "{base} - {n}{ext}"
// with n written without leading zeros, keep their order by number (compared
// as numbers; equal numbers by name) and are numbered 1, 2, 3, ... in that
// order, so a gap is closed and nothing else moves. Every other photo
// follows, in character-code order of its name, with the next numbers. A
// number whose name is taken by a folder is passed over. Applied in the
// order given, no rename meets a name that a later rename would free; a run
// stopped part way leaves a folder for which the plan gives the same final
// names; and a folder whose photos carry 1..n is left as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace plotwell {

struct PlannedName {
    std::string from;    // the photo's name now
    std::string to;      // its normalised name (equal to `from` when it keeps it)
    std::int64_t number; // the number in `to`
};

// The name a photo gets as the n-th of a folder: `base` is the root name and
// the folder's components joined with " - ".
std::string normalized_photo_name(const std::string& base, std::int64_t n,
                                  std::string_view extension);

// n when `name` is "{base} - {n}{extension}" with n in its plain decimal form
// (1 or more, no leading zero) and a photo extension; else nullopt.
std::optional<std::int64_t> normalized_number(std::string_view name, std::string_view base);

// `photos`: names of the folder's photos; `folders`: names of the folder's
// sub-folders (links to folders included), which no photo may take. Photos
// that keep their names come first, then the renames in the order to apply.
std::vector<PlannedName> plan_folder_names(const std::string& base,
                                           const std::vector<std::string>& photos,
                                           const std::unordered_set<std::string>& folders);

} // namespace plotwell
