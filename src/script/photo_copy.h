#pragma once
// Copying a photo into "All Photos".

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace plotwell {

// Copies the content of `source` to `destination`, then its permission bits
// and its access and modification times. The copy is written under a
// temporary name in the destination's folder and renamed into place only
// when complete (flushed to disk first), so a failed copy leaves nothing
// behind and a killed one leaves a temporary file that the next run removes. The rename never
// replaces an entry: when `destination` has been taken meanwhile,
// `next_destination` gives another name and the rename is tried again;
// `destination` holds the name used. The source must be a regular file
// (opened without blocking). On failure the operating system's description.
Result<void>
copy_photo(const std::filesystem::path& source, std::filesystem::path& destination,
           const std::function<std::filesystem::path()>& next_destination);

} // namespace plotwell
