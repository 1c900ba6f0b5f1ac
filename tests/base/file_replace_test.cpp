// The one way a whole file is replaced: what is at the name decides (a link
// is replaced, never written through, unless asked; a FIFO, socket or device
// is refused at once), temporary files have one kind of name, and those of
// dead writers are removed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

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

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The id of a process that has just ended (and been reaped).
pid_t dead_pid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(TemporaryFile, isNamedByTheOneSchemeAndRemovedUnlessRenamedIntoPlace) {
    TempDir dir;
    {
        TemporaryFile dropped(dir.path(), "target");
        ASSERT_TRUE(dropped.is_open());
        EXPECT_EQ(dropped.write("half"), 0);
        const std::string name = dropped.path().filename().string();
        EXPECT_TRUE(name.starts_with(".target.plotwell-tmp-")) << name;
        EXPECT_EQ(temporary_writer(name), ::getpid());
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
        EXPECT_EQ(file.rename_to_free(dir / "free"), EEXIST);
    }
    EXPECT_EQ(read_bytes(dir / "free"), "someone else's");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"free", "target"}));

    const TemporaryFile none(dir / "missing", "x");
    EXPECT_EQ(none.error_number(), ENOENT);
}

TEST(TemporaryName, fitsInOneNameAndCutsNoCharacter) {
    EXPECT_EQ(temporary_name("site_report.html", 4242, 7), ".site_report.html.plotwell-tmp-4242-7");
    // 84 three-byte characters (252 bytes): the name is cut to fit 255 bytes.
    std::string long_name;
    for (int i = 0; i < 84; ++i)
        long_name += "\xE2\x82\xAC"; // the euro sign
    const std::string name = temporary_name(long_name, 4194304, 123456);
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(name.ends_with(".plotwell-tmp-4194304-123456")) << name;
    const std::size_t kept = name.size() - 1 - std::string(".plotwell-tmp-4194304-123456").size();
    EXPECT_EQ(kept % 3, 0u) << "a character was cut in two";
    EXPECT_EQ(temporary_writer(name), 4194304);
}

struct NameCase {
    std::string what;
    std::string entry;
    std::optional<pid_t> writer;
};

class TemporaryWriter : public testing::TestWithParam<NameCase> {};

TEST_P(TemporaryWriter, isReadOnlyFromTheSchemesNames) {
    EXPECT_EQ(temporary_writer(GetParam().entry), GetParam().writer);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryWriter,
    testing::Values(NameCase{"a manifest temporary", ".room_manifest.csv.plotwell-tmp-12-0", 12},
                    NameCase{"a copy into all photos", ".IMG 1.jpg.plotwell-tmp-99-3", 99},
                    NameCase{"the mark inside the name", ".a.plotwell-tmp-1-1.plotwell-tmp-5-6", 5},
                    NameCase{"no leading dot", "room.plotwell-tmp-12-0", std::nullopt},
                    NameCase{"no counter", ".room.plotwell-tmp-12", std::nullopt},
                    NameCase{"empty counter", ".room.plotwell-tmp-12-", std::nullopt},
                    NameCase{"letters for the process", ".room.plotwell-tmp-x-1", std::nullopt},
                    NameCase{"something after the counter", ".room.plotwell-tmp-1-2.jpg",
                             std::nullopt},
                    NameCase{"an older scheme", ".site_codes.csv.tmp-12-0", std::nullopt},
                    NameCase{"a photo", "IMG_0001.jpg", std::nullopt}),
    [](const auto& info) { return test::case_name(info.param.what); });

TEST(RemoveDeadTemporaries, removesOnlyTheFilesOfWritersThatAreGone) {
    TempDir dir;
    const pid_t dead = dead_pid();
    const std::string of_dead = temporary_name("site_report.html", dead, 0);
    const std::string of_live = temporary_name("site_codes.csv", ::getpid(), 0);
    write_bytes(dir / of_dead, "half");
    write_bytes(dir / of_live, "being written");
    write_bytes(dir / ".notes.tmp", "not ours");
    fs::create_directory(dir / temporary_name("folder", dead, 1));
    remove_dead_temporaries(dir.path());
    std::vector<std::string> expected{".notes.tmp", of_live, temporary_name("folder", dead, 1)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path()), expected);
}

// What can be at the name of a file that is replaced.
enum class AtName { Nothing, File, LinkToOutside, DanglingLink, Fifo, Socket, Folder };

struct ReplaceCase {
    std::string what;
    AtName at;
    bool through_links;
    std::string error; // empty: replaced
};

class ReplaceFile : public testing::TestWithParam<ReplaceCase> {};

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
        fs::permissions(path, fs::perms(0640));
        break;
    case AtName::LinkToOutside:
        fs::create_symlink(outside, path);
        break;
    case AtName::DanglingLink:
        fs::create_symlink(dir / "gone.txt", path);
        break;
    case AtName::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
    case AtName::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.native().size(), sizeof address.sun_path);
        std::copy(path.native().begin(), path.native().end(), address.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        break;
    }
    case AtName::Folder:
        fs::create_directory(path);
        break;
    }
    const fs::file_status before = fs::symlink_status(path);

    const Result<void> written = replace_file(path, "new", {.through_links = c.through_links});

    EXPECT_EQ(read_bytes(outside),
              c.through_links && c.at == AtName::LinkToOutside ? "new" : "private");
    if (c.error.empty()) {
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(read_bytes(path), "new");
        EXPECT_EQ(fs::is_symlink(path), c.through_links);
        if (c.at == AtName::File) {
            EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
        }
    } else {
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.error + ": '" + path.string() + "'");
        EXPECT_EQ(fs::symlink_status(path).type(), before.type());
    }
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

TEST(ReplaceFile, streamedContentArrivesWholeInPlaceOfTheOld) {
    TempDir dir;
    const fs::path path = dir / "site_report.html";
    write_bytes(path, "old");
    std::string expected;
    const Result<void> written = replace_file(path, [&expected](const auto& out) {
        for (int i = 0; i < 20000; ++i) {
            const std::string piece = "<p>" + std::to_string(i) + "</p>\n";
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
