#include "script/cached_reads.h"

#include "barcodes/reading_codec.h"
#include "barcodes/reading_fingerprint.h"
#include "script/file_hash.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// An error that names no path (a decoder's verdict on the content) is kept;
// one that names a path depends on where the photo is and is read again, and
// so is a photo whose reader ended while reading it.
bool storable(const PhotoScan& scan) {
    return scan ||
           (scan.error_kind() == ErrorKind::Plain && scan.error().find('/') == std::string::npos);
}

} // namespace

Result<std::string> cached_file_hash(const fs::path& path, PhotoCache* cache) {
    if (cache == nullptr || !cache->usable())
        return get_file_hash(path);
    const std::optional<FileStamp> before = file_stamp(path);
    if (before)
        if (std::optional<std::string> known = cache->find_digest(*before))
            return std::move(*known);
    Result<std::string> digest = get_file_hash(path);
    if (digest && before && file_stamp(path) == before)
        cache->record_digest(*before, *digest);
    return digest;
}

Result<std::string> cached_open_file_hash(int fd, const fs::path& path, PhotoCache* cache) {
    if (cache == nullptr || !cache->usable())
        return get_open_file_hash(fd, path);
    const std::optional<FileStamp> before = file_stamp_of_open_file(fd);
    if (before)
        if (std::optional<std::string> known = cache->find_digest(*before))
            return std::move(*known);
    Result<std::string> digest = get_open_file_hash(fd, path);
    if (digest && before && file_stamp_of_open_file(fd) == before)
        cache->record_digest(*before, *digest);
    return digest;
}

void record_own_rename(PhotoCache* cache, const std::optional<FileStamp>& before,
                       const fs::path& after) {
    if (cache == nullptr || !before || !cache->usable())
        return;
    if (const std::optional<FileStamp> now = file_stamp(after))
        cache->record_rename(*before, *now);
}

CachedReads::CachedReads(PhotoCache* cache, bool matrix_reader)
    : cache_(cache != nullptr && cache->usable() ? cache : nullptr),
      fingerprint_(cache_ != nullptr ? reading_fingerprint(matrix_reader) : std::string()) {}

PhotoScannerFactory CachedReads::wrap(PhotoScannerFactory inner) {
    return [this, inner = std::move(inner)]() -> PhotoScanner {
        PhotoScanner scanner = inner();
        return [this, scanner](const OpenPhoto& photo) { return scan(scanner, photo); };
    };
}

PhotoScan CachedReads::scan(const PhotoScanner& inner, const OpenPhoto& photo) {
    if (cache_ == nullptr || !cache_->usable()) {
        ++read_;
        return inner(photo);
    }
    const std::optional<FileStamp> stamp = file_stamp_of_open_file(photo.fd);
    const Result<std::string> digest =
        stamp ? cached_open_file_hash(photo.fd, photo.path, cache_) : Result<std::string>(Error{});
    if (!digest) {
        ++read_;
        return inner(photo);
    }
    // Bytes that do not decode (a damaged row) are a miss: the photo is read.
    if (const std::optional<std::string> bytes =
            cache_->find_reading(*digest, stamp->size, fingerprint_))
        if (std::optional<CachedReading> known = decode_reading(*bytes)) {
            ++from_cache_;
            return std::move(*known);
        }
    ++read_;
    PhotoScan scan = inner(photo);
    // Stored only when the photo read is the one hashed.
    if (storable(scan) && file_stamp_of_open_file(photo.fd) == stamp)
        cache_->store_reading(*digest, stamp->size, fingerprint_, encode_reading(scan));
    return scan;
}

} // namespace plotwell
