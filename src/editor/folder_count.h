#pragma once
// How many folders a run of the site script would create that do not exist
// yet, per section, so the editor can ask before a run creates thousands.
// It follows the folder phase's rules for section, desk, equipment and
// feature folders; once the script library offers a folder plan, this count
// should be taken from that plan instead.

#include <cstddef>
#include <filesystem>
#include <string>

#include "config/json_document.h"

namespace plotwell {

struct NewFolderCount {
    std::size_t total = 0;           // new folders of the whole run
    std::size_t folders = 0;         // folders of the whole run, new or not
    std::string largest_section;     // key of the section with the most new folders
    std::size_t largest_count = 0;   // its new folders
};

// Counting stops at `cap` folders per section (the count then says at least).
NewFolderCount count_new_folders(const std::filesystem::path& base_dir, const Json& config,
                                 std::size_t cap = 10'000'000);

} // namespace plotwell
