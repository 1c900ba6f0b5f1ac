#pragma once
// The photo cache as one run uses it: photo digests through the stat index,
// and barcode readings by content, counted.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>

#include "base/result.h"
#include "script/barcode_scan.h"
#include "script/photo_cache.h"

namespace plotwell {

// The MD5 of the file as get_file_hash gives it, taken from `cache`'s stat
// index when the file's stat data are known and trusted there, and recorded
// there after hashing when the file did not change meanwhile. Without a
// cache (nullptr) the file is hashed.
Result<std::string> cached_file_hash(const std::filesystem::path& path, PhotoCache* cache);

// The same for a file the caller has opened (`path` names it in errors).
Result<std::string> cached_open_file_hash(int fd, const std::filesystem::path& path,
                                          PhotoCache* cache);

// After the run itself renamed a file whose stamp was `before`: records it
// again under its new ctime, so that it is not hashed again for the rename.
void record_own_rename(PhotoCache* cache, const std::optional<FileStamp>& before,
                       const std::filesystem::path& after);

// Barcode readings through the cache, counted.
class CachedReads {
public:
    // `cache` may be nullptr: every photo is then read.
    explicit CachedReads(PhotoCache* cache, bool matrix_reader = true);

    // Scanners that give what `inner` gives for each photo: the stored
    // reading when the cache holds one for the photo's content and the
    // fingerprint, else `inner`'s, which is then stored.
    PhotoScannerFactory wrap(PhotoScannerFactory inner);

    // Photos read by the barcode readers, and photos whose reading came
    // from the cache.
    std::size_t photos_read() const { return read_.load(); }
    std::size_t photos_from_cache() const { return from_cache_.load(); }

private:
    PhotoScan scan(const PhotoScanner& inner, const OpenPhoto& photo);

    PhotoCache* cache_;
    std::string fingerprint_;
    std::atomic<std::size_t> read_{0};
    std::atomic<std::size_t> from_cache_{0};
};

} // namespace plotwell
