/*
 * Looks up and stores report facts in a hash map whose key is taken from a photo's stat data.
 * Lookup and storing both build that key through key_of, and the mutex is held for each use of the
 * map.
 */
#include "script/report_photo_memo.h"

#include <functional>

namespace plotwell {

// The change time is part of the key because it moves even when a rewritten photo gets its old
// modification time back.
ReportPhotoMemo::Key ReportPhotoMemo::key_of(const struct stat& photo) {
    return {static_cast<unsigned long long>(photo.st_dev),
            static_cast<unsigned long long>(photo.st_ino),
            static_cast<long long>(photo.st_size),
            static_cast<long long>(photo.st_mtim.tv_sec),
            static_cast<long long>(photo.st_mtim.tv_nsec),
            static_cast<long long>(photo.st_ctim.tv_sec),
            static_cast<long long>(photo.st_ctim.tv_nsec)};
}

std::size_t ReportPhotoMemo::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<unsigned long long>{}(k.inode);
    for (const long long part :
         {static_cast<long long>(k.device), k.size, k.mtime_s, k.mtime_ns, k.ctime_s, k.ctime_ns})
        h = h * 1'000'003u ^ std::hash<long long>{}(part);
    return h;
}

std::optional<ReportPhoto> ReportPhotoMemo::find(const struct stat& photo) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key_of(photo));
    if (it == entries_.end())
        return std::nullopt;
    // Copied while the lock is held, since a later store may clear the map.
    return it->second;
}

void ReportPhotoMemo::store(const struct stat& photo, ReportPhoto facts) {
    std::lock_guard lock(mutex_);
    // In a full map this clears even when the key is already held.
    if (entries_.size() >= kMaxEntries)
        entries_.clear();
    entries_.insert_or_assign(key_of(photo), std::move(facts));
}

std::size_t ReportPhotoMemo::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace plotwell
