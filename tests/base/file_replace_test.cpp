// The one way a whole file is replaced: what is at the name decides (a link
// is replaced, never written through, unless asked; a FIFO, socket or device
// is refused at once), temporary files have one kind of name, and those of
// dead writers are removed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/file_replace.h"
#include "support/case_name.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

// Sorted, because directory_iterator gives entries in no fixed order. Names with a leading dot are
// listed too, so a temporary file left behind shows up in the comparisons below.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The id of a process that has just ended (and been reaped).
pid_t dead_pid() {
    // The child leaves by _exit, so it runs none of the exit handlers and flushes none of the
    // output buffers it inherited from the test process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // Until it is waited for, an ended child stays a zombie that still holds its id.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Each block ends the life of one TemporaryFile, and the folder is listed afterwards: dropped
// without a rename, put over an old file, and turned away from a name already taken.
TEST(TemporaryFile, isNamedByTheOneSchemeAndRemovedUnlessRenamedIntoPlace) {
    TempDir dir;
    {
        TemporaryFile dropped(dir.path(), "target");
        ASSERT_TRUE(dropped.is_open());
        EXPECT_EQ(dropped.write("half"), 0);
        const std::string name = dropped.path().filename().string();
        EXPECT_TRUE(name.starts_with(".target.plotwell-tmp-")) << name;
        // The name must lead back to its writer, since remove_dead_temporaries has only the
        // folder's entries to go by.
        EXPECT_EQ(temporary_writer(name), this_writer());
        EXPECT_TRUE(this_writer().start_ticks) << "the start time is in the name";
        EXPECT_TRUE(fs::exists(dropped.path()));
    }
    EXPECT_TRUE(names_in(dir.path()).empty());

    write_bytes(dir / "target", "old");
    {
        TemporaryFile placed(dir.path(), "target");
        EXPECT_EQ(placed.write("new"), 0);
        EXPECT_EQ(placed.replace(dir / "target"), 0);
    }
    EXPECT_EQ(read_bytes(dir / "target"), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});

    write_bytes(dir / "free", "someone else's");
    {
        TemporaryFile file(dir.path(), "free");
        // Unlike replace, rename_to_free gives EEXIST when the name is taken. The other file keeps
        // its bytes, and the temporary goes when the block ends.
        EXPECT_EQ(file.rename_to_free(dir / "free"), EEXIST);
    }
    EXPECT_EQ(read_bytes(dir / "free"), "someone else's");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"free", "target"}));

    // A folder that does not exist is reported through error_number, not by an exception from the
    // constructor.
    const TemporaryFile none(dir / "missing", "x");
    EXPECT_EQ(none.error_number(), ENOENT);
}

// The name is a dot, the target's name, the mark, then process id, start time and counter. Without
// a start time that number is left out, as in "-4242-7".
TEST(TemporaryName, fitsInOneNameAndCutsNoCharacter) {
    EXPECT_EQ(temporary_name("site_report.html", {4242, 991}, 7),
              ".site_report.html.plotwell-tmp-4242-991-7");
    EXPECT_EQ(temporary_name("site_report.html", {4242}, 7),
              ".site_report.html.plotwell-tmp-4242-7");
    // 84 three-byte characters (252 bytes): the name is cut to fit 255 bytes.
    std::string long_name;
    for (int i = 0; i < 84; ++i)
        long_name += "\xE2\x82\xAC"; // the euro sign
    const TemporaryWriter writer{4194304, 9999999999999999999ull};
    const std::string name = temporary_name(long_name, writer, 123456);
    const std::string suffix = ".plotwell-tmp-4194304-9999999999999999999-123456";
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(name.ends_with(suffix)) << name;
    // The 1 is the leading dot. The suffix takes 48 bytes, so 255 leaves 206 for the long name: 68
    // whole characters are 204 bytes, and a cut at the byte limit would keep 2 bytes of the 69th.
    const std::size_t kept = name.size() - 1 - suffix.size();
    EXPECT_EQ(kept % 3, 0u) << "a character was cut in two";
    EXPECT_EQ(temporary_writer(name), writer);
}

// One folder entry and the writer its name gives; nullopt means the entry is not one of the
// scheme's temporaries and must not be taken for one.
struct NameCase {
    std::string what;
    std::string entry;
    std::optional<TemporaryWriter> writer;
};

class TemporaryWriterName : public testing::TestWithParam<NameCase> {};

TEST_P(TemporaryWriterName, isReadOnlyFromTheSchemesNames) {
    EXPECT_EQ(temporary_writer(GetParam().entry), GetParam().writer);
}

// Three numbers after the mark are process id, start time and counter; two are process id and
// counter. The last mark in the name counts: ".a.plotwell-tmp-1-1.plotwell-tmp-5-6" gives process
// 5 with no start time, the 6 being the counter.
INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryWriterName,
    testing::Values(
        NameCase{"a manifest temporary", ".room_manifest.csv.plotwell-tmp-12-4711-0",
                 TemporaryWriter{12, 4711}},
        NameCase{"a copy into all photos", ".IMG 1.jpg.plotwell-tmp-99-5-3",
                 TemporaryWriter{99, 5}},
        NameCase{"an older name without start time", ".room_manifest.csv.plotwell-tmp-12-0",
                 TemporaryWriter{12}},
        NameCase{"the mark inside the name", ".a.plotwell-tmp-1-1.plotwell-tmp-5-6",
                 TemporaryWriter{5}},
        NameCase{"no leading dot", "room.plotwell-tmp-12-4-0", std::nullopt},
        NameCase{"no counter", ".room.plotwell-tmp-12", std::nullopt},
        NameCase{"empty counter", ".room.plotwell-tmp-12-4-", std::nullopt},
        NameCase{"four numbers", ".room.plotwell-tmp-12-4-0-1", std::nullopt},
        NameCase{"letters for the process", ".room.plotwell-tmp-x-4-1", std::nullopt},
        NameCase{"letters for the start time", ".room.plotwell-tmp-1-x-1", std::nullopt},
        NameCase{"something after the counter", ".room.plotwell-tmp-1-4-2.jpg", std::nullopt},
        NameCase{"an older scheme", ".site_codes.csv.tmp-12-0", std::nullopt},
        NameCase{"a photo", "IMG_0001.jpg", std::nullopt}),
    [](const auto& info) { return test::case_name(info.param.what); });

// Process id and start time together tell a writer from a later process with the same id. An id
// that no process holds gives no start time, which is how a dead writer shows.
TEST(ProcessStart, isReadForALivingProcessOnlyAndDiffersBetweenProcesses) {
    const std::optional<unsigned long long> mine = process_start_ticks(::getpid());
    ASSERT_TRUE(mine);
    EXPECT_EQ(this_writer(), (TemporaryWriter{::getpid(), mine}));
    EXPECT_FALSE(process_start_ticks(dead_pid()));
    EXPECT_FALSE(process_start_ticks(0));
    // The parent started before this process: never later.
    const std::optional<unsigned long long> parent = process_start_ticks(::getppid());
    ASSERT_TRUE(parent);
    EXPECT_LE(*parent, *mine);
}

struct LeftoverCase {
    std::string what;
    // A function, not a value, so that the child is forked and the start times are read when the
    // test runs, not when the cases are registered.
    std::function<TemporaryWriter()> writer;
    bool changed_long_ago; // the file's modification time in the year 2000
    bool removed;
};

class RemoveDeadTemporaries : public testing::TestWithParam<LeftoverCase> {};

// A temporary is removed when its writer is gone, even where its process id
// now belongs to another living process (ids are reused quickly in
// containers); a folder is never removed, nor a file of another scheme.
TEST_P(RemoveDeadTemporaries, removesTheFilesOfWritersThatAreGone) {
    const LeftoverCase& c = GetParam();
    TempDir dir;
    const std::string name = temporary_name("site_report.html", c.writer(), 0);
    write_bytes(dir / name, "half");
    if (c.changed_long_ago) {
        // The first entry is the access time, the second the modification time.
        const struct timespec times[2] = {{946684800, 0}, {946684800, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
    }
    write_bytes(dir / ".notes.tmp", "not ours");
    // The name carries a dead writer, as a removable file's would, so only its being a folder
    // keeps it.
    const std::string folder = temporary_name("folder", TemporaryWriter{dead_pid(), 1}, 1);
    fs::create_directory(dir / folder);
    remove_dead_temporaries(dir.path());
    std::vector<std::string> expected{".notes.tmp", folder};
    if (!c.removed)
        expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path()), expected);
}

// A writer with this process's id but a start time one tick earlier: the id is alive, yet the pair
// belongs to no living process.
TemporaryWriter this_id_started_at_another_time() {
    const TemporaryWriter mine = this_writer();
    return {mine.pid, *mine.start_ticks - 1};
}

// With a start time in the name, a living id protects the file only if the start times are equal.
// An older name has none, so the file's modification time decides: a file last changed in 2000 is
// older than the process that now holds the id and goes, while one just written may be that
// process's own and stays.
INSTANTIATE_TEST_SUITE_P(
    Writers, RemoveDeadTemporaries,
    testing::Values(
        LeftoverCase{"writer ended",
                     [] {
                         return TemporaryWriter{dead_pid(), 5};
                     },
                     false, true},
        LeftoverCase{"older name of an ended writer", [] { return TemporaryWriter{dead_pid()}; },
                     false, true},
        LeftoverCase{"writing now in this process", [] { return this_writer(); }, false, false},
        LeftoverCase{"its id now held by a living process that is not its writer",
                     this_id_started_at_another_time, false, true},
        LeftoverCase{"its id held by the parent process, started at another time",
                     [] {
                         return TemporaryWriter{::getppid(), *process_start_ticks(::getppid()) + 1};
                     },
                     false, true},
        LeftoverCase{"older name, its id held by a process started after the file changed",
                     [] { return TemporaryWriter{::getpid()}; }, true, true},
        LeftoverCase{"older name of a living process that may be writing it",
                     [] { return TemporaryWriter{::getpid()}; }, false, false}),
    [](const auto& info) { return test::case_name(info.param.what); });

// What can be at the name of a file that is replaced.
enum class AtName { Nothing, File, LinkToOutside, DanglingLink, Fifo, Socket, Folder };

// What stands at the name before the call, whether links are followed, and the outcome expected.
struct ReplaceCase {
    std::string what;
    AtName at;
    bool through_links;
    std::string error; // empty: replaced
};

class ReplaceFile : public testing::TestWithParam<ReplaceCase> {};

// Puts one kind of entry at the name, calls replace_file, then checks the file outside, the entry
// itself and the folder's listing. The target sits in a folder of its own, so outside.txt does not
// appear in that listing.
TEST_P(ReplaceFile, replacesOrRefusesByWhatIsAtTheName) {
    const ReplaceCase& c = GetParam();
    TempDir dir;
    const fs::path site = dir.folder("site");
    const fs::path path = site / "room_manifest.csv";
    const fs::path outside = dir / "outside.txt";
    write_bytes(outside, "private");
    switch (c.at) {
    case AtName::Nothing:
        break;
    case AtName::File:
        write_bytes(path, "old");
        // The mode is set by hand so that the check below can tell whether the new file took it
        // over from the old one.
        fs::permissions(path, fs::perms(0640));
        break;
    case AtName::LinkToOutside:
        fs::create_symlink(outside, path);
        break;
    case AtName::DanglingLink:
        fs::create_symlink(dir / "gone.txt", path);
        break;
    case AtName::Fifo:
        // Opening a FIFO for writing would normally wait for a reader, so a replace_file that
        // simply opened the name could hang here.
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
    case AtName::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a short fixed array. Strictly less leaves room for the closing zero, which
        // the {} above has already put there.
        ASSERT_LT(path.native().size(), sizeof address.sun_path);
        std::copy(path.native().begin(), path.native().end(), address.sun_path);
        // Binding creates the socket's entry in the folder, and the entry stays after the
        // descriptor is closed.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        break;
    }
    case AtName::Folder:
        fs::create_directory(path);
        break;
    }
    // symlink_status looks at the entry itself and does not follow a link.
    const fs::file_status before = fs::symlink_status(path);

    const Result<void> written = replace_file(path, "new", {.through_links = c.through_links});

    // The outside file may change in one case only: a link to it with through_links set. In the
    // others "private" must survive, also where the link was replaced.
    EXPECT_EQ(read_bytes(outside),
              c.through_links && c.at == AtName::LinkToOutside ? "new" : "private");
    if (c.error.empty()) {
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(read_bytes(path), "new");
        // This holds because the one case with through_links set starts from a link, which must
        // still be there. A case that sets it for a plain file or an empty name would fail here.
        EXPECT_EQ(fs::is_symlink(path), c.through_links);
        if (c.at == AtName::File) {
            EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
        }
    } else {
        ASSERT_FALSE(written);
        // The message is the reason followed by the quoted path, as in "Is a directory:
        // '.../site/room_manifest.csv'".
        EXPECT_EQ(written.error(), c.error + ": '" + path.string() + "'");
        EXPECT_EQ(fs::symlink_status(path).type(), before.type());
    }
    // Success and refusal alike must leave exactly one entry.
    const std::vector<std::string> names = names_in(site);
    EXPECT_EQ(names, (std::vector<std::string>{"room_manifest.csv"})) << "a temporary file stayed";
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ReplaceFile,
    testing::Values(
        ReplaceCase{"nothing", AtName::Nothing, false, ""},
        ReplaceCase{"a file keeps its mode", AtName::File, false, ""},
        ReplaceCase{"a link to an outside file is replaced", AtName::LinkToOutside, false, ""},
        ReplaceCase{"a dangling link is replaced", AtName::DanglingLink, false, ""},
        ReplaceCase{"a link is written through when asked", AtName::LinkToOutside, true, ""},
        ReplaceCase{"a fifo is refused", AtName::Fifo, false, "Not a regular file"},
        ReplaceCase{"a socket is refused", AtName::Socket, false, "Not a regular file"},
        ReplaceCase{"a folder is refused", AtName::Folder, false, "Is a directory"}),
    [](const auto& info) { return test::case_name(info.param.what); });

// The content comes from a callback that hands over pieces through out. The 20000 pieces make
// 248890 bytes: 8 bytes of markup and newline each, plus 88890 digits. They must arrive complete
// and in order.
TEST(ReplaceFile, streamedContentArrivesWholeInPlaceOfTheOld) {
    TempDir dir;
    const fs::path path = dir / "site_report.html";
    write_bytes(path, "old");
    std::string expected;
    const Result<void> written = replace_file(path, [&expected](const auto& out) {
        for (int i = 0; i < 20000; ++i) {
            const std::string piece = "<p>" + std::to_string(i) + "</p>\n";
            // Collected beside the call, so the comparison does not depend on how the pieces are
            // buffered on their way to the file.
            expected += piece;
            out(piece);
        }
    });
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_bytes(path), expected);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"site_report.html"});
}

} // namespace
} // namespace plotwell
