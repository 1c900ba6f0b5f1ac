// Runs that lose nothing: one run per site, renames and copies that never
// replace, no blocking opens, no temporary file counted or left, a manifest
// that stays whole, nothing made or renamed outside the site, and a limit on
// the folders of one section.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/console.h"
#include "base/file_replace.h"
#include "base/fs_ops.h"
#include "config/readings.h"
#include "script/check_only.h"
#include "script/file_hash.h"
#include "script/folder_plan.h"
#include "script/photo_copy.h"
#include "script_fixtures.h"
#include "support/case_name.h"

namespace plotwell::script_test {
namespace {

// Puts `section` under `key` in an otherwise empty configuration. The key is what refusal lines
// name, as in "Skipped section bad: ...". Tests that need a second section add it to the returned
// object before writing it.
Json one_section(const std::string& key, const Json& section) {
    Json config = Json::object();
    config[key] = section;
    return config;
}

// `folder_name` goes in exactly as given, so callers can pass paths such as "../Escaped" or
// "Elsewhere/..". With these settings alone the desks are named "Desk 1", "Desk 2" and so on. With
// `unique_desk_numbers` and a `room_locator` added, the name is the locator and a letter, such as
// "sub/xA".
Json desk_section(const std::string& folder_name, int desks) {
    Json section = Json::object();
    section["room_available"] = true;
    section["folder_name"] = folder_name;
    section["desk_count"] = desks;
    return section;
}

// Runs `work` on another thread; when it has not ended after 20 seconds,
// `unblock` is called (so that the test ends) and the test fails.
template <typename Work, typename Unblock> void ends_in_time(Work work, Unblock unblock) {
    // The policy std::launch::async forces a real thread; a deferred task would never report a
    // timeout, but would run inside get(). The future also waits in its destructor, so a blocked
    // `work` would hang the whole test program if `unblock` did not release it.
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
        ADD_FAILURE() << "blocked";
        unblock();
    }
    // Waits for the thread to end, also after a timeout, so that the variables both callbacks
    // capture by reference outlive it. An exception thrown by `work` is thrown again here, in the
    // test's own thread.
    done.get();
}

// Opening a FIFO for writing lets a reader blocked in open() go on.
void open_fifo_for_writing(const fs::path& fifo) {
    // O_NONBLOCK makes the open fail at once when no reader is waiting, where a plain open for
    // writing would itself block. Closing the descriptor straight after gives the released reader
    // an end of file. There is no O_TRUNC, so a regular file at this path keeps its content.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

TEST(SiteSafety, secondRunOnALockedSiteIsRefusedAtOnceAndTouchesNothing) {
    TempSite site;
    // The one pod P1 gets eight desks, P1A to P1H, which is why the presence of "P1H" further down
    // shows that the section was made to its last desk.
    site.write_config(one_section("office", pod_section("Open Office", "P1", "P1")));
    write_bytes(site / "room_manifest.csv", "old");
    // Another run holds the site: its own open file of the site folder.
    const int held = ::open(site.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file, not to the process. A second open of the same folder
    // therefore conflicts with this one even inside one process, which lets the test play both
    // runs.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    std::vector<std::string> lines;
    // The collector lives outside the call, so the lines written before the exception can still be
    // compared afterwards.
    LineCollector collector;
    ScriptOptions options;
    options.out = collector.sink();
    try {
        run_script_logic(site_context_for(site.dir()), options);
        ADD_FAILURE() << "the run was not refused";
    } catch (const ScriptFailure& e) {
        // The holder is this process; the line is not repeated in the failure.
        std::string command = read_bytes("/proc/self/comm");
        command.pop_back(); // its line break
        EXPECT_EQ(std::string(e.what()), "the site folder is locked by process " +
                                             std::to_string(::getpid()) + " (" + command + ")");
    }
    // The whole output is compared, so any further line before the refusal would fail the test
    // too.
    EXPECT_EQ(collector.lines,
              std::vector<std::string>{"Another run is in progress on this site folder."});
    EXPECT_FALSE(fs::exists(site / "Open Office"));
    EXPECT_EQ(read_bytes(site / "room_manifest.csv"), "old");

    // Released by the other run: this run goes ahead, and leaves the lock free.
    ::close(held);
    // Closing the only descriptor of that open file released its lock, so the same site can now be
    // run without any other cleaning up.
    site.run();
    EXPECT_TRUE(fs::is_directory(site / "Open Office" / "P1H"));
    const int after = ::open(site.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // This is a fresh open file, so it gets the exclusive lock only if the run has given up its
    // own. LOCK_NB turns a lock still held into a failure instead of a wait.
    EXPECT_EQ(::flock(after, LOCK_EX | LOCK_NB), 0);
    ::close(after);
}

TEST(SiteSafety, fifoAndFolderWithPhotoNamesGiveErrorLinesAndTheRunEnds) {
    TempSite site;
    site.write_config(one_section("office", desk_section("Open Office", 1)));
    const fs::path desk = site / "Open Office" / "Desk 1";
    // Makes the desk folder and, inside it, a folder called "y.jpg" in one step. It must come
    // before the photo and the FIFO, which need the desk folder.
    fs::create_directories(desk / "y.jpg");
    write_barcode_photo(desk / "a.jpg", "A-1");
    // Nobody has this FIFO open for writing, so a plain open for reading would wait without end.
    // `ends_in_time` turns such a wait into a failure.
    ASSERT_EQ(::mkfifo((desk / "x.jpg").c_str(), 0600), 0);
    std::vector<std::string> lines;
    ends_in_time([&] { lines = site.run(); }, [&] { open_fifo_for_writing(desk / "x.jpg"); });
    // One line is expected for each of the three entries, in name order: an entry that cannot be
    // read costs its own line and does not stop the reading of the others.
    EXPECT_EQ(lines_starting(lines, "  [Barcode] "),
              (std::vector<std::string>{"  [Barcode] Found: A-1 in a.jpg",
                                        "  [Barcode] Error reading x.jpg: Not a regular file",
                                        "  [Barcode] Error reading y.jpg: Is a directory"}));
    // The FIFO is named like any photo but never read or copied.
    EXPECT_EQ(lines_starting(lines, "Copied to All Photos: "),
              std::vector<std::string>{"Copied to All Photos: ABC - Open Office - Desk 1 - 1.jpg"});
}

TEST(SiteSafety, onlyRegularFilesAreHashedAndNothingBlocks) {
    TempSite site;
    write_bytes(site / "file", "abc");
    fs::create_directory(site / "folder");
    ASSERT_EQ(::mkfifo((site / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string error; // empty: the digest
    };
    for (const Case& c :
         {Case{"file", ""}, Case{"fifo", "Not a regular file"}, Case{"folder", "Is a directory"},
          Case{"missing", "No such file or directory"}}) {
        const fs::path path = site / c.name;
        // Starts as an error, so that a digest that was never assigned cannot pass for a success.
        Result<std::string> digest = Error{"not read"};
        // The same `unblock` is passed for the four kinds of entry. It only matters for the FIFO;
        // for the others the open either fails or opens and closes the file without changing it.
        ends_in_time([&] { digest = get_file_hash(path); }, [&] { open_fifo_for_writing(path); });
        if (c.error.empty()) {
            ASSERT_TRUE(digest) << digest.error();
            EXPECT_EQ(*digest, "900150983cd24fb0d6963f7d28e17f72");
        } else {
            EXPECT_FALSE(digest) << c.name;
            // The error is the reason followed by the path in single quotes, so a reader of the
            // line can tell which file it was.
            EXPECT_EQ(digest.error(), c.error + ": '" + path.string() + "'");
        }
    }
}

// The id of a process that has just ended (and been reaped).
pid_t dead_pid() {
    // The child leaves through _exit, which skips the exit handlers and the flushing of buffers
    // copied from the parent. With a normal exit, test output could appear twice.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // Until it is waited for, an ended child stays as a zombie and its id still counts as
    // existing. Waiting makes the id that of no process, which is what the temporary names built
    // from it need.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// The names in the folder that are temporary files.
std::vector<std::string> temporaries_in(const fs::path& folder) {
    // Looks at the folder's own entries only, not at those of its subfolders. The order is that of
    // the directory, which is not defined, so callers compare with a list of at most one name.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (temporary_writer(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    return names;
}

// Sets TMPDIR for one test.
class TemporaryFolderVariable {
public:
    // The old value is copied into a string before setenv is called, since the pointer from getenv
    // may no longer be valid once the variable is changed.
    explicit TemporaryFolderVariable(const fs::path& folder) {
        if (const char* old = std::getenv("TMPDIR"))
            old_ = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    // Puts the variable back when the test's scope is left, also after a failed ASSERT, so later
    // tests in the same process see the value they started with.
    ~TemporaryFolderVariable() {
        if (old_)
            ::setenv("TMPDIR", old_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    // Empty when TMPDIR was not set at all, which is different from being set to an empty string:
    // the first is undone with unsetenv, the second with setenv.
    std::optional<std::string> old_;
};

TEST(SiteSafety, whatKilledWritesLeftIsRemovedByTheNextRunAndTheirPhotoIsCopied) {
    TempSite site;
    site.write_config(one_section("office", desk_section("Open Office", 1)));
    const fs::path desk = site / "Open Office" / "Desk 1";
    fs::create_directories(desk);
    fs::create_directories(site / "All Photos");
    // The photo already has the name the run would give it, so the same name is expected for the
    // source and for its copy in "All Photos".
    write_bytes(desk / "ABC - Open Office - Desk 1 - 1.jpg", "photo content");
    const pid_t dead = dead_pid();
    // A copy stopped after its last byte, one stopped at its start, and
    // every file of the site folder stopped while being replaced.
    const std::string photo = "ABC - Open Office - Desk 1 - 1.jpg";
    // This writer is known by its process id alone, while the next one also has a start time. Both
    // forms must be recognised as belonging to an ended process. The content equals the photo's,
    // so a run that took this file for the finished copy would not copy the photo.
    write_bytes(site / "All Photos" / temporary_name(photo, TemporaryWriter{dead}, 7),
                "photo content");
    write_bytes(site / "All Photos" / temporary_name(photo, TemporaryWriter{dead, 1}, 8), "");
    for (const char* name :
         {"room_manifest.csv", "site_codes.csv", "site_report.html", "config.json"})
        write_bytes(site / temporary_name(name, TemporaryWriter{dead, 2}, 3), "half");
    // A save in progress in a live process (this one) is left alone.
    const std::string live = temporary_name("config.json", this_writer(), 99);
    // `this_writer` describes the running test process, so the owner of this file is alive during
    // the run and the file must still be there afterwards.
    write_bytes(site / live, "{}");
    // The shadow folder of a dry run that was killed, and one of a live dry run.
    const fs::path tmp = site.dir().parent_path() / (site.dir().filename().string() + "-tmp");
    fs::create_directories(tmp);
    // From here to the end of the test, TMPDIR names a folder of its own, so the run looks for
    // shadow folders there and not among those of other programs.
    const TemporaryFolderVariable variable(tmp);
    const fs::path dead_shadow = tmp / ("plotwell-dry-run-" + std::to_string(dead) + "-a1B2c3");
    // This name has a process id and no start time, so the id alone decides, and it is that of the
    // living test process.
    const fs::path live_shadow =
        tmp / ("plotwell-dry-run-" + std::to_string(::getpid()) + "-x9Y8z7");
    // A killed dry run's shadow whose process id this process now holds.
    const TemporaryWriter me = this_writer();
    // The id is this process's own, but the start time is one tick later than its real one. Id and
    // start time together therefore name another process, and the folder must go. Checking the id
    // alone would keep it.
    const fs::path reused_shadow = tmp / ("plotwell-dry-run-" + std::to_string(me.pid) + "-" +
                                          std::to_string(*me.start_ticks + 1) + "-q1W2e3");
    fs::create_directories(reused_shadow);
    fs::create_directories(dead_shadow / "Site" / "Open Office");
    // A link from the shadow to the real photo. Removing the shadow has to remove the link itself;
    // following it would delete a photo of the site, which the last expectation looks for.
    fs::create_symlink(desk / photo, dead_shadow / "Site" / "Open Office" / "photo.jpg");
    fs::create_directories(live_shadow);

    ScriptOptions options;
    options.site_check = true;
    const auto lines = site.run(options);
    EXPECT_EQ(lines_starting(lines, "Copied to All Photos: "),
              std::vector<std::string>{"Copied to All Photos: " + photo});
    // Only the finished copy is left, so both temporary files in "All Photos" were removed, the
    // complete one as well as the empty one.
    EXPECT_EQ(tree(site / "All Photos"), std::vector<std::string>{photo});
    EXPECT_EQ(temporaries_in(site.dir()), std::vector<std::string>{live});
    EXPECT_FALSE(fs::exists(dead_shadow));
    EXPECT_FALSE(fs::exists(reused_shadow));
    EXPECT_TRUE(fs::exists(live_shadow));
    EXPECT_EQ(read_bytes(desk / photo), "photo content") << "a link in the shadow was followed";
    // The folder lies beside the site folder, not in it, so it is removed here. TMPDIR still
    // points to it until `variable` goes out of scope.
    fs::remove_all(tmp);
}

// What can be at the name of a file that a run writes.
enum class AtOutput { LinkToOutside, Fifo };

// One output file and what stands at its name before the run. `what` is turned into the test's
// name, and `error_start` stays empty for links, since they give no error line.
struct OutputCase {
    std::string what;
    std::string name;
    AtOutput at;
    std::string error_start; // the error line, before "Not a regular file: '{path}'"
};

class OutputEntry : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputEntry, isReplacedWhenALinkAndRefusedWithOneLineWhenAFifo) {
    const OutputCase& c = GetParam();
    TempSite site;
    site.write_config(one_section("office", desk_section("Open Office", 1)));
    fs::create_directories(site / "Open Office" / "Desk 1");
    write_barcode_photo(site / "Open Office" / "Desk 1" / "a.jpg", "A-1");
    // The target lies next to the site folder, so writing through the link would change a file
    // outside the site.
    const fs::path outside =
        site.dir().parent_path() / (site.dir().filename().string() + "-private");
    write_bytes(outside, "private\n");
    const fs::path path = site / c.name;
    if (c.at == AtOutput::LinkToOutside)
        fs::create_symlink(outside, path);
    else
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);

    ScriptOptions options;
    options.site_check = true;
    std::vector<std::string> lines;
    ends_in_time([&] { lines = site.run(options); }, [&] { open_fifo_for_writing(path); });

    // The content is unchanged, so the run replaced the link instead of writing through it.
    EXPECT_EQ(read_bytes(outside), "private\n");
    fs::remove(outside);
    const std::string error = c.error_start + "Not a regular file: '" + path.string() + "'";
    if (c.at == AtOutput::LinkToOutside) {
        // `symlink_status` looks at the entry itself. `status` would follow a link and report a
        // regular file even if the link were still there.
        EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::regular);
        // The code A-1 from the desk's photo is expected in the manifest, the codes file and the
        // report alike, so this shows that the new file has real content.
        EXPECT_NE(read_bytes(path).find("A-1"), std::string::npos);
        EXPECT_EQ(lines_starting(lines, "Error writing "), std::vector<std::string>{});
    } else {
        EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::fifo);
        EXPECT_EQ(lines_starting(lines, "Error writing "), std::vector<std::string>{error});
    }
    EXPECT_EQ(temporaries_in(site.dir()), std::vector<std::string>{});
}

// The codes file and the report share one error start, "Error writing site report: ". The path
// that follows is what tells the two apart.
INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputEntry,
    testing::Values(OutputCase{"manifest as a link", "room_manifest.csv", AtOutput::LinkToOutside,
                               ""},
                    OutputCase{"codes as a link", "site_codes.csv", AtOutput::LinkToOutside, ""},
                    OutputCase{"report as a link", "site_report.html", AtOutput::LinkToOutside, ""},
                    OutputCase{"manifest as a fifo", "room_manifest.csv", AtOutput::Fifo,
                               "Error writing manifest CSV: "},
                    OutputCase{"codes as a fifo", "site_codes.csv", AtOutput::Fifo,
                               "Error writing site report: "},
                    OutputCase{"report as a fifo", "site_report.html", AtOutput::Fifo,
                               "Error writing site report: "}),
    [](const auto& info) { return test::case_name(info.param.what); });

TEST(SiteSafety, manifestThatCannotBeWrittenWholeLeavesTheOldOneWhole) {
    TempSite site;
    // Forty desks make the manifest far longer than the limit set below: a row such as "Open
    // Office,Desk 1,Standard Desk" has 32 bytes, so the rows alone pass 1280 bytes.
    site.write_config(one_section("office", desk_section("Open Office", 40)));
    const std::string old = "Section,Desk,Type\r\nOpen Office,Desk 1,Standard Desk\r\n";
    write_bytes(site / "room_manifest.csv", old);
    ::chmod((site / "room_manifest.csv").c_str(), 0640);
    // Files can grow to 200 bytes only, as on a disk that fills up.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG, "File too large". With the
    // default action the signal would end the test process.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary user can
    // raise the soft one again after the run.
    small.rlim_cur = 200;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::vector<std::string> lines;
    // An exception is caught and recorded here, so the line that restores the limit is reached
    // either way. Otherwise later files written by this process would also stop at 200 bytes.
    EXPECT_NO_THROW(lines = site.run());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The line names the manifest, the file the user knows, and not the temporary file whose
    // writing failed.
    EXPECT_EQ(lines_starting(lines, "Error writing manifest CSV: "),
              std::vector<std::string>{"Error writing manifest CSV: File too large: '" +
                                       (site / "room_manifest.csv").string() + "'"});
    EXPECT_EQ(read_bytes(site / "room_manifest.csv"), old);
    EXPECT_EQ(temporaries_in(site.dir()), std::vector<std::string>{});

    // With room again the manifest is replaced, its permission bits kept.
    site.run();
    EXPECT_NE(read_bytes(site / "room_manifest.csv"), old);
    // The expected bits are 0640, set on the old file before the first run. A replacement is a new
    // file and would otherwise get the bits that a newly made file gets.
    EXPECT_EQ(fs::status(site / "room_manifest.csv").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(SiteSafety, renameNeverReplacesAnEntry) {
    TempSite site;
    // `result` is an errno value, or 0 for success. `target_is_folder` has a meaning only when
    // `target_exists` is true.
    struct Case {
        const char* what;
        bool target_is_folder;
        bool target_exists;
        int result;
    };
    for (const Case& c :
         {Case{"free name", false, false, 0}, Case{"file there", false, true, EEXIST},
          Case{"folder there", true, true, EEXIST}}) {
        const fs::path from = site / "from.jpg", to = site / "to.jpg";
        // Each round starts afresh: the round before may have left a file at the target, and a
        // successful rename has taken the source away.
        fs::remove_all(to);
        write_bytes(from, "moving");
        if (c.target_exists && c.target_is_folder)
            fs::create_directory(to);
        else if (c.target_exists)
            write_bytes(to, "staying");
        // A plain rename would replace an existing file without a word, and would report EISDIR
        // for a folder. Here both are expected to give EEXIST, so a caller can treat a taken name
        // in one way.
        EXPECT_EQ(rename_no_replace(from, to), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_FALSE(fs::exists(from));
            EXPECT_EQ(read_bytes(to), "moving");
        } else {
            EXPECT_EQ(read_bytes(from), "moving") << c.what;
            if (!c.target_is_folder) {
                EXPECT_EQ(read_bytes(to), "staying");
            }
        }
    }
}

TEST(SiteSafety, copyWhoseNameIsTakenMeanwhileTakesTheNextName) {
    TempSite site;
    fs::create_directory(site / "All Photos");
    write_bytes(site / "p.jpg", "mine");
    // Another writer took the name after it was found free.
    write_bytes(site / "All Photos" / "p.jpg", "theirs");
    fs::path destination = site / "All Photos" / "p.jpg";
    int asked = 0;
    // The last argument is asked for another name when the current one is taken. `destination` is
    // changed to the name actually used, so the caller knows where the copy ended up. Here "p.jpg"
    // is taken, one question gives "p_(1).jpg", and that is free.
    const Result<void> copied = copy_photo(site / "p.jpg", destination, [&] {
        ++asked;
        return site / "All Photos" / "p_(1).jpg";
    });
    EXPECT_TRUE(copied) << copied.error();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(destination, site / "All Photos" / "p_(1).jpg");
    EXPECT_EQ(read_bytes(site / "All Photos" / "p.jpg"), "theirs");
    EXPECT_EQ(read_bytes(site / "All Photos" / "p_(1).jpg"), "mine");
    // Exactly these two entries, so the failed first attempt left no temporary file behind.
    EXPECT_EQ(tree(site / "All Photos"), (std::vector<std::string>{"p.jpg", "p_(1).jpg"}));
}

// `line` is the complete first line of the run's output, not just a part of it.
struct OutsideCase {
    const char* name;
    Json section;
    std::string line;
};

class SectionOutside : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(SectionOutside, isRefusedWithOneLineAndNothingIsMade) {
    const OutsideCase& c = GetParam();
    TempSite site;
    fs::create_directories(site / "Elsewhere");
    fs::create_directories(site.outer() / "Outside");
    // The link is inside the site but its target is not, so a check of the path's text alone would
    // accept "Out Link".
    fs::create_directory_symlink(site.outer() / "Outside", site / "Out Link");
    Json config = one_section("bad", c.section);
    config["good"] = desk_section("Open Office", 1);
    site.write_config(config);
    const auto before_outer = tree(site.outer());
    const auto lines = site.run();
    EXPECT_EQ(lines.front(), c.line);
    // The refused section gives a single line, however many desks it would have had, and the good
    // section gives none.
    EXPECT_EQ(lines_starting(lines, "Skipped").size(), 1u) << joined(lines);
    EXPECT_EQ(lines_starting(lines, "Created folder: "),
              std::vector<std::string>{"Created folder: " + (site / "Open Office").string()});
    EXPECT_TRUE(lines_starting(lines, "Renamed: ").empty()) << joined(lines);
    // The folder outside stays empty: no desk folder was made in it, whether through the link or
    // through "..".
    EXPECT_EQ(tree(site.outer() / "Outside"), std::vector<std::string>{});
}

// Takes the section by value and returns the changed copy, so calls can be nested to set several
// keys within one expression.
Json with(Json section, const std::string& key, const Json& value) {
    section[key] = value;
    return section;
}

// The locator "/tmp/x" and the first letter give the desk name "/tmp/xA"; joined to a path, an
// absolute name replaces everything before it. "sub/xA" would stay below the section, yet a desk
// name with a folder part is refused as well. "." and "Elsewhere/.." both come down to the site
// folder itself, which cannot be a section's folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionOutside,
    ::testing::Values(
        OutsideCase{"absoluteRoomLocator",
                    with(with(desk_section("Elsewhere", 2), "unique_desk_numbers", true),
                         "room_locator", "/tmp/x"),
                    "Skipped section bad: desk folder name '/tmp/xA' is outside the site folder"},
        OutsideCase{"podLocatorsLeadingOut",
                    pod_section("Elsewhere", "../../../Outside/P1", "../../../Outside/P2"),
                    "Skipped section bad: desk folder name '../../../Outside/P1A' is outside the "
                    "site folder"},
        OutsideCase{"roomLocatorWithAFolder",
                    with(with(desk_section("Elsewhere", 2), "unique_desk_numbers", true),
                         "room_locator", "sub/x"),
                    "Skipped section bad: desk folder name 'sub/xA' is outside the site folder"},
        OutsideCase{"folderNameDot", desk_section(".", 1),
                    "Skipped section bad: folder name '.' is outside the site folder"},
        OutsideCase{"folderNameBackToTheSite", desk_section("Elsewhere/..", 1),
                    "Skipped section bad: folder name 'Elsewhere/..' is outside the site folder"},
        OutsideCase{"sectionFolderIsALinkOut", desk_section("Out Link", 1),
                    "Skipped section bad: folder name 'Out Link' leads through a link to a folder "
                    "outside the site folder"},
        OutsideCase{"sectionFolderUnderALinkOut", desk_section("Out Link/Room", 1),
                    "Skipped section bad: folder name 'Out Link/Room' leads through a link to a "
                    "folder outside the site folder"}),
    [](const ::testing::TestParamInfo<OutsideCase>& info) { return info.param.name; });

TEST(SiteSafety, linksToFoldersOutsideAreNotFollowedInAnyPhase) {
    TempSite site;
    site.write_config(one_section("office", desk_section("Open Office", 2)));
    const fs::path outside = site.outer() / "Outside";
    fs::create_directories(outside / "All");
    write_barcode_photo(outside / "theirs.jpg", "T-1");
    fs::create_directories(site / "Open Office");
    // Desk 1 exists already as a link, so the run meets it both when making folders and when
    // reading photos.
    fs::create_directory_symlink(outside, site / "Open Office" / "Desk 1");
    fs::create_directories(site / "Open Office" / "Desk 2");
    write_bytes(site / "Open Office" / "Desk 2" / "mine.jpg", "mine");
    const auto before = tree(outside);

    auto lines = site.run();
    const std::string desk1 = (site / "Open Office" / "Desk 1").string();
    // One line is expected for the linked desk in the whole run, not one for each phase that
    // leaves it out.
    EXPECT_EQ(lines_starting(lines, "  Skipped "),
              std::vector<std::string>{"  Skipped " + desk1 +
                                       ": a link to a folder outside the site folder"});
    // The photo behind the link holds T-1 and "mine.jpg" is not a real picture, so any code found
    // would have come from outside.
    EXPECT_TRUE(lines_starting(lines, "  [Barcode] Found").empty()) << joined(lines);
    EXPECT_EQ(read_bytes(site / "room_manifest.csv").find("Desk 1"), std::string::npos);
    // The same entries as before the run, so "theirs.jpg" was not renamed and no folder was made
    // beside it.
    EXPECT_EQ(tree(outside), before);

    // "All Photos" as a link out of the site: nothing is copied out there.
    fs::remove_all(site / "All Photos");
    fs::create_directory_symlink(outside / "All", site / "All Photos");
    write_bytes(site / "Open Office" / "Desk 2" / "new.jpg", "new");
    lines = site.run();
    // Desk 2 has two photos waiting to be copied, but the refused folder is reported once and not
    // for each photo.
    EXPECT_EQ(lines_starting(lines, "Skipped " + (site / "All Photos").string()).size(), 1u)
        << joined(lines);
    EXPECT_TRUE(lines_starting(lines, "Copied to All Photos: ").empty());
    EXPECT_EQ(tree(outside / "All"), std::vector<std::string>{});
}

// `folders` has 64 bits because the cases go up to 9223372036854775807.
struct LimitCase {
    const char* name;
    Json section;
    std::int64_t folders;
    bool refused;
};

class SectionFolderLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SectionFolderLimit, isCountedBeforeAnyFolderIsPlanned) {
    const LimitCase& c = GetParam();
    // The count comes from the settings alone: the plan is asked for under "/site" and nothing is
    // made on disk.
    const SectionPlan plan = plan_section("/site", "big", c.section);
    EXPECT_EQ(plan.folder_count, c.folders);
    if (c.refused) {
        EXPECT_EQ(plan.refusal, SectionPlan::Refusal::TooManyFolders);
        EXPECT_EQ(plan.refusal_line, "Skipped section big: " + std::to_string(c.folders) +
                                         " desk and item folders are more than the limit of "
                                         "100000");
        // A refused section has its count but no list. The number is known before any path is
        // built, so a billion desks cost no more memory than one.
        EXPECT_TRUE(plan.folders.empty());
    } else {
        EXPECT_EQ(plan.refusal, SectionPlan::Refusal::None);
        // The extra entry is the section's own folder, which is listed but not counted. For
        // example, 99999 desks give a list of 100000 folders.
        EXPECT_EQ(static_cast<std::int64_t>(plan.folders.size()), c.folders + 1);
    }
}

Json pods(const std::string& start, const std::string& end, const Json& size) {
    Json section = pod_section("Room", start, end);
    section["max_pod_desk_size"] = size;
    return section;
}

// `counts` maps the pod number, written as in the locators, to the number of desks in that pod. A
// pod without an entry keeps the usual eight desks.
Json variable_pods(const std::string& start, const std::string& end, const Json& counts) {
    Json section = pod_section("Room", start, end);
    section["variable_pod_sizes"] = true;
    section["pod_counts"] = counts;
    return section;
}

// A billion pods of 8 desks make 8000000000, more than 32 bits hold. With "02" at the largest
// 64-bit value, the 8 desks each of P01 and P03 would overflow the sum, so it stays at that
// maximum. In the range P01 to P03 the key "2" does not match "02" and "04" lies past the end, so
// 3 pods of 8 desks give 24. One phone and one AV rack take 99999 desks to 100001.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionFolderLimit,
    ::testing::Values(
        LimitCase{"deskCountAtTheLimit", desk_section("Room", 99999), 99999, false},
        LimitCase{"deskCountPastTheLimit", desk_section("Room", 100001), 100001, true},
        LimitCase{"hugeDeskCount", desk_section("Room", 1000000000), 1000000000, true},
        LimitCase{"desksAndEquipmentTogether",
                  with(with(desk_section("Room", 99999), "number_of_phones", 1), "av_rack", true),
                  100001, true},
        LimitCase{"billionPods", pods("P1", "P1000000000", 8), 8000000000, true},
        LimitCase{"emptyPods", pods("P1", "P1000000000", 0), 0, false},
        LimitCase{"onePodWithAHugeCount",
                  variable_pods("P01", "P03", *parse_json(R"({"02": 9223372036854775807})")),
                  9223372036854775807, true},
        LimitCase{"podCountsOutsideTheRangeDoNotCount",
                  variable_pods("P01", "P03", *parse_json(R"({"2": 1000000, "04": 1000000})")), 24,
                  false},
        LimitCase{"equipmentCount",
                  with(desk_section("Room", 0), "number_of_monitors", 1000000000000), 1000000000000,
                  true}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST(SiteSafety, sectionWithTooManyFoldersIsRefusedBeforeAnyFolderIsMade) {
    TempSite site;
    Json config = one_section("big", desk_section("Big Room", 1000000000));
    config["office"] = desk_section("Open Office", 1);
    site.write_config(config);
    const auto lines = site.run();
    // The refusal is the first line of the output, ahead of the folders made for the other
    // section.
    EXPECT_EQ(lines.front(), "Skipped section big: 1000000000 desk and item folders are more "
                             "than the limit of 100000");
    EXPECT_FALSE(fs::exists(site / "Big Room"));
    EXPECT_TRUE(fs::is_directory(site / "Open Office" / "Desk 1"));
}

TEST(SiteSafety, planListsTheFoldersThatTheRunMakes) {
    TempSite site;
    Json office = pod_section("Open Office", "ABC.01.E.41", "ABC.01.E.42");
    office["desk_count"] = 2;
    office["number_of_paper_printers"] = 2;
    office["badge_supplies"] = true;
    site.write_config(one_section("office", office));
    // Planned from the same settings that were written to the file, and before the run, while none
    // of the folders exists yet.
    const FolderPlan plan = plan_site_folders(site.dir(), one_section("office", office));
    ASSERT_EQ(plan.sections.size(), 1u);
    std::vector<std::string> planned;
    // `line_start` followed by the path is the line the run prints when it makes that folder, so
    // the plan can be compared with the output as text.
    for (const PlannedFolder& folder : plan.sections[0].folders)
        planned.push_back(folder.line_start + folder.path.string());
    // Two pods, 41 and 42, of eight desks make 16; then come 2 numbered desks, 2 paper printers
    // and 1 folder for badge supplies, 21 together. The section's own folder is not counted.
    EXPECT_EQ(plan.sections[0].folder_count, 16 + 2 + 2 + 1);
    const auto lines = site.run();
    std::vector<std::string> created;
    for (const std::string& line : lines)
        if (line.find("Created ") != std::string::npos)
            created.push_back(line);
    // The order is compared too: the run must make the folders in the sequence of the plan,
    // parents before what lies in them.
    EXPECT_EQ(created, planned);
}

// A room, desk or equipment folder the run leaves out, whatever the reason,
// is a finding naming its section and the reason and an item that failed;
// the site's other rooms are made, read, named and gathered all the same.
struct LeftOutCase {
    std::string what;
    // Adds the section "bad" to the configuration and makes what it needs.
    std::function<void(const TempSite&, Json&)> set_up;
    std::string reason_part;    // in the finding's reason
    std::size_t rooms_left_out; // in the check's summary
    std::size_t desks; // the desks the check counts, left out ones included    // False where only
                       // making the folder tells (a name the file system
    // refuses): the check-only run makes none.
    bool seen_without_making = true;
};

// googletest finds this function through the namespace of the type and uses it to show the
// parameter. Without it, the raw bytes of the struct would be printed, pointers included.
void PrintTo(const LeftOutCase& c, std::ostream* out) {
    *out << c.what;
}

class LeftOut : public ::testing::TestWithParam<LeftOutCase> {};

struct LeftOutRun {
    RunOutcome outcome;
    std::vector<std::string> lines;
};

// Unlike `site.run()`, this keeps the outcome next to the lines, so failed items and findings can
// be checked. `check_only` selects the entry point that makes no folders; the context and options
// are the same for both.
LeftOutRun run_outcome(const TempSite& site, bool check_only = false) {
    LineCollector lines;
    ScriptOptions options;
    options.out = lines.sink();
    options.threads = 1;
    LeftOutRun run;
    run.outcome = check_only ? run_check_only(site_context_for(site.dir()), options)
                             : run_script_logic(site_context_for(site.dir()), options);
    run.lines = lines.lines;
    return run;
}

// ASSERT_NE leaves only this function, not the test that calls it. It also guards the lines below,
// which read through `found`.
void expect_left_out_finding(const LeftOutCase& c, const RunOutcome& outcome) {
    const std::vector<Finding>& findings = outcome.check.result.findings;
    const auto found = std::find_if(findings.begin(), findings.end(), [&](const Finding& f) {
        return f.kind == FindingKind::UnreadSetting &&
               f.reason.find(c.reason_part) != std::string::npos;
    });
    ASSERT_NE(found, findings.end()) << "no finding with '" << c.reason_part << "'";
    EXPECT_EQ(found->room, display_name("bad"));
    EXPECT_NE(found->reason.find("section '" + display_name("bad") + "'"), std::string::npos)
        << found->reason;
    // Exactly one finding of this kind, even when more than one phase of the run comes across the
    // same folder.
    EXPECT_EQ(std::count_if(findings.begin(), findings.end(),
                            [](const Finding& f) { return f.kind == FindingKind::UnreadSetting; }),
              1);
    // A desk or equipment folder left out does not count as a room left out. Its desk still
    // counts: with the link at "Linked/Desk 1", the two desks of that section and the one of the
    // good room make 3. A whole section left out adds no desks.
    EXPECT_EQ(outcome.check.result.rooms_left_out, c.rooms_left_out);
    EXPECT_EQ(outcome.check.result.desks, c.desks);
    EXPECT_EQ(outcome.check.result.desks_documented, 1u);
}

TEST_P(LeftOut, isAFindingAndAFailedItemAndTheOtherRoomsAreDone) {
    const LeftOutCase& c = GetParam();
    TempSite site;
    Json config = one_section("good", desk_section("Open Office", 1));
    // Must come before the configuration is written, since it adds the section "bad" to the
    // object, and before the runs, since some cases make links on disk.
    c.set_up(site, config);
    site.write_config(config);
    fs::create_directories(site / "Open Office" / "Desk 1");
    write_barcode_photo(site / "Open Office" / "Desk 1" / "g.png", "G-1");

    // The real run goes first, so the check-only run sees the site as that run left it and must
    // come to the same finding.
    for (const bool check_only : {false, true}) {
        SCOPED_TRACE(check_only ? "check only" : "run");
        if (check_only && !c.seen_without_making)
            continue;
        const LeftOutRun run = run_outcome(site, check_only);
        ASSERT_TRUE(run.outcome.check.checked) << joined(run.lines);
        EXPECT_GE(run.outcome.failed_items, 1u) << "exit status 3";
        EXPECT_FALSE(run.outcome.complete());
        expect_left_out_finding(c, run.outcome);
        const std::string& summary = run.outcome.check.line;
        // The summary speaks of rooms left out only when there are some. A linked desk or
        // equipment folder appears as a finding and not in this part of the line.
        EXPECT_EQ(summary.find(" left out") != std::string::npos, c.rooms_left_out > 0) << summary;
        if (c.rooms_left_out > 0) {
            EXPECT_NE(summary.find(", 1 finding, 1 room left out."), std::string::npos) << summary;
        }
    }
    // The other room, as the first run left it.
    const std::string named = "ABC - Open Office - Desk 1 - 1.png";
    EXPECT_TRUE(fs::exists(site / "Open Office" / "Desk 1" / named));
    EXPECT_TRUE(fs::exists(site / "All Photos" / named));
    EXPECT_NE(read_bytes(site / "room_manifest.csv").find("Open Office,Desk 1,Standard Desk,G-1"),
              std::string::npos);
    // The report holds the reason as HTML, where a single quote is written "&#39;". One character
    // becomes five, so the search goes on 5 places further: in "folder name '../Escaped'" the
    // first quote is at 12 and the next search starts at 17.
    std::string in_html = c.reason_part;
    for (std::size_t at = 0; (at = in_html.find('\'', at)) != std::string::npos; at += 5)
        in_html.replace(at, 1, "&#39;");
    EXPECT_NE(read_bytes(site / "site_report.html").find(in_html), std::string::npos);
}

Json with_value(Json section, const std::string& key, const Json& value) {
    section[key] = value;
    return section;
}

// The two numbers after each reason are rooms left out and desks counted, the good room's one desk
// included. The last two long names pass the usual limit of 255 bytes for one name: 300 letters
// for a section folder, and 260 letters plus the desk's letter for a desk folder. That shows only
// when the folder is made, so these cases skip the check-only run.
INSTANTIATE_TEST_SUITE_P(
    Ways, LeftOut,
    ::testing::Values(
        LeftOutCase{
            "folder name leading out of the site",
            [](const TempSite&, Json& config) { config["bad"] = desk_section("../Escaped", 1); },
            "folder name '../Escaped' is outside the site folder", 1, 1},
        LeftOutCase{
            "more folders than the limit",
            [](const TempSite&, Json& config) { config["bad"] = desk_section("Big", 200000); },
            "200000 desk and item folders are more than the limit", 1, 1},
        LeftOutCase{"section folder a link leading outside",
                    [](const TempSite& site, Json& config) {
                        fs::create_directories(site.outer() / "Outside");
                        fs::create_directory_symlink(site.outer() / "Outside", site / "Out Link");
                        config["bad"] = desk_section("Out Link", 1);
                    },
                    "leads through a link to a folder outside the site folder", 1, 1},
        LeftOutCase{"desk folder a link leading outside",
                    [](const TempSite& site, Json& config) {
                        fs::create_directories(site.outer() / "Outside");
                        fs::create_directories(site / "Linked");
                        // The link takes the place of the first desk only; "Linked" is a real
                        // folder, so the section itself is not refused.
                        fs::create_directory_symlink(site.outer() / "Outside",
                                                     site / "Linked" / "Desk 1");
                        config["bad"] = desk_section("Linked", 2);
                    },
                    "desk folder 'Linked/Desk 1'", 0, 3},
        LeftOutCase{"equipment folder a link leading outside",
                    [](const TempSite& site, Json& config) {
                        fs::create_directories(site.outer() / "Outside");
                        fs::create_directories(site / "Gear");
                        // The equipment folder is named after its section folder, "Gear Phone" in
                        // "Gear", so the link has to have exactly that name to be in the way.
                        fs::create_directory_symlink(site.outer() / "Outside",
                                                     site / "Gear" / "Gear Phone");
                        config["bad"] = with_value(desk_section("Gear", 0), "number_of_phones", 1);
                    },
                    "equipment folder 'Gear/Gear Phone'", 0, 1},
        LeftOutCase{"section folder name the file system refuses",
                    [](const TempSite&, Json& config) {
                        config["bad"] = desk_section(std::string(300, 'x'), 1);
                    },
                    "File name too long", 1, 1, false},
        LeftOutCase{"desk folder name the file system refuses",
                    [](const TempSite&, Json& config) {
                        config["bad"] = with_value(
                            with_value(desk_section("Lettered", 1), "unique_desk_numbers", true),
                            "room_locator", std::string(260, 'L'));
                    },
                    "File name too long", 0, 2, false},
        LeftOutCase{
            "section folder named like the gathering folder",
            [](const TempSite&, Json& config) { config["bad"] = desk_section("All Photos", 1); },
            "folder name 'All Photos' is the folder 'All Photos' where the photos are "
            "gathered",
            1, 1}),
    [](const auto& info) { return test::case_name(info.param.what); });

// The copies gathered in "All Photos" are never a room's photos, however
// often the site runs: not renamed, their codes not counted twice.
TEST(SiteSafety, sectionWhoseFolderIsAllPhotosNeverTakesTheGatheredCopies) {
    // Three spellings of one folder. The comparison has to work on the path they lead to, since
    // comparing the text would catch the first one only.
    for (const char* name : {"All Photos", "All Photos/", "./All Photos"}) {
        SCOPED_TRACE(name);
        TempSite site;
        Json config = one_section("good", desk_section("Open Office", 1));
        config["bad"] = desk_section(name, 1);
        site.write_config(config);
        fs::create_directories(site / "Open Office" / "Desk 1");
        write_barcode_photo(site / "Open Office" / "Desk 1" / "g.png", "G-1");
        run_outcome(site);
        const std::vector<std::string> gathered = tree(site / "All Photos");
        // The second run is the telling one: only now does "All Photos" hold a copy that could be
        // taken for a photo of the section "bad".
        const LeftOutRun again = run_outcome(site);
        EXPECT_EQ(tree(site / "All Photos"), gathered);
        EXPECT_TRUE(lines_starting(again.lines, "Renamed: ").empty()) << joined(again.lines);
        // G-1 is on two pictures by now, the one in the desk folder and its copy, and still counts
        // once.
        EXPECT_EQ(again.outcome.check.result.codes, 1u);
        EXPECT_GE(again.outcome.failed_items, 1u);
    }
}

// A photo whose new name would pass 255 bytes keeps its name and is read and
// gathered; its section gets one finding naming the setting to shorten.
TEST(SiteSafety, photoNameTooLongForTheFileSystemIsNotTriedAndThePhotoIsStillGathered) {
    TempSite site;
    // The folder name of 240 bytes is itself allowed, so the folder can be made. The photo name
    // built from it is not: "ABC - " has 6 bytes and " - Desk 1 - 1.png" has 17, which makes 263.
    const std::string long_name(240, 'r');
    Json config = one_section("long", desk_section(long_name, 1));
    config["good"] = desk_section("Open Office", 1);
    site.write_config(config);
    const fs::path desk = site / long_name / "Desk 1";
    fs::create_directories(desk);
    write_barcode_photo(desk / "a.png", "L-1");
    write_barcode_photo(desk / "b.png", "L-2");
    fs::create_directories(site / "Open Office" / "Desk 1");
    write_barcode_photo(site / "Open Office" / "Desk 1" / "g.png", "G-1");

    const std::string text =
        "Name too long for the file system: shorten the folder name of section '" +
        display_name("long") + "'";
    // The photos keep their names, so the second run meets the same situation again and must give
    // the same finding, with no further copies.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first run" : "second run");
        const LeftOutRun run = run_outcome(site);
        // In contrast to a folder left out, this is a finding without a failed item: the photos
        // are still read and gathered, so the run counts as complete.
        EXPECT_TRUE(run.outcome.complete()) << joined(run.lines);
        // One line for the section, though two of its photos are concerned.
        EXPECT_EQ(lines_starting(run.lines, "Name too long").size(), 1u) << joined(run.lines);
        EXPECT_TRUE(lines_starting(run.lines, "Error").empty()) << joined(run.lines);
        const std::vector<Finding>& findings = run.outcome.check.result.findings;
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings.front().kind, FindingKind::UnreadSetting);
        EXPECT_EQ(findings.front().reason, text);
        EXPECT_EQ(run.outcome.check.result.desks_documented, 2u);
        EXPECT_EQ(tree(desk), (std::vector<std::string>{"a.png", "b.png"}));
        // The two photos are gathered under their own names, while the photo of the other section
        // has its new one.
        EXPECT_EQ(
            tree(site / "All Photos"),
            (std::vector<std::string>{"ABC - Open Office - Desk 1 - 1.png", "a.png", "b.png"}));
    }
    // Both codes stand in the one row of the desk, in the order of the photos' names, so keeping
    // the old names loses nothing from the manifest.
    EXPECT_NE(read_bytes(site / "room_manifest.csv").find(",Desk 1,Standard Desk,L-1,L-2"),
              std::string::npos);
}

} // namespace
} // namespace plotwell::script_test
