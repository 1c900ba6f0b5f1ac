#pragma once
// Phase 4: one copy of every distinct photo in "All Photos".

#include <filesystem>
#include <string>
#include <vector>

#include "script/run_context.h"

namespace plotwell {

inline constexpr const char* kAllPhotos = "All Photos";

// A photo the consolidation hashed, with its MD5 digest.
struct PhotoDigestRecord {
    std::filesystem::path photo;
    std::string digest;
    bool in_all_photos = false; // its content is in "All Photos" after the phase
};

// Copies each photo whose MD5 digest is not yet in "All Photos", taking the
// photos in character-code order of their paths. Returns the digest of
// every photo that could be hashed, in that order. Photos are opened beneath
// the run's site folder; a link out of the site is skipped with one line,
// and a photo that changed since the run first saw it, or while it is
// hashed or copied, is left for the next run with one line and no copy. Throws ScriptFailure when
// "All Photos" cannot be created or listed.
std::vector<PhotoDigestRecord> consolidate_photos(const std::filesystem::path& base_dir,
                                                  std::vector<std::filesystem::path> photos,
                                                  RunContext& run);

// The digests consolidate_photos would give for `photos` (those that can be
// hashed, character-code order of their paths), with `in_all_photos` telling
// whether "All Photos" holds the content now; nothing is copied, made or
// removed and no line printed. Digests come from the cache's stat index where
// it has them. For the check-only run.
std::vector<PhotoDigestRecord> digests_in_place(const std::filesystem::path& base_dir,
                                                std::vector<std::filesystem::path> photos,
                                                RunContext& run);

} // namespace plotwell
