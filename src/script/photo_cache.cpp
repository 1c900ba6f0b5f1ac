/*
 * Keeps file digests and reading bytes in an SQLite database, with new entries held in memory maps
 * until a batch is written. A lookup asks the pending map first and then the table; a digest is
 * given out only if the whole stamp matches and passes the age test in trusted(). The public calls
 * take mutex_ and the private helpers expect it held, apart from the constructor's use of open().
 * Database errors in these calls end in fail(), which sets off_ and drops what is pending, so
 * later lookups miss and later stores do nothing.
 */
#include "script/photo_cache.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

#include <sqlite3.h>
#include <sys/stat.h>

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// Entries written per transaction while a run goes on.
constexpr std::size_t kBatchEntries = 64;

// Wall-clock time since the epoch, not a steady clock, because trusted() subtracts file times from
// it.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t ns_of(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A statement that is finalised when it goes out of scope.
class Statement {
public:
    // A failed prepare leaves ok_ false; the binds then do nothing and step() returns
    // SQLITE_ERROR, so callers need to check only the result of step().
    Statement(sqlite3* db, const char* sql) {
        ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return ok_; }
    Statement& bind(int i, std::int64_t v) {
        // ok_ is sticky: after one failed bind the later ones are skipped, and reset() does not
        // set it back.
        ok_ = ok_ && sqlite3_bind_int64(stmt_, i, v) == SQLITE_OK;
        return *this;
    }
    Statement& bind(int i, std::string_view v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string need not outlive
        // the call.
        ok_ = ok_ && sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()),
                                       SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return ok_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    // A statement must be reset before it can be bound again for the next row; clearing the
    // bindings keeps values of the previous row from carrying over.
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string blob(int column) const {
        // SQLite returns a null pointer for a zero-length blob, which becomes an empty string
        // here. The size is asked after the pointer, since fetching the blob may convert the
        // value.
        const void* data = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                    : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
};

} // namespace

namespace {

// Both stamp functions build their result here, so a stamp taken by path and one taken from a
// descriptor compare equal for the same unchanged file.
FileStamp stamp_of(const struct stat& st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size), ns_of(st.st_mtim), ns_of(st.st_ctim)};
}

} // namespace

std::optional<FileStamp> file_stamp(const fs::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return stamp_of(st);
}

std::optional<FileStamp> file_stamp_of_open_file(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return stamp_of(st);
}

fs::path PhotoCache::default_folder() {
    // Testing the first character rejects an empty value as well as a relative one. The empty path
    // returned at the end makes open() fail with its own message.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        return fs::path(xdg) / "plotwell";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return fs::path(home) / ".cache" / "plotwell";
    return {};
}

PhotoCache::PhotoCache(const fs::path& folder, std::function<void(std::string_view)> warn,
                       std::int64_t limit_bytes)
    : warn_(std::move(warn)), limit_bytes_(limit_bytes) {
    if (!open(folder))
        off_ = true;
}

// The flush has to come before the close, as it still writes through db_. A handle can exist even
// when opening failed, so it is closed whether or not the cache is off.
PhotoCache::~PhotoCache() {
    flush();
    if (db_ != nullptr)
        sqlite3_close(db_);
}

// Runs with mutex_ held, except when called from the constructor, so warn_ must not call clear(),
// which would lock the mutex again. Pending entries are dropped because nothing will write them
// any more; warned_ limits the message to one until clear() resets it.
void PhotoCache::fail(const std::string& what) {
    off_ = true;
    pending_stats_.clear();
    pending_readings_.clear();
    used_.clear();
    if (warned_)
        return;
    warned_ = true;
    if (warn_)
        warn_("Warning: photo cache " + database_.string() + " not used: " + what);
}

bool PhotoCache::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    // The text is copied before the message is freed. It also has to be taken before any further
    // call on db_, which could replace the error.
    const std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    fail(text);
    return false;
}

bool PhotoCache::open(const fs::path& folder) {
    // Set before the first check so that the warning in fail() can name the database.
    database_ = folder / "photos.sqlite";
    if (folder.empty()) {
        fail("no cache folder (neither XDG_CACHE_HOME nor HOME is set)");
        return false;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        fail(error.message());
        return false;
    }
    if (sqlite3_open_v2(database_.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        fail(db_ ? sqlite3_errmsg(db_) : "cannot open the database");
        return false;
    }
    // Other processes may hold the database for a moment: wait for them.
    sqlite3_busy_timeout(db_, 30'000);
    // The chain stops at the first failure, which exec() has already reported. The IF NOT EXISTS
    // forms let it run at every start. The two indexes serve the ORDER BY used and ORDER BY
    // recorded_ns of trim_locked().
    return exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL") &&
           exec("CREATE TABLE IF NOT EXISTS readings("
                " md5 BLOB NOT NULL, size INTEGER NOT NULL, fingerprint BLOB NOT NULL,"
                " reading BLOB NOT NULL, used INTEGER NOT NULL,"
                " PRIMARY KEY (md5, size, fingerprint)) WITHOUT ROWID") &&
           exec("CREATE TABLE IF NOT EXISTS stats("
                " device INTEGER NOT NULL, inode INTEGER NOT NULL, size INTEGER NOT NULL,"
                " mtime_ns INTEGER NOT NULL, ctime_ns INTEGER NOT NULL, md5 BLOB NOT NULL,"
                " recorded_ns INTEGER NOT NULL, carried INTEGER NOT NULL,"
                " PRIMARY KEY (device, inode)) WITHOUT ROWID") &&
           exec("CREATE INDEX IF NOT EXISTS readings_used ON readings(used)") &&
           exec("CREATE INDEX IF NOT EXISTS stats_recorded ON stats(recorded_ns)");
}

// With the window of 2 s, a file modified at 10.0 s and recorded at 11.5 s is refused, while one
// recorded at 12.0 s passes this first test. A modification time in the future gives a negative
// difference and is refused too. A carried row skips only the ctime test: its ctime comes from a
// rename made after the recording and would otherwise fail it.
bool PhotoCache::trusted(const StatRow& row) {
    if (row.recorded_ns - row.stamp.mtime_ns < kRacyWindowNs)
        return false;
    return row.carried || row.recorded_ns - row.stamp.ctime_ns >= kRacyWindowNs;
}

// Looks up by device and inode alone, so the row may describe an earlier state of the file;
// callers must compare the whole stamp. A pending row wins because it is newer than the one in the
// table.
std::optional<PhotoCache::StatRow> PhotoCache::stat_row(const FileStamp& stamp) {
    if (const auto it = pending_stats_.find({stamp.device, stamp.inode});
        it != pending_stats_.end())
        return it->second;
    Statement select(db_, "SELECT size, mtime_ns, ctime_ns, md5, recorded_ns, carried FROM stats"
                          " WHERE device = ?1 AND inode = ?2");
    select.bind(1, static_cast<std::int64_t>(stamp.device))
        .bind(2, static_cast<std::int64_t>(stamp.inode));
    // SQLITE_DONE is a plain miss and leaves the cache on; anything other than a row is a database
    // error and turns it off.
    const int step = select.step();
    if (step == SQLITE_DONE)
        return std::nullopt;
    if (step != SQLITE_ROW) {
        fail(sqlite3_errmsg(db_));
        return std::nullopt;
    }
    StatRow row;
    row.stamp = FileStamp{stamp.device, stamp.inode, select.integer(0), select.integer(1),
                          select.integer(2)};
    row.md5 = select.blob(3);
    row.recorded_ns = select.integer(4);
    row.carried = select.integer(5) != 0;
    return row;
}

std::optional<std::string> PhotoCache::find_digest(const FileStamp& stamp) {
    if (off_)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    const std::optional<StatRow> row = stat_row(stamp);
    if (!row || !(row->stamp == stamp) || !trusted(*row))
        return std::nullopt;
    return row->md5;
}

void PhotoCache::record_digest(const FileStamp& stamp, const std::string& md5) {
    if (off_)
        return;
    std::lock_guard lock(mutex_);
    // Replaces an earlier pending row of the same inode, so a file hashed twice before a flush is
    // written once, with the later digest.
    pending_stats_[{stamp.device, stamp.inode}] = StatRow{md5, now_ns(), false, stamp};
    if (pending_stats_.size() + pending_readings_.size() >= kBatchEntries)
        flush_locked();
}

void PhotoCache::record_rename(const FileStamp& before, const FileStamp& after) {
    if (off_)
        return;
    std::lock_guard lock(mutex_);
    const std::optional<StatRow> row = stat_row(before);
    // Only the ctime may have moved; anything else means the file changed.
    if (!row || !(row->stamp == before) || !trusted(*row) || before.device != after.device ||
        before.inode != after.inode || before.size != after.size ||
        before.mtime_ns != after.mtime_ns)
        return;
    // The original recording time is kept, so the mtime test still measures from the moment the
    // file was hashed, not from the rename.
    pending_stats_[{after.device, after.inode}] = StatRow{row->md5, row->recorded_ns, true, after};
    if (pending_stats_.size() + pending_readings_.size() >= kBatchEntries)
        flush_locked();
}

std::optional<std::string> PhotoCache::find_reading(const std::string& md5, std::int64_t size,
                                                    const std::string& fingerprint) {
    if (off_)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    std::string bytes;
    if (const auto it = pending_readings_.find({md5, size, fingerprint});
        it != pending_readings_.end()) {
        bytes = it->second;
    } else {
        Statement select(db_, "SELECT reading FROM readings"
                              " WHERE md5 = ?1 AND size = ?2 AND fingerprint = ?3");
        select.bind(1, md5).bind(2, size).bind(3, fingerprint);
        const int step = select.step();
        if (step == SQLITE_DONE)
            return std::nullopt;
        if (step != SQLITE_ROW) {
            fail(sqlite3_errmsg(db_));
            return std::nullopt;
        }
        bytes = select.blob(0);
        // Only hits from the table are noted, since a pending reading gets its time of use when it
        // is written.
        used_.emplace_back(md5, size);
    }
    return bytes;
}

void PhotoCache::store_reading(const std::string& md5, std::int64_t size,
                               const std::string& fingerprint, std::string reading) {
    if (off_)
        return;
    std::lock_guard lock(mutex_);
    pending_readings_[{md5, size, fingerprint}] = std::move(reading);
    if (pending_stats_.size() + pending_readings_.size() >= kBatchEntries)
        flush_locked();
}

// Trimming happens here and not in the batch writes, so between calls the database may grow past
// the limit. off_ is tested again because flush_locked() may have just failed.
void PhotoCache::flush() {
    if (off_)
        return;
    std::lock_guard lock(mutex_);
    flush_locked();
    if (!off_)
        trim_locked();
}

// Needs mutex_ held. Writes the pending stats, readings and times of use as one transaction, so
// other processes see all of them or none. The maps are emptied only after the commit, or by
// fail().
void PhotoCache::flush_locked() {
    if (off_ || (pending_stats_.empty() && pending_readings_.empty() && used_.empty()))
        return;
    // IMMEDIATE takes the write lock at once, so waiting for another process happens here and not
    // in the middle of the writes.
    if (!exec("BEGIN IMMEDIATE"))
        return;
    bool ok = true;
    {
        // The inner block finalises the three statements before the commit or rollback. OR REPLACE
        // lets a new row take the place of an older one for the same device and inode.
        Statement stat(db_, "INSERT OR REPLACE INTO stats VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        for (const auto& [key, row] : pending_stats_) {
            if (!ok)
                break;
            stat.bind(1, static_cast<std::int64_t>(row.stamp.device))
                .bind(2, static_cast<std::int64_t>(row.stamp.inode))
                .bind(3, row.stamp.size)
                .bind(4, row.stamp.mtime_ns)
                .bind(5, row.stamp.ctime_ns)
                .bind(6, row.md5)
                .bind(7, row.recorded_ns)
                .bind(8, std::int64_t{row.carried ? 1 : 0});
            ok = stat.step() == SQLITE_DONE;
            stat.reset();
        }
        const std::int64_t now = now_ns();
        Statement reading(db_, "INSERT OR REPLACE INTO readings VALUES (?1, ?2, ?3, ?4, ?5)");
        for (const auto& [key, bytes] : pending_readings_) {
            if (!ok)
                break;
            reading.bind(1, std::get<0>(key))
                .bind(2, std::get<1>(key))
                .bind(3, std::get<2>(key))
                .bind(4, bytes)
                .bind(5, now);
            ok = reading.step() == SQLITE_DONE;
            reading.reset();
        }
        // Matches by content only, so a hit renews the readings of that photo under every
        // fingerprint.
        Statement used(db_, "UPDATE readings SET used = ?3 WHERE md5 = ?1 AND size = ?2");
        for (const auto& [md5, size] : used_) {
            if (!ok)
                break;
            used.bind(1, md5).bind(2, size).bind(3, now);
            ok = used.step() == SQLITE_DONE;
            used.reset();
        }
    }
    if (!ok) {
        const std::string error = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        fail(error);
        return;
    }
    // A failed COMMIT has already gone through fail(), which emptied the maps; the rollback ends a
    // transaction that may still be open.
    if (exec("COMMIT")) {
        pending_stats_.clear();
        pending_readings_.clear();
        used_.clear();
    } else {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void PhotoCache::trim_locked() {
    const auto used_bytes = [this]() -> std::int64_t {
        // Counts only pages in use. Deleting rows moves pages to the free list without shrinking
        // the file, so counting the whole file would make each round look useless. On an error the
        // result is 0, which ends the trimming.
        Statement pages(db_, "SELECT (SELECT page_count FROM pragma_page_count())"
                             " - (SELECT freelist_count FROM pragma_freelist_count()),"
                             " (SELECT page_size FROM pragma_page_size())");
        if (pages.step() != SQLITE_ROW)
            return 0;
        return pages.integer(0) * pages.integer(1);
    };
    // Freed pages are used again by later entries, so the file stays near
    // the limit; each round drops the least recently used quarter.
    for (int round = 0; round < 8 && used_bytes() > limit_bytes_; ++round) {
        if (!exec("BEGIN IMMEDIATE"))
            return;
        if (!exec("DELETE FROM readings WHERE (md5, size, fingerprint) IN"
                  " (SELECT md5, size, fingerprint FROM readings ORDER BY used LIMIT"
                  "  (SELECT count(*) / 4 + 1 FROM readings))") ||
            !exec("DELETE FROM stats WHERE (device, inode) IN (SELECT device, inode FROM stats"
                  " ORDER BY recorded_ns LIMIT (SELECT count(*) / 4 + 1 FROM stats))") ||
            !exec("COMMIT")) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return;
        }
    }
}

bool PhotoCache::clear() {
    std::lock_guard lock(mutex_);
    pending_stats_.clear();
    pending_readings_.clear();
    used_.clear();
    // VACUUM cannot run inside a transaction, so it follows the COMMIT. It gives the freed pages
    // back to the file system.
    if (!off_ && exec("BEGIN IMMEDIATE") && exec("DELETE FROM readings") &&
        exec("DELETE FROM stats") && exec("COMMIT") && exec("VACUUM"))
        return true;
    // A database that cannot be emptied (a damaged file) is removed and
    // made again.
    if (db_ != nullptr)
        sqlite3_close(db_);
    db_ = nullptr;
    std::error_code error;
    // The -wal and -shm files belong to the old database and must not be left beside a new one of
    // the same name.
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(database_.string() + suffix, error);
    off_ = false;
    warned_ = false;
    const auto warn = std::move(warn_);
    // Without a callback, a failure inside open() stays silent; fail() below then reports it once,
    // which needs warned_ cleared again because the silent failure set it.
    warn_ = {};
    const bool opened = open(database_.parent_path());
    warn_ = warn;
    if (!opened) {
        off_ = true;
        warned_ = false;
        fail(error ? error.message() : "the database could not be made again");
    }
    return opened;
}

} // namespace plotwell
