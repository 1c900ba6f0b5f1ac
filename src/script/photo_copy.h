#pragma once
// Copying a photo into "All Photos".

#include <filesystem>
#include <optional>
#include <string>

namespace plotwell {

// Copies the content of `source` to `destination`, then its permission bits
// and its access and modification times. The copy is written under a
// temporary name in the destination's folder and renamed into place only
// when complete, so a failed copy leaves nothing behind. nullopt on success,
// else the operating system's description of the failure.
std::optional<std::string> copy_photo(const std::filesystem::path& source,
                                      const std::filesystem::path& destination);

} // namespace plotwell
