// The file helper: folder listings and their errors, descriptor ownership.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs_ops.h"
#include "support/case_name.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_bytes;

// F_GETFD only reads the descriptor's flags, so the probe changes nothing and fails when the
// number is not open. It judges the number, not the file: a later open that reused the number
// would also give true, so the checks follow directly after the close they test.
bool is_open_descriptor(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(ListFolder, givesEveryEntryWithItsOwnKindLinksNotFollowed) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    write_bytes(dir / "photo.jpg", "x");
    // Link targets are text resolved from the link's own folder. "sub" exists and "gone" does not,
    // so a listing that followed links would report a folder for the first and find nothing for
    // the second.
    fs::create_symlink("sub", dir / "link to folder");
    fs::create_symlink("gone", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    const Result<std::vector<FolderEntry>> entries = list_folder(dir.path());
    ASSERT_TRUE(entries) << entries.error();
    std::vector<std::pair<std::string, FolderEntry::Kind>> found;
    for (const FolderEntry& e : *entries)
        found.emplace_back(e.name, e.kind);
    // The order of a folder listing is not promised, so the pairs are sorted by name before the
    // comparison.
    std::sort(found.begin(), found.end());
    using K = FolderEntry::Kind;
    EXPECT_EQ(found, (std::vector<std::pair<std::string, K>>{{"dangling", K::Link},
                                                             {"fifo", K::Other},
                                                             {"link to folder", K::Link},
                                                             {"photo.jpg", K::File},
                                                             {"sub", K::Folder}}));
}

struct ListingErrorCase {
    const char* what;
    const char* path; // below the temporary folder
    const char* description;
};

void PrintTo(const ListingErrorCase& c, std::ostream* out) {
    *out << c.what;
}

class ListFolderErrors : public testing::TestWithParam<ListingErrorCase> {};

// The text goes into console lines as it is: description and folder.
TEST_P(ListFolderErrors, giveTheOperatingSystemsDescriptionAndTheFolder) {
    const ListingErrorCase& c = GetParam();
    TempDir dir;
    write_bytes(dir / "file", "x");
    // "file/below" goes through a regular file, which the system reports differently from a name
    // that does not exist.
    const fs::path path = dir / c.path;
    const Result<std::vector<FolderEntry>> entries = list_folder(path);
    ASSERT_FALSE(entries);
    // The whole message is compared, so for "missing" it must read "No such file or directory:
    // '<temporary folder>/missing'".
    EXPECT_EQ(entries.error(), std::string(c.description) + ": '" + path.string() + "'");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListFolderErrors,
    testing::Values(ListingErrorCase{"missing folder", "missing", "No such file or directory"},
                    ListingErrorCase{"file instead of a folder", "file", "Not a directory"},
                    ListingErrorCase{"below a file", "file/below", "Not a directory"}),
    [](const testing::TestParamInfo<ListingErrorCase>& info) {
        // GoogleTest takes only letters, digits and underscores in a case name, and these texts
        // contain spaces.
        return test::case_name(info.param.what);
    });

TEST(FileDescriptor, closesOnceAndOnlyWhatItStillOwns) {
    TempDir dir;
    write_bytes(dir / "f", "x");
    int fd = -1;
    {
        FileDescriptor first(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
        // The bare number is kept so that it can still be probed after the owners have changed or
        // gone.
        fd = first.get();
        ASSERT_TRUE(first.is_open());
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.is_open());
        EXPECT_EQ(second.get(), fd);
        FileDescriptor third;
        // Move assignment is a separate path from the move constructor above, here into an owner
        // that holds nothing yet.
        third = std::move(second);
        EXPECT_TRUE(is_open_descriptor(fd)); // the moved-from owners closed nothing
        EXPECT_EQ(third.close(), 0);
        EXPECT_FALSE(is_open_descriptor(fd));
        EXPECT_EQ(third.close(), 0); // a second close is nothing
    }
    {
        FileDescriptor owner(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
        fd = owner.release();
    }
    // After release() the destructor must leave the descriptor open, so the test has to close it
    // itself.
    EXPECT_TRUE(is_open_descriptor(fd)); // released: the caller owns it now
    ::close(fd);
    {
        const FileDescriptor owner(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
        fd = owner.get();
    }
    // No close() was called on this owner, so only its destructor can have closed the number.
    EXPECT_FALSE(is_open_descriptor(fd));
}

} // namespace
} // namespace plotwell
