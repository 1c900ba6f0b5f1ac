#pragma once
// Moving a photo from one folder of the site into another, as the Inbox's
// sorting and the review view do: beneath the site folder, never over a
// file of the folder it goes to.

#include <filesystem>
#include <string>

#include "base/result.h"
#include "base/site_dir.h"

namespace plotwell {

// "IMG 1 (2).jpg" for "IMG 1.jpg" and n = 2.
std::string numbered_photo_name(const std::string& name, int n);

// Moves the entry `name` of `from` into `into`, under its name or, when that
// is taken there, the first free numbered_photo_name from 2 on: 0 and the
// name it got, or the error number.
int move_photo_no_replace(const SiteDir& from, const std::string& name, const SiteDir& into,
                          std::string& moved_name);

// The photo `photo` of the folder `from_folder` moved into the folder
// `to_folder` (both relative to the site folder, '/' between parts, opened
// beneath it: no link followed on the way). The path it now has, relative
// to the site folder; an error that says why not.
Result<std::string> move_site_photo(const std::filesystem::path& base_dir,
                                    const std::string& from_folder, const std::string& photo,
                                    const std::string& to_folder);

} // namespace plotwell
