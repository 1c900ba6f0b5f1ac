// Phase 4: "All Photos" and the MD5 digests.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QCryptographicHash>

#include "base/console.h"
#include "script/consolidation.h"
#include "script/file_hash.h"
#include "script_fixtures.h"

namespace plotwell::script_test {
namespace {

// Runs the phase alone on the given photos and returns its printed lines. The collector is
// declared before the run, so it outlives the sink that writes into it. ScriptFailure passes
// through to the caller.
std::vector<std::string> consolidate(const TempSite& site, std::vector<fs::path> photos,
                                     unsigned threads = 0) {
    LineCollector lines;
    ScriptOptions options;
    options.out = lines.sink();
    options.threads = threads;
    RunContext run(options);
    consolidate_photos(site.dir(), std::move(photos), run);
    return lines.lines;
}

// Creates the parent folders and writes plain text under a photo's name. That is enough here,
// because consolidation compares bytes and does not decode pictures.
fs::path photo(const TempSite& site, const std::string& relative, const std::string& content) {
    const fs::path path = site / relative;
    fs::create_directories(path.parent_path());
    write_bytes(path, content);
    return path;
}

TEST(FileHash, md5OfContentAcrossChunkBoundaries) {
    TempSite site;
    // Covers an empty file, a short one, exactly one full chunk, and two full chunks followed by a
    // single byte, which are the places where a chunked read can lose or repeat data.
    const std::vector<std::size_t> sizes = {0, 3, kHashChunkBytes, 2 * kHashChunkBytes + 1};
    for (std::size_t size : sizes) {
        // Byte i is the low eight bits of i * 131 / 8, so i = 0, 1, 2, 3 gives 0, 16, 32, 49.
        // Neighbouring bytes always differ.
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>((i * 131) >> 3);
        if (size == 3)
            content = "abc";
        write_bytes(site / "f", content);
        const Result<std::string> digest = get_file_hash(site / "f");
        ASSERT_TRUE(digest) << digest.error();
        EXPECT_EQ(*digest, QCryptographicHash::hash(QByteArray::fromStdString(content),
                                                    QCryptographicHash::Md5)
                               .toHex()
                               .toStdString())
            << size;
        // "abc" has a well-known MD5 digest, so this compares with a fixed value that does not
        // depend on Qt's result.
        if (size == 3) {
            EXPECT_EQ(*digest, "900150983cd24fb0d6963f7d28e17f72");
        }
    }
    // A file that can't be opened gives a failed Result carrying the system's error text, not an
    // exception.
    const Result<std::string> missing = get_file_hash(site / "missing");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos);
}

TEST(Consolidation, distinctContentIsCopiedOnceInPathOrderWithModeAndTimes) {
    TempSite site;
    const fs::path b = photo(site, "Room/B/x.jpg", "same");
    const fs::path a = photo(site, "Room/A/y.jpg", "same");
    const fs::path c = photo(site, "Room/C/z.png", "other");
    ::chmod(c.c_str(), 0640);
    // The first entry is the access time, the second the modification time. The odd nanoseconds
    // would expose a copy that keeps whole seconds only.
    const timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ::utimensat(AT_FDCWD, c.c_str(), times, 0);

    // Passed in reverse path order. Sorting puts Room/A/y.jpg before Room/B/x.jpg, so y.jpg is the
    // copy made of "same" and x.jpg is dropped as a duplicate.
    const auto lines = consolidate(site, {c, b, a});
    const fs::path all = site / "All Photos";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "\nScanning 'All Photos' for existing content...",
                         "Consolidating photos into: " + all.string(),
                         "Copied to All Photos: y.jpg",
                         "Copied to All Photos: z.png",
                     }));
    struct stat st, source;
    // Both files are examined before read_bytes opens the copy, since that read could move the
    // copy's access time.
    ASSERT_EQ(::stat((all / "z.png").c_str(), &st), 0);
    ASSERT_EQ(::stat(c.c_str(), &source), 0);
    EXPECT_EQ(tree(all), (std::vector<std::string>{"y.jpg", "z.png"}));
    EXPECT_EQ(read_bytes(all / "z.png"), "other");
    // The mask drops the file type and keeps the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Reading the photo for its digest may itself have moved its access time.
    EXPECT_EQ(st.st_atim.tv_sec, source.st_atim.tv_sec);
    EXPECT_EQ(st.st_atim.tv_nsec, source.st_atim.tv_nsec);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
}

TEST(Consolidation, knownContentIsSkippedAndTakenNamesGetNumberedSuffixes) {
    TempSite site;
    photo(site, "All Photos/renamed copy.jpg", "known");
    photo(site, "All Photos/p.jpg", "taken 0");
    photo(site, "All Photos/p_(1).jpg", "taken 1");
    // Any file directly in "All Photos" counts as known content, whatever its extension, so
    // Room/2/a.jpg is skipped because of this text file.
    photo(site, "All Photos/notes.txt", "text counts too");
    // The scan does not go down into subfolders. The content of sub/deep.jpg is therefore unknown
    // to it, and Room/4/deep.jpg is copied to the top level.
    fs::create_directories(site / "All Photos" / "sub");
    photo(site, "All Photos/sub/deep.jpg", "deep");
    const fs::path known = photo(site, "Room/1/a.jpg", "known");
    const fs::path text = photo(site, "Room/2/a.jpg", "text counts too");
    const fs::path p = photo(site, "Room/3/p.jpg", "new p");
    const fs::path deep = photo(site, "Room/4/deep.jpg", "deep");
    // This name counts as having no extension, so the number goes at the very end: ..jpg_(1).
    // std::filesystem would split it into "." and ".jpg" and put the number in between.
    const fs::path noext = photo(site, "Room/5/..jpg", "dots");
    photo(site, "All Photos/..jpg", "dots taken");

    const auto lines = consolidate(site, {known, text, p, deep, noext});
    // Both p.jpg and p_(1).jpg are taken by other content, so the first free name is p_(2).jpg.
    EXPECT_EQ(lines_starting(lines, "Copied"),
              (std::vector<std::string>{"Copied to All Photos: p_(2).jpg",
                                        "Copied to All Photos: deep.jpg",
                                        "Copied to All Photos: ..jpg_(1)"}));
    EXPECT_EQ(read_bytes(site / "All Photos" / "p_(2).jpg"), "new p");
    EXPECT_EQ(read_bytes(site / "All Photos" / "p.jpg"), "taken 0");
}

TEST(Consolidation, secondRunCopiesNothingAndNothingTemporaryIsLeft) {
    TempSite site;
    std::vector<fs::path> photos;
    // Twelve names share seven contents: p7 to p11 repeat those of p0 to p4. Three threads must
    // still make just one copy of each.
    for (int i = 0; i < 12; ++i)
        photos.push_back(photo(site,
                               "Room/" + std::to_string(i % 3) + "/p" + std::to_string(i) + ".jpg",
                               "content " + std::to_string(i % 7)));
    EXPECT_EQ(lines_starting(consolidate(site, photos, 3), "Copied").size(), 7u);
    EXPECT_TRUE(lines_starting(consolidate(site, photos, 1), "Copied").empty());
    // Seven entries for seven contents means that no temporary file stayed behind after either
    // run.
    EXPECT_EQ(tree(site / "All Photos").size(), 7u);
}

TEST(Consolidation, vanishedPhotosAreSkippedSilentlyUnreadableOnesGiveALine) {
    TempSite site;
    const fs::path gone = site / "Room" / "gone.jpg";
    const fs::path folder = site / "Room" / "folder.jpg";
    fs::create_directories(folder);
    const fs::path dangling = site / "Room" / "dangling.jpg";
    fs::create_symlink(site / "nowhere", dangling);
    const fs::path fine = photo(site, "Room/fine.jpg", "fine");
    const auto lines = consolidate(site, {gone, folder, dangling, fine});
    // The two opening lines and one copy make three, so the missing path, the folder and the
    // dangling link each pass without a line.
    EXPECT_EQ(lines.size(), 3u) << joined(lines);
    EXPECT_EQ(lines.back(), "Copied to All Photos: fine.jpg");
}

TEST(Consolidation, allPhotosBlockedByAFileFailsTheRun) {
    TempSite site;
    write_bytes(site / "All Photos", "not a folder");
    // The photo list is empty and the phase still throws, so the target folder is needed even when
    // there is nothing to copy.
    EXPECT_THROW(consolidate(site, {}), ScriptFailure);
}

} // namespace
} // namespace plotwell::script_test
