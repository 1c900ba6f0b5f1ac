#pragma once
// What the site report shows of each photo (its thumbnail and when it was
// taken), kept between the check-only runs of one review view: a change in
// the review then brings the report up to date without decoding a photo
// again. Entries are found by the photo file's identity and stat data, so a
// photo changed in any way is made again. Safe to use from several threads.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <sys/stat.h>

namespace plotwell {

struct ReportPhoto {
    std::string thumbnail; // JPEG bytes; empty: none could be made
    std::string taken;     // "YYYY-MM-DD HH:MM:SS"; empty: not known
};

class ReportPhotoMemo {
public:
    // At most this many photos are kept; past it the memo starts afresh.
    static constexpr std::size_t kMaxEntries = 20'000;

    std::optional<ReportPhoto> find(const struct stat& photo) const;
    void store(const struct stat& photo, ReportPhoto facts);
    std::size_t size() const;

private:
    struct Key {
        unsigned long long device, inode;
        long long size, mtime_s, mtime_ns, ctime_s, ctime_ns;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    static Key key_of(const struct stat& photo);

    mutable std::mutex mutex_;
    std::unordered_map<Key, ReportPhoto, KeyHash> entries_;
};

} // namespace plotwell
