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
Result<void> copy_photo(const std::filesystem::path& source, std::filesystem::path& destination,
                        const std::function<std::filesystem::path()>& next_destination);

// As copy_photo, from the regular file `source` the caller has opened (read
// from its start; `source_path` names it in errors). `unchanged` is asked
// once the content is copied, before the copy is renamed into place: when
// it says false (the source changed while it was copied), the copy is
// dropped and the result is false. True when the copy is in place.
Result<bool> copy_open_photo(int source, const std::filesystem::path& source_path,
                             std::filesystem::path& destination,
                             const std::function<std::filesystem::path()>& next_destination,
                             const std::function<bool()>& unchanged);

} // namespace plotwell
