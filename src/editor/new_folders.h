#pragma once
// How many folders a run of the site script would create: the question the
// editor asks before a run that creates very many.

#include <cstddef>
#include <filesystem>
#include <string>

#include <QString>

#include "config/json_document.h"

namespace plotwell {

struct NewFolders {
    std::size_t total = 0;         // folders of the plan that do not exist yet
    std::string largest_section;   // key of the section with the most of them
    std::size_t largest_count = 0; // its new folders
};

// The plan section by section, as the folder phase makes it: a refused
// section creates nothing, and a section whose values cannot be read ends
// the run there, so the sections after it create nothing either.
NewFolders count_new_folders(const std::filesystem::path& base_dir, const Json& config);

// The question asked before a run that would create `plan.total` folders:
// "This run would create N new folders, M of them for the section 'S'.
// Create them?"
QString new_folders_question(const NewFolders& plan);

} // namespace plotwell
