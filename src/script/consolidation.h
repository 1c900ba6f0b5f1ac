#pragma once
// Phase 4: one copy of every distinct photo in "All Photos".

#include <filesystem>
#include <vector>

#include "script/run_context.h"

namespace plotwell {

inline constexpr const char* ALL_PHOTOS = "All Photos";

// Copies each photo whose MD5 digest is not yet in "All Photos", taking the
// photos in character-code order of their paths. Throws ScriptFailure when
// "All Photos" cannot be created or listed.
void consolidate_photos(const std::filesystem::path& base_dir,
                        std::vector<std::filesystem::path> photos, RunContext& run);

} // namespace plotwell
