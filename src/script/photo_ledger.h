#pragma once
// The size and modification time of each photo as a run first saw it, so
// that a photo still being written (a phone sync in progress) is left for
// the next run instead of being renamed or copied half-written.

#include <map>
#include <mutex>
#include <tuple>

#include <sys/stat.h>

namespace plotwell {

// What tells a changed file: identity, size, modification time.
struct FileState {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long mtime_sec = 0;
    long long mtime_nsec = 0;

    static FileState of(const struct stat& st) {
        return {static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec),
                static_cast<long long>(st.st_mtim.tv_nsec)};
    }
    bool same_content_as(const FileState& other) const {
        return std::tie(device, inode, size, mtime_sec, mtime_nsec) ==
               std::tie(other.device, other.inode, other.size, other.mtime_sec, other.mtime_nsec);
    }
};

// Safe to use from several threads.
class PhotoLedger {
public:
    // Notes the file as first seen now; a later sighting changes nothing.
    void first_seen(const struct stat& st) {
        const FileState state = FileState::of(st);
        std::lock_guard lock(mutex_);
        first_.try_emplace({state.device, state.inode}, state);
    }
    // True when the run saw this file before with another size or
    // modification time.
    bool changed_since_seen(const struct stat& st) const {
        const FileState state = FileState::of(st);
        std::lock_guard lock(mutex_);
        const auto it = first_.find({state.device, state.inode});
        return it != first_.end() && !it->second.same_content_as(state);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::pair<unsigned long long, unsigned long long>, FileState> first_;
};

} // namespace plotwell
