// The photo cache's store: readings by content and fingerprint, the stat
// index and its racy rule, damaged and unwritable databases, several
// processes at once, and the size limit.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "photos/photo_cache.h"
#include "photos/reading_fingerprint.h"
#include "support/case_name.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

namespace fs = std::filesystem;

// Drives PhotoCache through its public calls on temporary folders, and checks the stored form and
// the fingerprint on their own. Readings are looked up by digest, size and fingerprint, while the
// stat index maps a FileStamp to a digest. Stamps are made up from the current clock instead of
// being read from files, so a test picks how old a file seems. Several tests reopen a folder or
// flush midway, because an entry must read the same while pending and once written. The database
// is the file photos.sqlite in the folder given.
constexpr std::int64_t kSecond = 1'000'000'000;

// Uses the system clock because file times are wall-clock times; a steady clock has another
// starting point and could not be compared with them.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A stamp of a file last changed `age_ns` ago.
FileStamp stamp_aged(std::int64_t age_ns, std::uint64_t inode = 7) {
    // Both times get the same value, so an entry looks old or fresh by mtime and ctime alike.
    // Tests that need the two to differ change one afterwards.
    const std::int64_t t = now_ns() - age_ns;
    return FileStamp{1, inode, 1000, t, t};
}

// Three symbols in all: two in full_size, one of them with empty data, and one in the next list.
// The colon and line break in "Z:9\n" would upset a stored form that relied on separators alone.
PhotoSymbols two_symbols() {
    return PhotoSymbols{
        {{128, "A-1", "CODE-128"}, {64, "", "QR-Code"}}, {{0, "Z:9\n", "DataMatrix"}}, {}};
}

// The sink keeps a pointer to this object, so a Warnings must be declared before the cache that
// uses it and must not be moved meanwhile.
struct Warnings {
    std::vector<std::string> lines;
    std::function<void(std::string_view)> sink() {
        // Copies the text, as the view may not outlive the call.
        return [this](std::string_view line) { lines.emplace_back(line); };
    }
};

// Covers symbols, a photo without any, and an error whose text holds a colon and digits, like the
// length prefixes in the stored form.
TEST(PhotoCacheReading, storedFormComesBackEqual) {
    const std::vector<CachedReading> readings = {CachedReading{two_symbols()},
                                                 CachedReading{PhotoSymbols{}},
                                                 CachedReading{Error{"not a JPEG: 12:34"}}};
    for (const CachedReading& reading : readings) {
        const std::optional<CachedReading> back = decode_reading(encode_reading(reading));
        ASSERT_TRUE(back.has_value());
        // Compares success against failure first, since the checks below read either the error or
        // the symbols, and reading the wrong one is not allowed.
        ASSERT_EQ(static_cast<bool>(*back), static_cast<bool>(reading));
        if (!reading) {
            EXPECT_EQ(back->error(), reading.error());
            continue;
        }
        ASSERT_EQ((*back)->full_size.size(), reading->full_size.size());
        for (std::size_t i = 0; i < reading->full_size.size(); ++i) {
            EXPECT_EQ((*back)->full_size[i].type, reading->full_size[i].type);
            EXPECT_EQ((*back)->full_size[i].data, reading->full_size[i].data);
            EXPECT_EQ((*back)->full_size[i].symbology, reading->full_size[i].symbology);
        }
        ASSERT_EQ((*back)->added.size(), reading->added.size());
    }
}

// Decoding has to use up the input exactly: one byte too few and one byte too many are both
// refused. "S99999999:" gives a huge number with nothing behind it, which must end in a miss and
// not in a read past the end.
TEST(PhotoCacheReading, damagedStoredFormIsAMiss) {
    const std::string good = encode_reading(CachedReading{two_symbols()});
    for (const std::string& bad : {std::string(), std::string("X"), good.substr(0, good.size() - 1),
                                   good + "1", std::string("S99999999:"), std::string("S1:9")})
        EXPECT_FALSE(decode_reading(bad).has_value()) << bad;
}

TEST(PhotoCacheFingerprint, followsTheReadersOptionsAndIsStable) {
    EXPECT_EQ(reading_fingerprint(true), reading_fingerprint(true));
    EXPECT_NE(reading_fingerprint(true), reading_fingerprint(false));
}

// One field of the reading's parameters or its source hash changed.
struct FingerprintChange {
    const char* name;
    // Gets all three inputs by reference and edits one of them, so a changed fingerprint can be
    // put down to that edit.
    std::function<void(std::vector<ScanPass>&, ReaderOptions&, std::string&)> change;
};

class FingerprintFollows : public ::testing::TestWithParam<FingerprintChange> {};

TEST_P(FingerprintFollows, everyFieldOfTheParametersAndTheSources) {
    const std::vector<ScanPass> passes = extra_scan_passes(true);
    // The changes below edit p[1] and swap the first pass with the last; with fewer than two
    // passes they would be out of range or change nothing.
    ASSERT_GE(passes.size(), 2u);
    const std::string hash(reading_source_hash());
    const std::string before = reading_fingerprint_of(passes, ReaderOptions{}, hash, 2);
    // Ties the explicit inputs to what the build really uses. Without it, the comparison below
    // could pass on parameters that no reading is made with.
    EXPECT_EQ(before, reading_fingerprint(true)) << "the build's own parameters and sources";
    std::vector<ScanPass> changed_passes = passes;
    ReaderOptions changed_options;
    std::string changed_hash = hash;
    GetParam().change(changed_passes, changed_options, changed_hash);
    EXPECT_NE(reading_fingerprint_of(changed_passes, changed_options, changed_hash, 2), before);
}

// Each change must give a value different from the default, so flags are flipped and numbers
// moved. The hundredth of a degree catches a fingerprint that rounds angles, and the swap catches
// one that ignores order. The hash change flips the lowest bit of its last character, so '0'
// becomes '1'; the result need not be a hex digit, only different.
INSTANTIATE_TEST_SUITE_P(
    Changes, FingerprintFollows,
    ::testing::Values(
        FingerprintChange{"a pass's shrink", [](auto& p, auto&, auto&) { p[1].shrink += 1; }},
        FingerprintChange{"a pass's degrees by a hundredth",
                          [](auto& p, auto&, auto&) { p[1].degrees += 0.01; }},
        FingerprintChange{"a pass's cut outs",
                          [](auto& p, auto&, auto&) { p[1].cut_outs = !p[1].cut_outs; }},
        FingerprintChange{"a pass's reader",
                          [](auto& p, auto&, auto&) {
                              // Switches to the other reader whichever one the pass has, so the
                              // case still changes something if the pass list is reordered.
                              p[1].reader = p[1].reader == PassReader::ZBar ? PassReader::Zxing
                                                                            : PassReader::ZBar;
                          }},
        FingerprintChange{"a pass's candidates",
                          [](auto& p, auto&, auto&) {
                              p[1].candidates = p[1].candidates == Candidates::Bars
                                                    ? Candidates::Squares
                                                    : Candidates::Bars;
                          }},
        FingerprintChange{"two passes swapped",
                          [](auto& p, auto&, auto&) { std::swap(p[0], p.back()); }},
        FingerprintChange{"a pass left out", [](auto& p, auto&, auto&) { p.pop_back(); }},
        FingerprintChange{"the cross check",
                          [](auto&, auto& o, auto&) { o.cross_check = !o.cross_check; }},
        FingerprintChange{"the small retries",
                          [](auto&, auto& o, auto&) { o.small_retries = !o.small_retries; }},
        FingerprintChange{"the large retries",
                          [](auto&, auto& o, auto&) { o.large_retries = !o.large_retries; }},
        FingerprintChange{"the straightening",
                          [](auto&, auto& o, auto&) { o.straighten = !o.straighten; }},
        FingerprintChange{"the whitening", [](auto&, auto& o, auto&) { o.whiten = !o.whiten; }},
        FingerprintChange{"the small side", [](auto&, auto& o, auto&) { o.small_side = 321; }},
        FingerprintChange{"the small photo side",
                          [](auto&, auto& o, auto&) { o.small_photo_side = 321; }},
        FingerprintChange{"the source hash", [](auto&, auto&, auto& h) { h.back() ^= 1; }}),
    [](const auto& info) { return test::case_name(info.param.name); });

TEST(PhotoCacheFingerprint, sourceHashIsTakenAtBuildTime) {
    const std::string_view hash = reading_source_hash();
    EXPECT_EQ(hash.size(), 64u);
    // Finding no character outside the set means the hash is all lower-case hex; an upper-case
    // digit would fail too.
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string_view::npos);
}

TEST(PhotoCacheStore, readingIsFoundByContentAndFingerprintAfterReopening) {
    test::TempDir dir;
    {
        // The inner scope destroys this cache before the second one opens the folder, so what is
        // found later came from disk. Nothing calls flush here: closing the cache must be enough
        // to keep its readings.
        PhotoCache cache(dir.path());
        ASSERT_TRUE(cache.usable());
        cache.store_reading("aa", 10, "fp", CachedReading{two_symbols()});
        // Failures are kept as well, so a photo that cannot be read need not be tried again.
        cache.store_reading("bb", 10, "fp", CachedReading{Error{"unreadable"}});
    }
    PhotoCache cache(dir.path());
    const auto found = cache.find_reading("aa", 10, "fp");
    // Two levels: the outer optional says whether an entry exists, the inner value whether it
    // holds symbols or an error. A stored error is a hit, not a miss.
    ASSERT_TRUE(found && static_cast<bool>(*found));
    EXPECT_EQ((*found)->full_size.at(0).data, "A-1");
    const auto error = cache.find_reading("bb", 10, "fp");
    ASSERT_TRUE(error && !*error);
    EXPECT_EQ(error->error(), "unreadable");
    EXPECT_FALSE(cache.find_reading("aa", 11, "fp")) << "another size is other content";
    EXPECT_FALSE(cache.find_reading("aa", 10, "older passes")) << "another fingerprint";
    // The database belongs in the folder passed in; a file here would mean that the path was
    // ignored.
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
    // Only ctime shows this change, as a program can set mtime back at will. An index that looked
    // at mtime alone would trust the entry.
    fresh_ctime.ctime_ns = now_ns() - kSecond / 2; // mtime set back, ctime now
    const std::vector<Case> cases = {
        {"changed ten seconds before", old_file, true},
        {"changed within the same second", stamp_aged(kSecond / 10), false},
        {"mtime set back but ctime fresh", fresh_ctime, false},
    };
    test::TempDir dir;
    PhotoCache cache(dir.path());
    std::uint64_t inode = 100;
    for (Case c : cases) {
        // A separate inode for each case, from 101 up, keeps one case's entry from answering for
        // another.
        c.recorded.inode = ++inode;
        cache.record_digest(c.recorded, "d41d8cd98f00b204e9800998ecf8427e");
        EXPECT_EQ(cache.find_digest(c.recorded).has_value(), c.trusted) << c.name;
        cache.flush();
        // Asked again after the flush, because the answer must not depend on whether the entry is
        // still pending or already in the database.
        EXPECT_EQ(cache.find_digest(c.recorded).has_value(), c.trusted) << c.name << ", written";
    }
    FileStamp other = old_file;
    // Inode 101 belongs to the first case, so this stamp equals the one recorded there and the
    // next call records a new digest for it.
    other.inode = 101;
    cache.record_digest(other, "abc");
    // Each round moves one field by a single byte or nanosecond and leaves the inode alone, so the
    // lookup meets an entry for the same file whose stamp no longer matches exactly.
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
    // Renaming can update a file's ctime though its content stays the same. Recorded directly, a
    // stamp this fresh would not be trusted; the rename carries over the trust that the old stamp
    // had earned.
    after.ctime_ns = now_ns();
    cache.record_digest(before, "abc");
    cache.record_rename(before, after);
    EXPECT_EQ(cache.find_digest(after), "abc");

    // Not when the rename came with a write, nor from an untrusted entry.
    FileStamp written = after;
    written.inode = 8;
    FileStamp written_before = before;
    written_before.inode = 8;
    // Here mtime moves along with ctime, which means the content may have changed too, so the old
    // digest must not be carried over.
    written.mtime_ns = after.ctime_ns;
    cache.record_digest(written_before, "def");
    cache.record_rename(written_before, written);
    EXPECT_FALSE(cache.find_digest(written));
    // Age zero puts the entry inside the racy window from the start, and a rename must not turn it
    // into a trusted one.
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
    test::write_bytes(dir.path() / "damaged" / "photos.sqlite",
                      std::string(4096, 'x') + "not a database");
    // A plain file stands where the second path needs a folder, so the cache folder cannot be
    // made, whatever rights the test runs with.
    test::write_bytes(dir.path() / "file", "x");
    for (const fs::path& folder : {dir.path() / "damaged", dir.path() / "file" / "cache"}) {
        Warnings warnings;
        PhotoCache cache(folder, warnings.sink());
        EXPECT_FALSE(cache.usable()) << folder;
        // With the cache off, these calls must do nothing and not fail, so callers need not test
        // usable() before each one.
        cache.store_reading("aa", 1, "fp", CachedReading{PhotoSymbols{}});
        cache.record_digest(stamp_aged(10 * kSecond), "aa");
        cache.flush();
        EXPECT_FALSE(cache.find_reading("aa", 1, "fp"));
        // Exactly one line after opening, storing, recording, flushing and finding: later calls
        // must not repeat the warning.
        ASSERT_EQ(warnings.lines.size(), 1u) << folder;
        EXPECT_TRUE(warnings.lines[0].starts_with("Warning: photo cache ")) << warnings.lines[0];
    }
}

TEST(PhotoCacheStore, clearEmptiesTheCacheAndRemakesADamagedOne) {
    test::TempDir dir;
    {
        PhotoCache cache(dir.path());
        cache.store_reading("aa", 1, "fp", CachedReading{PhotoSymbols{}});
        // Writes the reading out first, so that clear has to empty the database and not just what
        // is pending.
        cache.flush();
        EXPECT_TRUE(cache.clear());
        EXPECT_FALSE(cache.find_reading("aa", 1, "fp"));
    }
    // Overwrites the database only after the scope above has closed the cache that had it open.
    test::write_bytes(dir.path() / "photos.sqlite", std::string(8192, 'x'));
    PhotoCache cache(dir.path());
    EXPECT_FALSE(cache.usable());
    EXPECT_TRUE(cache.clear());
    // The same object recovers: clear replaces the damaged file and turns the cache back on
    // without reopening.
    EXPECT_TRUE(cache.usable());
    cache.store_reading("aa", 1, "fp", CachedReading{PhotoSymbols{}});
    EXPECT_TRUE(cache.find_reading("aa", 1, "fp"));
}

// Two processes store at once, each in many small transactions: nothing is
// lost and neither sees an error.
TEST(PhotoCacheStore, twoProcessesFillingAtOnceLoseNothing) {
    test::TempDir dir;
    constexpr int kEach = 600;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        // Each child opens its own cache after the fork. An open SQLite connection must not be
        // carried across one, so the parent opens none until both children have ended.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Declared outside the block so that it outlives the cache and also catches a warning
            // given while the cache closes. The block must end before _exit, which runs no
            // destructors and would drop entries still pending.
            bool warned = false;
            {
                PhotoCache cache(dir.path(), [&warned](std::string_view) { warned = true; });
                for (int i = 0; i < kEach; ++i) {
                    const std::string md5 = std::to_string(p) + "-" + std::to_string(i);
                    cache.store_reading(md5, i, "fp", CachedReading{two_symbols()});
                    // The inodes run from 1000 to 1599 in one child and from 2000 to 2599 in the
                    // other, so they never collide; the process number in the digest does the same
                    // for readings.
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
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child that crashed fails the first half, one that was warned the second.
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
    constexpr std::int64_t kLimit = 256 * 1024;
    PhotoCache cache(dir.path(), {}, kLimit);
    // Each reading carries 2000 bytes of data, so 1000 of them come to about 2 MB against a limit
    // of 262144 bytes, room for some 131 at best.
    const PhotoSymbols big{{{128, std::string(2000, 'q'), "CODE-128"}}, {}, {}};
    for (int i = 0; i < 1000; ++i) {
        cache.store_reading("m" + std::to_string(i), 1, "fp", CachedReading{big});
        // Flushing after every hundredth reading makes the cache apply its limit while it fills,
        // not just once at the end.
        if (i % 100 == 99)
            cache.flush();
    }
    cache.flush();
    int kept = 0;
    for (int i = 0; i < 1000; ++i)
        kept += cache.find_reading("m" + std::to_string(i), 1, "fp") ? 1 : 0;
    // The bound is loose on purpose: 250 readings would be 500000 bytes, nearly twice the limit,
    // so the test does not depend on exactly how much is dropped at a time.
    EXPECT_LT(kept, 250) << "2 MB of readings do not fit in 256 KB";
    EXPECT_FALSE(cache.find_reading("m0", 1, "fp")) << "oldest dropped";
    EXPECT_TRUE(cache.find_reading("m999", 1, "fp")) << "newest kept";
}

} // namespace
} // namespace plotwell
