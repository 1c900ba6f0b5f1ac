#pragma once
// What photos gave, kept between runs per user: the bytes of a photo's
// barcode reading by its content (MD5 and size) and by the fingerprint of
// everything that decides the reading, and the MD5 of a file by its stat
// data, so that an unchanged photo is neither read nor hashed again.
//
// It lives with the run (src/script), which alone asks it: it knows files,
// digests and bytes, not what a reading holds. Encoding a reading into bytes
// and its fingerprint belong to the reading (barcodes/reading_codec.h), so
// the reading code's source hash does not take in the cache, and the cache
// builds without the readers.
//
// One SQLite database in $XDG_CACHE_HOME/plotwell/ (default
// ~/.cache/plotwell/), in WAL mode, shared by every process of the user.
// Writes are gathered and written one transaction per batch. A database that
// cannot be opened, read or written turns the cache off for the rest of the
// process after one warning; the caller's work goes on without it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

struct sqlite3;

namespace plotwell {

// The database is trimmed, least recently used entries first, once it holds
// more than this.
inline constexpr std::int64_t kPhotoCacheLimitBytes = 200LL * 1024 * 1024;

// A stat entry whose mtime or ctime lies within this of the moment it was
// recorded is never trusted: the file may have been written again within
// the same tick of the file system's clock.
inline constexpr std::int64_t kRacyWindowNs = 2'000'000'000;

// A file's identity and the stat data that change when it is written.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` (links followed); nullopt when it cannot
// be stat'ed.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// The stamp of an open file; nullopt when it cannot be stat'ed.
std::optional<FileStamp> file_stamp_of_open_file(int fd);

class PhotoCache {
public:
    // $XDG_CACHE_HOME/plotwell, or ~/.cache/plotwell when XDG_CACHE_HOME is
    // unset or not absolute; empty when neither can be known.
    static std::filesystem::path default_folder();

    // Opens (creating when needed) the database in `folder`. `warn` gets the
    // one warning line when the cache cannot be used, now or later.
    explicit PhotoCache(const std::filesystem::path& folder,
                        std::function<void(std::string_view)> warn = {},
                        std::int64_t limit_bytes = kPhotoCacheLimitBytes);
    ~PhotoCache(); // writes what is pending
    PhotoCache(const PhotoCache&) = delete;
    PhotoCache& operator=(const PhotoCache&) = delete;

    // False once the database failed; every call is then a no-op or a miss.
    bool usable() const { return !off_.load(); }
    const std::filesystem::path& database() const { return database_; }

    // The MD5 recorded for a file of exactly this stamp, when trusted.
    std::optional<std::string> find_digest(const FileStamp& stamp);
    // Records the MD5 of a file hashed at this stamp.
    void record_digest(const FileStamp& stamp, const std::string& md5);
    // After a rename made by the caller itself (`before` and `after` the
    // same file, only its ctime moved): carries a trusted entry over to the
    // new ctime, so that the file is not hashed again for it.
    void record_rename(const FileStamp& before, const FileStamp& after);

    // The reading's bytes stored for this content and fingerprint.
    std::optional<std::string> find_reading(const std::string& md5, std::int64_t size,
                                            const std::string& fingerprint);
    void store_reading(const std::string& md5, std::int64_t size, const std::string& fingerprint,
                       std::string reading);

    // Writes the pending entries in one transaction and trims the database
    // to its size limit.
    void flush();
    // Removes every entry; false (after the warning) when that failed.
    bool clear();

private:
    struct StatRow {
        std::string md5;
        std::int64_t recorded_ns = 0;
        bool carried = false; // ctime moved by the caller's own rename
        FileStamp stamp;
    };
    using ReadingKey = std::tuple<std::string, std::int64_t, std::string>; // md5, size, fingerprint

    bool open(const std::filesystem::path& folder);
    void fail(const std::string& what);
    bool exec(const char* sql);
    std::optional<StatRow> stat_row(const FileStamp& stamp);
    void flush_locked();
    void trim_locked();
    static bool trusted(const StatRow& row);

    std::function<void(std::string_view)> warn_;
    std::int64_t limit_bytes_;
    std::filesystem::path database_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::atomic<bool> off_{false};
    bool warned_ = false;
    std::map<std::pair<std::uint64_t, std::uint64_t>, StatRow> pending_stats_;
    std::map<ReadingKey, std::string> pending_readings_;
    std::vector<std::pair<std::string, std::int64_t>> used_; // md5, size of readings used
};

} // namespace plotwell
