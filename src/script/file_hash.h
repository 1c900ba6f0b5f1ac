#pragma once
// MD5 digests of files, read in 65536-byte chunks.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace plotwell {

inline constexpr std::size_t kHashChunkBytes = 65536;

// The MD5 digest of the file's content as 32 lower-case hexadecimal digits,
// or the operating system's description of why it could not be read. Only a
// regular file is read; it is opened without blocking, so a FIFO never hangs
// the run.
Result<std::string> get_file_hash(const std::filesystem::path& path);

// The same for a file the caller has opened for reading, read from its
// start; `path` names it in the error description.
Result<std::string> get_open_file_hash(int fd, const std::filesystem::path& path);

} // namespace plotwell
