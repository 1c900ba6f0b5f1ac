// The photo cache's store: readings' bytes by content and fingerprint, the
// stat index and its racy rule, damaged and unwritable databases, several
// processes at once, and the size limit.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "barcodes/reading_codec.h"
#include "script/photo_cache.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

namespace fs = std::filesystem;

// Stamps count in nanoseconds, so an age can be written as 10 * kSecond or kSecond / 2.
constexpr std::int64_t kSecond = 1'000'000'000;

// Wall clock time since the epoch, the scale on which the stamps hold mtime and ctime, so an age
// is set by plain subtraction.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A stamp of a file last changed `age_ns` ago.
FileStamp stamp_aged(std::int64_t age_ns, std::uint64_t inode = 7) {
    // One reading of the clock serves both mtime and ctime, so they are equal. Two calls with the
    // same age still give different times; a test that needs the same stamp twice keeps a copy.
    const std::int64_t t = now_ns() - age_ns;
    return FileStamp{1, inode, 1000, t, t};
}

// Brings together what the encoding has to carry through: two symbols in one list, an empty text,
// a text with a line break, and an empty list.
PhotoSymbols two_symbols() {
    return PhotoSymbols{
        {{128, "A-1", "CODE-128"}, {64, "", "QR-Code"}}, {{0, "Z:9\n", "DataMatrix"}}, {}};
}

// Collects the cache's warnings. The sink keeps a pointer to this object, so it has to outlive the
// cache that was given the sink and must not be moved meanwhile.
struct Warnings {
    std::vector<std::string> lines;
    std::function<void(std::string_view)> sink() {
        // The view is copied into a string, because it need not stay valid after the call.
        return [this](std::string_view line) { lines.emplace_back(line); };
    }
};

TEST(PhotoCacheStore, readingIsFoundByContentAndFingerprintAfterReopening) {
    test::TempDir dir;
    {
        // The inner scope closes this cache before the second one opens the same folder. Nothing
        // calls flush(), so both readings have to be on disk by the end of the destructor.
        PhotoCache cache(dir.path());
        ASSERT_TRUE(cache.usable());
        cache.store_reading("aa", 10, "fp", encode_reading(CachedReading{two_symbols()}));
        // A failed reading is stored like a good one, and its error text has to come back.
        cache.store_reading("bb", 10, "fp", encode_reading(CachedReading{Error{"unreadable"}}));
    }
    PhotoCache cache(dir.path());
    const std::optional<std::string> found_bytes = cache.find_reading("aa", 10, "fp");
    ASSERT_TRUE(found_bytes);
    const auto found = decode_reading(*found_bytes);
    // There are two layers: the outer one tells whether the bytes could be decoded, the inner one
    // whether the reading holds symbols or an error. The second reading below passes the outer
    // test and fails the inner one.
    ASSERT_TRUE(found && static_cast<bool>(*found));
    EXPECT_EQ((*found)->full_size.at(0).data, "A-1");
    const std::optional<std::string> error_bytes = cache.find_reading("bb", 10, "fp");
    ASSERT_TRUE(error_bytes);
    const auto error = decode_reading(*error_bytes);
    ASSERT_TRUE(error && !*error);
    EXPECT_EQ(error->error(), "unreadable");
    // MD5, size and fingerprint must all match; these two lookups each change one of them.
    EXPECT_FALSE(cache.find_reading("aa", 11, "fp")) << "another size is other content";
    EXPECT_FALSE(cache.find_reading("aa", 10, "older passes")) << "another fingerprint";
    // The database belongs in the folder given to the constructor, not in the working directory.
    EXPECT_FALSE(fs::exists(fs::current_path() / "photos.sqlite"));
}

// Which stat entries give their MD5 back: git's racy rule, by mtime and by
// ctime, and only for exactly the stamp recorded.
TEST(PhotoCacheStatIndex, trustsOnlyEntriesOlderThanTheRacyWindow) {
    struct Case {
        const char* name;
        FileStamp recorded;
        bool trusted;
    };
    const FileStamp old_file = stamp_aged(10 * kSecond);
    FileStamp fresh_ctime = old_file;
    fresh_ctime.ctime_ns = now_ns() - kSecond / 2; // mtime set back, ctime now
    const std::vector<Case> cases = {
        {"changed ten seconds before", old_file, true},
        {"changed within the same second", stamp_aged(kSecond / 10), false},
        {"mtime set back but ctime fresh", fresh_ctime, false},
    };
    test::TempDir dir;
    PhotoCache cache(dir.path());
    std::uint64_t inode = 100;
    // Taken by value, since each case gets its own inode before use.
    for (Case c : cases) {
        // Inodes 101, 102 and 103 keep the entry of one case from answering for the next.
        c.recorded.inode = ++inode;
        cache.record_digest(c.recorded, "d41d8cd98f00b204e9800998ecf8427e");
        // Asked before and after flush(), because the racy rule has to give the same answer for an
        // entry just recorded and for one written out.
        EXPECT_EQ(cache.find_digest(c.recorded).has_value(), c.trusted) << c.name;
        cache.flush();
        EXPECT_EQ(cache.find_digest(c.recorded).has_value(), c.trusted) << c.name << ", written";
    }
    FileStamp other = old_file;
    // This is the stamp of the first case again, inode included, so the digest recorded next takes
    // the place of an entry that exists.
    other.inode = 101;
    cache.record_digest(other, "abc");
    // Member pointers let one loop change size, mtime and ctime in turn. One nanosecond more
    // leaves the times about ten seconds old, so the refusal comes from the mismatch and not from
    // the racy window.
    for (auto change : {&FileStamp::size, &FileStamp::mtime_ns, &FileStamp::ctime_ns}) {
        FileStamp changed = other;
        changed.*change += 1;
        EXPECT_FALSE(cache.find_digest(changed));
    }
}

TEST(PhotoCacheStatIndex, ownRenameCarriesATrustedEntryOverToTheNewCtime) {
    test::TempDir dir;
    PhotoCache cache(dir.path());
    const FileStamp before = stamp_aged(10 * kSecond);
    FileStamp after = before;
    // A rename touches the ctime only. Recorded directly, a stamp with this ctime would fall
    // inside the racy window; it is trusted here because the entry for the old stamp was.
    after.ctime_ns = now_ns();
    cache.record_digest(before, "abc");
    cache.record_rename(before, after);
    EXPECT_EQ(cache.find_digest(after), "abc");

    // Not when the rename came with a write, nor from an untrusted entry.
    FileStamp written = after;
    // A separate inode keeps the entry carried over above out of this check.
    written.inode = 8;
    FileStamp written_before = before;
    written_before.inode = 8;
    // A different mtime means that the content may have changed too, so the old digest must not
    // follow the file.
    written.mtime_ns = after.ctime_ns;
    cache.record_digest(written_before, "def");
    cache.record_rename(written_before, written);
    EXPECT_FALSE(cache.find_digest(written));
    // This entry is inside the racy window from the start, so a rename has no trust to carry over.
    const FileStamp fresh = stamp_aged(0, 9);
    FileStamp fresh_after = fresh;
    fresh_after.ctime_ns += 1;
    cache.record_digest(fresh, "ghi");
    cache.record_rename(fresh, fresh_after);
    EXPECT_FALSE(cache.find_digest(fresh_after));
}

TEST(PhotoCacheStore, damagedOrUnwritableDatabaseWarnsOnceAndStaysOff) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "damaged");
    // The file is there but does not begin with the header of an SQLite database.
    test::write_bytes(dir.path() / "damaged" / "photos.sqlite",
                      std::string(4096, 'x') + "not a database");
    // A plain file stands where a folder is needed, so "file/cache" cannot be created.
    test::write_bytes(dir.path() / "file", "x");
    for (const fs::path& folder : {dir.path() / "damaged", dir.path() / "file" / "cache"}) {
        Warnings warnings;
        PhotoCache cache(folder, warnings.sink());
        EXPECT_FALSE(cache.usable()) << folder;
        // Calls on a cache that is off must do nothing: what is stored is dropped, a lookup finds
        // nothing, and no further warning is added to the one counted below.
        cache.store_reading("aa", 1, "fp", encode_reading(CachedReading{PhotoSymbols{}}));
        cache.record_digest(stamp_aged(10 * kSecond), "aa");
        cache.flush();
        EXPECT_FALSE(cache.find_reading("aa", 1, "fp"));
        ASSERT_EQ(warnings.lines.size(), 1u) << folder;
        EXPECT_TRUE(warnings.lines[0].starts_with("Warning: photo cache ")) << warnings.lines[0];
    }
}

TEST(PhotoCacheStore, clearEmptiesTheCacheAndRemakesADamagedOne) {
    test::TempDir dir;
    {
        PhotoCache cache(dir.path());
        cache.store_reading("aa", 1, "fp", encode_reading(CachedReading{PhotoSymbols{}}));
        cache.flush();
        // Flushed first, so clear() has to remove an entry that is already written.
        EXPECT_TRUE(cache.clear());
        EXPECT_FALSE(cache.find_reading("aa", 1, "fp"));
    }
    // Overwritten only after the scope above has closed the first cache, so that closing it cannot
    // touch the damaged bytes.
    test::write_bytes(dir.path() / "photos.sqlite", std::string(8192, 'x'));
    PhotoCache cache(dir.path());
    EXPECT_FALSE(cache.usable());
    // The same object comes back into use: clear() replaces the damaged database, and the store
    // and lookup below prove that it works.
    EXPECT_TRUE(cache.clear());
    EXPECT_TRUE(cache.usable());
    cache.store_reading("aa", 1, "fp", encode_reading(CachedReading{PhotoSymbols{}}));
    EXPECT_TRUE(cache.find_reading("aa", 1, "fp"));
}

// Two processes store at once, each in many small transactions: nothing is
// lost and neither sees an error.
TEST(PhotoCacheStore, twoProcessesFillingAtOnceLoseNothing) {
    test::TempDir dir;
    constexpr int kEach = 600;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The parent does not see a check that fails in the child, so a warning is passed on
            // as the exit status.
            bool warned = false;
            {
                // Opened after the fork, because an SQLite connection must not be carried into a
                // child process. The scope closes it before _exit(), which runs no destructors.
                PhotoCache cache(dir.path(), [&warned](std::string_view) { warned = true; });
                for (int i = 0; i < kEach; ++i) {
                    // Keys run from "0-0" to "0-599" and from "1-0" to "1-599", so no process can
                    // hide a loss of the other. The inodes, from 1000 and from 2000, do not meet
                    // either.
                    const std::string md5 = std::to_string(p) + "-" + std::to_string(i);
                    cache.store_reading(md5, i, "fp", encode_reading(CachedReading{two_symbols()}));
                    cache.record_digest(stamp_aged(10 * kSecond, 1000 * (p + 1) + i), md5);
                    if (i % 50 == 0)
                        (void)cache.find_reading(md5, i, "fp");
                }
            }
            ::_exit(warned ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        // Both children have to end before the cache is opened for counting; otherwise readings
        // still on their way would look lost.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child ended by a signal fails here too, as WIFEXITED is then false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    PhotoCache cache(dir.path());
    int found = 0;
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kEach; ++i)
            found +=
                cache.find_reading(std::to_string(p) + "-" + std::to_string(i), i, "fp") ? 1 : 0;
    EXPECT_EQ(found, 2 * kEach);
}

TEST(PhotoCacheStore, staysUnderItsLimitDroppingTheLeastRecentlyUsed) {
    test::TempDir dir;
    // 262,144 bytes: at 2,000 bytes of text each, about 131 of the 1,000 readings fit. The bound
    // of 250 below leaves room for how they are stored.
    constexpr std::int64_t kLimit = 256 * 1024;
    PhotoCache cache(dir.path(), {}, kLimit);
    const PhotoSymbols big{{{128, std::string(2000, 'q'), "CODE-128"}}, {}, {}};
    for (int i = 0; i < 1000; ++i) {
        cache.store_reading("m" + std::to_string(i), 1, "fp", encode_reading(CachedReading{big}));
        if (i % 100 == 99)
            cache.flush();
    }
    cache.flush();
    int kept = 0;
    for (int i = 0; i < 1000; ++i)
        kept += cache.find_reading("m" + std::to_string(i), 1, "fp") ? 1 : 0;
    EXPECT_LT(kept, 250) << "2 MB of readings do not fit in 256 KB";
    // Nothing is looked up while the cache fills, so the least recently used readings are the ones
    // stored first.
    EXPECT_FALSE(cache.find_reading("m0", 1, "fp")) << "oldest dropped";
    EXPECT_TRUE(cache.find_reading("m999", 1, "fp")) << "newest kept";
}

} // namespace
} // namespace plotwell
