#pragma once
// MD5 digests of files, read in 65536-byte chunks.

#include <filesystem>
#include <string>

namespace plotwell {

inline constexpr std::size_t HASH_CHUNK_BYTES = 65536;

struct FileDigest {
    bool ok = false;
    std::string digest; // 32 lower-case hexadecimal digits, when ok
    std::string error;  // the operating system's description, when not ok
};

// get_file_hash: the MD5 digest of the file's content. Only a regular file
// is read; it is opened without blocking, so a FIFO never hangs the run.
FileDigest get_file_hash(const std::filesystem::path& path);

} // namespace plotwell
