// Phase 3: normalised photo names.

#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <map>
#include <random>

#include "base/console.h"
#include "script/naming_plan.h"
#include "script/photo_naming.h"
#include "script_fixtures.h"
#include "support/case_name.h"

namespace plotwell::script_test {
namespace {

// What one naming pass leaves to check: the lines it printed and the photo paths it returned.
struct NamingRun {
    std::vector<std::string> lines;
    std::vector<fs::path> named;
};

// Runs the naming step alone, without the rest of the script. The folder names are relative to the
// site and may be nested, repeated or absent on disk.
NamingRun name_photos(const TempSite& site, const std::vector<std::string>& folder_names) {
    LineCollector lines;
    ScriptOptions options;
    options.out = lines.sink();
    RunContext run(options);
    NamingRun out;
    out.named = normalize_photo_names(site_context_for(site.dir()), folder_names, run);
    out.lines = std::move(lines.lines);
    return out;
}

// Files of one folder, before and after, by name; each file holds its
// original name so that moves can be followed.
struct FolderCase {
    // Describes the case; the test's name is made from it as well.
    const char* what;
    std::vector<std::string> before;
    std::vector<std::pair<std::string, std::string>> after; // new name -> original name
};

// GoogleTest finds this by argument lookup and prints the description; without it a failing case
// would be shown as raw bytes.
void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.what;
}

// Each case works on a site of its own, so no numbers carry over from another case.
class FolderNumbering : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderNumbering, photosGetTheseNames) {
    const FolderCase& c = GetParam();
    TempSite site;
    const fs::path folder = site / "Open Office";
    fs::create_directory(folder);
    for (const std::string& name : c.before)
        write_bytes(folder / name, name);
    name_photos(site, {"Open Office"});
    std::vector<std::pair<std::string, std::string>> after;
    // Lists the whole folder, not just the photos, so a file left over or wrongly renamed shows up
    // as well.
    for (const auto& entry : fs::directory_iterator(folder))
        after.emplace_back(entry.path().filename().string(), read_bytes(entry.path()));
    // A directory iterator promises no order, so both lists are sorted before they are compared.
    std::sort(after.begin(), after.end());
    auto expected = c.after;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected) << c.what;
}

// Start of a normalised name for a photo directly in Open Office; the number and the extension
// follow.
const std::string N = "ABC - Open Office - ";

// The cases fix one order: normalised names first by their number, then all other names byte by
// byte, and the whole row is numbered from 1. With "a.jpg", number 3, number 1 and "IMG_9.png",
// number 1 stays, 3 becomes 2, "IMG_9.png" gets 3 and "a.jpg" gets 4, since capitals sort before
// small letters. Two photos with the same number are ordered by name, so ".jpg" comes before
// ".png". A bare ".jpg" does not count as a photo.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderNumbering,
    ::testing::Values(FolderCase{"case of the extension kept",
                                 {"IMG_0001.JPG", "IMG_0002.jpg"},
                                 {{N + "1.JPG", "IMG_0001.JPG"}, {N + "2.jpg", "IMG_0002.jpg"}}},
                      FolderCase{"numbers shared by all photos, other files left alone",
                                 {"a.png", "b.jpg", "notes.txt", "README", ".jpg", "c.tiff"},
                                 {{N + "1.png", "a.png"},
                                  {N + "2.jpg", "b.jpg"},
                                  {N + "3.tiff", "c.tiff"},
                                  {"notes.txt", "notes.txt"},
                                  {"README", "README"},
                                  {".jpg", ".jpg"}}},
                      FolderCase{"already normalised",
                                 {N + "1.jpg", N + "2.jpg"},
                                 {{N + "1.jpg", N + "1.jpg"}, {N + "2.jpg", N + "2.jpg"}}},
                      FolderCase{"a normalised name sorting first keeps its number",
                                 {N + "1.jpg", "IMG_1.jpg"},
                                 {{N + "1.jpg", N + "1.jpg"}, {N + "2.jpg", "IMG_1.jpg"}}},
                      FolderCase{"a normalised name keeps its number before other names",
                                 {"0001.jpg", N + "1.jpg"},
                                 {{N + "1.jpg", N + "1.jpg"}, {N + "2.jpg", "0001.jpg"}}},
                      FolderCase{"ten normalised names stay as they are",
                                 {N + "1.jpg", N + "2.jpg", N + "3.jpg", N + "4.jpg", N + "5.jpg",
                                  N + "6.jpg", N + "7.jpg", N + "8.jpg", N + "9.jpg", N + "10.jpg"},
                                 {{N + "1.jpg", N + "1.jpg"},
                                  {N + "2.jpg", N + "2.jpg"},
                                  {N + "3.jpg", N + "3.jpg"},
                                  {N + "4.jpg", N + "4.jpg"},
                                  {N + "5.jpg", N + "5.jpg"},
                                  {N + "6.jpg", N + "6.jpg"},
                                  {N + "7.jpg", N + "7.jpg"},
                                  {N + "8.jpg", N + "8.jpg"},
                                  {N + "9.jpg", N + "9.jpg"},
                                  {N + "10.jpg", N + "10.jpg"}}},
                      FolderCase{"numbers compared as numbers when a gap is closed",
                                 {N + "1.jpg", N + "2.jpg", N + "10.jpg", N + "12.jpg"},
                                 {{N + "1.jpg", N + "1.jpg"},
                                  {N + "2.jpg", N + "2.jpg"},
                                  {N + "3.jpg", N + "10.jpg"},
                                  {N + "4.jpg", N + "12.jpg"}}},
                      FolderCase{"new photos follow the normalised ones",
                                 {"a.jpg", N + "3.jpg", N + "1.jpg", "IMG_9.png"},
                                 {{N + "1.jpg", N + "1.jpg"},
                                  {N + "2.jpg", N + "3.jpg"},
                                  {N + "3.png", "IMG_9.png"},
                                  {N + "4.jpg", "a.jpg"}}},
                      FolderCase{"one number under two extensions: the later one moves up",
                                 {N + "1.jpg", N + "1.png", N + "2.png"},
                                 {{N + "1.jpg", N + "1.jpg"},
                                  {N + "2.png", N + "1.png"},
                                  {N + "3.png", N + "2.png"}}},
                      FolderCase{"a number with a leading zero is not a normalised name",
                                 {N + "01.jpg", N + "1.jpg"},
                                 {{N + "1.jpg", N + "1.jpg"}, {N + "2.jpg", N + "01.jpg"}}},
                      FolderCase{"a gap is closed",
                                 {N + "2.jpg", N + "3.jpg"},
                                 {{N + "1.jpg", N + "2.jpg"}, {N + "2.jpg", N + "3.jpg"}}},
                      FolderCase{"upper case sorts before lower case",
                                 {"b.jpg", "B.jpg"},
                                 {{N + "1.jpg", "B.jpg"}, {N + "2.jpg", "b.jpg"}}}),
    [](const ::testing::TestParamInfo<FolderCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a test name, so the
        // description is converted first.
        return test::case_name(info.param.what);
    });

TEST(PhotoNaming, namesCarryEveryFolderBelowTheSiteAndLinesShowFullPaths) {
    TempSite site;
    const fs::path desk = site / "Open Office" / "ABC.01.E.41A";
    // The dots in this folder name must not be taken for the start of an extension; the name is
    // carried over whole.
    fs::create_directories(desk / "close-ups");
    // Three photos at three depths. Each folder counts for itself, so all three get the number 1.
    write_bytes(desk / "IMG_0001.JPG", "1");
    write_bytes(desk / "close-ups" / "x.jpg", "2");
    write_bytes(site / "Open Office" / "y.jpg", "3");
    const NamingRun run = name_photos(site, {"Open Office"});
    // The printed lines hold absolute paths, so the expected ones are made absolute too.
    const fs::path office = fs::absolute(site / "Open Office");
    const fs::path renamed_desk =
        office / "ABC.01.E.41A" / "ABC - Open Office - ABC.01.E.41A - 1.JPG";
    const fs::path renamed_close = office / "ABC.01.E.41A" / "close-ups" /
                                   "ABC - Open Office - ABC.01.E.41A - close-ups - 1.jpg";
    const fs::path renamed_section = office / "ABC - Open Office - 1.jpg";
    EXPECT_EQ(run.lines.front(),
              "\nScanning for image files under " + site.dir().string() + " to normalize names...");
    // One line for each photo: a photo renamed twice, or through two folders, would raise the
    // count.
    EXPECT_EQ(lines_starting(run.lines, "Renamed: ").size(), 3u);
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(),
                        "Renamed: " + (office / "ABC.01.E.41A" / "IMG_0001.JPG").string() + " -> " +
                            renamed_desk.string()),
              run.lines.end())
        << joined(run.lines);
    for (const fs::path& p : {renamed_desk, renamed_close, renamed_section})
        EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ(run.named.size(), 3u);
}

TEST(PhotoNaming, nestedAndRepeatedSectionFoldersAreHandledOnce) {
    TempSite site;
    fs::create_directories(site / "Open Office" / "Quiet Room");
    write_bytes(site / "Open Office" / "Quiet Room" / "q.jpg", "q");
    // The photo can be reached through all three entries: directly, through the parent, and by a
    // path with a "." in it. The nested folder is given before its parent, so the result cannot
    // depend on the parent coming first.
    const NamingRun run =
        name_photos(site, {"Open Office/Quiet Room", "Open Office", "Open Office/./Quiet Room"});
    EXPECT_EQ(lines_starting(run.lines, "Renamed: ").size(), 1u) << joined(run.lines);
    EXPECT_TRUE(
        fs::exists(site / "Open Office" / "Quiet Room" / "ABC - Open Office - Quiet Room - 1.jpg"));
    // The returned list has to be free of repeats as well, not just the renames.
    EXPECT_EQ(run.named.size(), 1u);
}

TEST(PhotoNaming, linksToFoldersAreNotEnteredAndOtherFoldersAreLeftAlone) {
    TempSite site;
    // Open Office gets no photo of its own, just the link below, so a single "Renamed: " line
    // means that the walk went where it should not.
    fs::create_directories(site / "Open Office");
    fs::create_directories(site / "Closed Room");
    fs::create_directories(site / "All Photos");
    fs::create_directories(site.outer() / "Elsewhere");
    write_bytes(site / "Closed Room" / "c.jpg", "c");
    write_bytes(site / "All Photos" / "a.jpg", "a");
    write_bytes(site / "loose.jpg", "l");
    write_bytes(site.outer() / "Elsewhere" / "e.jpg", "e");
    // The target holds a photo. Following the link would rename a file that lies outside the
    // section folder.
    fs::create_directory_symlink(site.outer() / "Elsewhere", site / "Open Office" / "link");
    // "Missing Room" is not on disk; the run has to pass over it without failing.
    const NamingRun run = name_photos(site, {"Open Office", "Missing Room"});
    EXPECT_TRUE(lines_starting(run.lines, "Renamed: ").empty()) << joined(run.lines);
    for (const fs::path& p : {site / "Closed Room" / "c.jpg", site / "All Photos" / "a.jpg",
                              site / "loose.jpg", site.outer() / "Elsewhere" / "e.jpg"})
        EXPECT_TRUE(fs::exists(p)) << p;
}

TEST(PhotoNaming, nameTooLongForTheFileSystemIsNotTriedAndThePhotoKeepsItsName) {
    TempSite site;
    // The normalised name of a photo here is too long for the file system.
    const std::string long_desk(240, 'D');
    // 240 characters are allowed for the folder itself, but the photo's name would be 20 + 240 + 8
    // = 268 characters, with "ABC - Open Office - " in front and " - 1.jpg" behind. The usual
    // limit for one name is 255 bytes.
    const fs::path desk = site / "Open Office" / long_desk;
    fs::create_directories(desk);
    write_bytes(desk / "a.jpg", "a");
    write_bytes(desk / "c.jpg", "c");
    // A sibling folder with a short name shows that the long one does not stop the rest of the
    // section.
    fs::create_directories(site / "Open Office" / "ok");
    write_bytes(site / "Open Office" / "ok" / "b.jpg", "b");
    const NamingRun run = name_photos(site, {"Open Office"});
    // An "Error" line would mean that the rename was tried and refused by the file system.
    EXPECT_TRUE(lines_starting(run.lines, "Error").empty()) << joined(run.lines);
    // Two photos are affected, yet one line is expected, and it names the section folder.
    EXPECT_EQ(lines_starting(run.lines, "Name too long"),
              std::vector<std::string>{name_too_long_text("Open Office")});
    EXPECT_EQ(tree(desk), (std::vector<std::string>{"a.jpg", "c.jpg"}));
    // Every photo is taken for "All Photos", the long ones under their names.
    std::vector<std::string> named;
    for (const fs::path& photo : run.named)
        named.push_back(photo.filename().string());
    // The order in which folders are walked is not what is tested, so the names are sorted; "ABC"
    // comes before the small letters.
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named,
              (std::vector<std::string>{"ABC - Open Office - ok - 1.jpg", "a.jpg", "c.jpg"}));
}

TEST(PhotoNaming, aSecondRunRenamesNothingWhateverTheNumberOfPhotos) {
    // The counts lie around the points where numbers gain a digit. Sorted as text, 10 would come
    // before 2, and a second run would then shuffle the names.
    for (const int count : {9, 10, 11, 101, 1200}) {
        TempSite site;
        const fs::path desk = site / "Open Office" / "D1";
        fs::create_directories(desk);
        for (int i = 1; i <= count; ++i)
            write_bytes(desk / ("IMG_" + std::to_string(i) + ".jpg"), std::to_string(i));
        const NamingRun first = name_photos(site, {"Open Office"});
        // No photo starts with a normalised name, so the first run renames every one of them.
        EXPECT_EQ(lines_starting(first.lines, "Renamed: ").size(), static_cast<std::size_t>(count));
        const auto before = tree(site.dir());
        const NamingRun second = name_photos(site, {"Open Office"});
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(lines_starting(second.lines, "Renamed: ").empty())
            << count << " photos: " << lines_starting(second.lines, "Renamed: ").front();
        // Photos that already have the right name are still returned, although nothing was
        // renamed.
        EXPECT_EQ(second.named.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(tree(site.dir()), before);
    }
}

TEST(PhotoNaming, nameHeldByAFolderIsPassedOver) {
    TempSite site;
    const fs::path office = site / "Open Office";
    // A folder occupies number 1, so the photos start at 2. Number 3 is a normalised name and goes
    // first, to 2; "b.jpg" follows and takes 3. That name is free only after the first rename, so
    // the order of the renames matters.
    fs::create_directories(office / (N + "1.jpg"));
    write_bytes(office / "b.jpg", "b");
    write_bytes(office / (N + "3.jpg"), "3");
    const NamingRun run = name_photos(site, {"Open Office"});
    EXPECT_EQ(read_bytes(office / (N + "2.jpg")), "3") << joined(run.lines);
    EXPECT_EQ(read_bytes(office / (N + "3.jpg")), "b");
    EXPECT_TRUE(fs::is_directory(office / (N + "1.jpg")));
}

// The plan for one folder, worked on names in memory: each name maps to the
// photo it holds.
using Folder = std::map<std::string, int>;

// Applies the first `steps` renames of the folder's plan; every rename must
// go to a free name.
void apply_plan(Folder& folder, const std::string& base,
                const std::unordered_set<std::string>& dirs, std::size_t steps) {
    // The map hands the names over sorted, whatever order they were added in.
    std::vector<std::string> photos;
    for (const auto& [name, id] : folder)
        photos.push_back(name);
    std::size_t done = 0;
    for (const PlannedName& p : plan_folder_names(base, photos, dirs)) {
        // A photo that keeps its name is no step; `steps` counts real renames only.
        if (p.from == p.to)
            continue;
        // Compared before counting up: with 0 the function returns before the first rename, and
        // with SIZE_MAX the whole plan is carried out.
        if (done++ == steps)
            return;
        // Checked at the moment of the rename, so a plan may use a name that an earlier step has
        // freed. A failed ASSERT leaves this helper only, which is why the callers look at
        // HasFatalFailure().
        ASSERT_FALSE(folder.contains(p.to)) << p.from << " -> " << p.to;
        ASSERT_FALSE(dirs.contains(p.to));
        const int id = folder.at(p.from);
        folder.erase(p.from);
        folder.emplace(p.to, id);
    }
}

TEST(PhotoNaming, aRunStoppedAfterAnyRenameEndsWithTheNamesOfAnUninterruptedRun) {
    const std::string base = "ABC - Open Office";
    // With a fixed seed the trials are the same on every run, so the trial number in a failure
    // message is enough to find the case again.
    std::mt19937 random(11);
    const std::vector<std::string> extensions = {".jpg", ".png", ".JPG"};
    for (int trial = 0; trial < 300; ++trial) {
        Folder start;
        std::unordered_set<std::string> dirs;
        const int photos = 1 + static_cast<int>(random() % 25);
        for (int id = 0; id < photos; ++id) {
            const std::string extension = extensions[random() % extensions.size()];
            std::string name;
            // One name in four is foreign, one has a leading zero, and half are normalised with
            // numbers from 1 to 30. Gaps, and one number under several extensions, therefore come
            // up often.
            switch (random() % 4) {
            case 0:
                name = "IMG_" + std::to_string(random() % 40) + extension;
                break;
            case 1:
                name = base + " - 0" + std::to_string(random() % 9) + extension;
                break;
            default:
                name = base + " - " + std::to_string(1 + random() % 30) + extension;
            }
            // A name drawn twice is not added again, so the folder can hold fewer photos than were
            // drawn; the checks below use start.size() for that reason.
            start.emplace(name, id);
        }
        // In about a third of the trials a folder holds one of the first ten numbers, which the
        // plan then has to skip.
        if (random() % 3 == 0)
            dirs.insert(base + " - " + std::to_string(1 + random() % 10) + ".jpg");
        // A directory cannot hold a photo and a folder under one name, so the photo wins.
        for (const auto& [name, id] : start)
            dirs.erase(name);

        // The uninterrupted run gives the names that every stopped run has to reach.
        Folder whole = start;
        apply_plan(whole, base, dirs, SIZE_MAX);
        ASSERT_FALSE(HasFatalFailure()) << "trial " << trial;
        // The result is stable, numbered 1..n, and every photo kept.
        Folder again = whole;
        apply_plan(again, base, dirs, SIZE_MAX);
        ASSERT_EQ(again, whole) << "trial " << trial;
        // Two photos sent to one name would leave the folder smaller.
        ASSERT_EQ(whole.size(), start.size());
        // Tries a stop before the first rename, after the first, and so on. If the plan has fewer
        // renames than `stop`, the first call already completes it.
        for (std::size_t stop = 0; stop < start.size(); ++stop) {
            Folder stopped = start;
            apply_plan(stopped, base, dirs, stop);
            // The second call plans afresh from the names the stop left behind; nothing is
            // remembered from the first.
            apply_plan(stopped, base, dirs, SIZE_MAX);
            ASSERT_FALSE(HasFatalFailure());
            // The maps compare names and photo ids, so each photo has to end under the same
            // number, not merely the same set of names.
            ASSERT_EQ(stopped, whole) << "trial " << trial << ", stopped after " << stop;
        }
    }
}

struct NumberCase {
    // Used unchanged as the test's name, so it must consist of letters and digits.
    const char* name;
    std::string photo;
    std::optional<std::int64_t> number;
};

class NormalisedNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NormalisedNumber, isReadOnlyFromThePlainDecimalForm) {
    // The base is passed without the " - " that stands before the number.
    EXPECT_EQ(normalized_number(GetParam().photo, "ABC - Open Office"), GetParam().number);
}

// Only digits without a leading zero may stand between the prefix and a photo extension. A photo
// named for the subfolder D1 fails because "D1 - 3" follows the prefix. The last case has 20
// digits, more than a 64-bit signed integer can hold, and must give no number instead of an
// overflowed one.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalisedNumber,
    ::testing::Values(NumberCase{"plain", N + "12.jpg", 12},
                      NumberCase{"upperCaseExtension", N + "7.JPG", 7},
                      NumberCase{"leadingZero", N + "07.jpg", std::nullopt},
                      NumberCase{"zero", N + "0.jpg", std::nullopt},
                      NumberCase{"notAPhoto", N + "3.txt", std::nullopt},
                      NumberCase{"noNumber", N + ".jpg", std::nullopt},
                      NumberCase{"sign", N + "+3.jpg", std::nullopt},
                      NumberCase{"otherFolder", "ABC - Open Office - D1 - 3.jpg", std::nullopt},
                      NumberCase{"tooLong", N + "12345678901234567890.jpg", std::nullopt}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return info.param.name; });

} // namespace
} // namespace plotwell::script_test
