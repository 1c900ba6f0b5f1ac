#pragma once
// Whole files that appear complete or not at all.

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/result.h"

namespace plotwell {

// Calls `produce` with a sink for the file's content, written to a temporary
// file beside `path`, flushed to disk and renamed onto `path` when complete.
// On failure the temporary file is removed and `path` left as it was; the
// error is the operating system's description.
Result<void>
write_file_atomically(const std::filesystem::path& path,
                      const std::function<void(const std::function<void(std::string_view)>&)>& produce);

} // namespace plotwell
