/*
 * Checks reading and writing of config.json on real files, including its exact text layout. A read
 * gives either the parsed document or a failure class with a message, and a write turns a document
 * into that layout. Where it can, a write replaces the file without leaving a temporary behind;
 * where a replacement is impossible or would change the owner, it writes in place. Inode numbers
 * show which of the two happened. When the tests run as root, the permission cases do their setup
 * as root and only the save itself in an unprivileged child process.
 */
#include <filesystem>
#include <functional>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/default_config.h"
#include "config/json_document.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

using test::read_bytes;
using test::TempDir;
using test::write_bytes;

// A hand-edited file: odd spacing, CR LF, a duplicate key, NaN, escapes and
// raw non-ASCII text, a big integer, nested containers.
const std::string kHandEdited =
    "{ \"open_office\":{\"room_available\" :true,\r\n"
    "  \"desk_count\":1,\"folder_name\":\"Caf\xC3\xA9 \\u00e9\\t/x\",\n"
    "\t\"desk_count\" : 4 ,\n"
    " \"ratio\": 2.50, \"big\": 123456789012345678901234567890, \"nan\": NaN, "
    "\"neg\": -Infinity,\n"
    " \"emoji\": \"\\ud83d\\ude00\", \"lone\": \"\\udc00\", \"e\": 1E5, \"zero\": -0, "
    "\"list\": [ ], \"obj\": {},\n"
    " \"pod_counts\": {\"41\": \"8\", \"42\": 6, \"nested\": {\"a\": [1, 2.0, null, false]}}},\n"
    " \"empty\": {} }  \n";

const std::string kReference = R"({
    "open_office": {
        "room_available": true,
        "desk_count": 4,
        "folder_name": "Caf\u00e9 \u00e9\t/x",
        "ratio": 2.5,
        "big": 123456789012345678901234567890,
        "nan": NaN,
        "neg": -Infinity,
        "emoji": "\ud83d\ude00",
        "lone": "\udc00",
        "e": 100000.0,
        "zero": 0,
        "list": [],
        "obj": {},
        "pod_counts": {
            "41": "8",
            "42": 6,
            "nested": {
                "a": [
                    1,
                    2.0,
                    null,
                    false
                ]
            }
        }
    },
    "empty": {}
})";

TEST(ConfigFile, handEditedFileIsRewrittenInReferenceForm) {
    TempDir dir;
    const auto path = dir / "config.json";
    write_bytes(path, kHandEdited);

    ConfigRead read = read_config(path);
    // The document may only be dereferenced after a successful read, so the test stops here
    // otherwise.
    ASSERT_TRUE(read) << read.error();
    ASSERT_TRUE(write_config(path, *read).ok());
    EXPECT_EQ(read_bytes(path), kReference);

    // A file already in reference form comes back byte for byte.
    ConfigRead again = read_config(path);
    ASSERT_TRUE(again) << again.error();
    ASSERT_TRUE(write_config(path, *again).ok());
    EXPECT_EQ(read_bytes(path), kReference);
}

TEST(ConfigFile, defaultConfigurationLayout) {
    const std::string text = dump_json(default_configuration());
    const std::string head = R"({
    "cmcc_lite": {
        "room_available": false,
        "room_locator": "X.01.B.09",
        "desk_count": 1,
        "unique_desk_numbers": false,
        "folder_name": "CMCC Lite"
    },
    "cmcc": {
)";
    const std::string tail = "    \"vending_machine\": {\n"
                             "        \"room_available\": false,\n"
                             "        \"folder_name\": \"Vending Machine\"\n"
                             "    }\n"
                             "}";
    // This guards the offsets below: with a text shorter than the tail, the unsigned subtraction
    // would wrap round and substr would throw.
    ASSERT_GT(text.size(), head.size() + tail.size());
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(ConfigFile, defaultConfigurationSectionsInOrder) {
    const Json config = default_configuration();
    std::vector<std::string> keys;
    // The sections are visited in the order they were inserted. The expected list below is not
    // alphabetical, so a container that sorted its keys would fail.
    for (const auto& [key, section] : config.get_ref<const Json::object_t&>()) {
        keys.push_back(key);
        // Each section has to begin with room_available and end with folder_name, whatever lies
        // between.
        EXPECT_EQ(section.begin().key(), "room_available") << key;
        EXPECT_EQ(section["room_available"], false) << key;
        EXPECT_EQ(std::prev(section.end()).key(), "folder_name") << key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"cmcc_lite", "cmcc", "open_office", "guard_house",
                                              "chef_office", "copy_and_print_room", "foh_lobby",
                                              "helpdesk", "shipping_and_receiving", "it_storage",
                                              "scr_room", "vending_machine"}));
    const Json& office = config["open_office"];
    EXPECT_EQ(office["desks_start_locator"], "X.01.E.41");
    EXPECT_EQ(office["desks_end_locator"], "X.01.E.44");
    EXPECT_EQ(office["max_pod_desk_size"], 8);
    // The count includes room_available and folder_name.
    EXPECT_EQ(config["foh_lobby"].size(), 11u);
    EXPECT_EQ(config["foh_lobby"]["number_of_monitors"], 2);
}

// Only part of the message is compared, because some messages also contain the temporary folder's
// path.
struct ReadFailureCase {
    std::string name;
    ReadFailure failure;
    std::string error_part;
};

TEST(ConfigFile, readFailuresAreClassified) {
    TempDir dir;
    // The files cover three stages at which a read can end: the file cannot be reached, its bytes
    // are not UTF-8, or its text is not JSON.
    write_bytes(dir / "bom.json", "\xEF\xBB\xBF{}");
    write_bytes(dir / "empty.json", "");
    write_bytes(dir / "blank.json", " \n\t ");
    write_bytes(dir / "syntax.json", "{\"a\": 1,\r\n}");
    write_bytes(dir / "latin1.json", "{\"a\": \"caf\xE9\"}");
    write_bytes(dir / "surrogate.json", "{\"a\": \"\xED\xA0\x80\"}");
    write_bytes(dir / "truncated.json", "{\"a\": \"\xE2\x82");
    std::filesystem::create_directory(dir / "folder.json");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.json");
    write_bytes(dir / "file", "x");

    const std::vector<ReadFailureCase> cases = {
        {"bom.json", ReadFailure::NotJson, "Unexpected UTF-8 BOM"},
        {"empty.json", ReadFailure::NotJson, "Expecting value: line 1 column 1 (char 0)"},
        {"blank.json", ReadFailure::NotJson, "Expecting value: line 2 column 3 (char 4)"},
        // CR LF counts as one line break, as text-mode reading sees it.
        {"syntax.json", ReadFailure::NotJson,
         "Expecting property name enclosed in double quotes: line 2 column 1 (char 9)"},
        {"latin1.json", ReadFailure::Unreadable,
         "'utf-8' codec can't decode byte 0xe9 in position 10: invalid continuation byte"},
        {"surrogate.json", ReadFailure::Unreadable,
         "'utf-8' codec can't decode byte 0xed in position 7: invalid continuation byte"},
        {"truncated.json", ReadFailure::Unreadable,
         "'utf-8' codec can't decode bytes in position 7-8: unexpected end of data"},
        {"folder.json", ReadFailure::Unreadable, "[Errno 21] Is a directory: '"},
        {"missing.json", ReadFailure::Absent, "No such file or directory"},
        {"dangling.json", ReadFailure::Absent, "No such file or directory"},
        {"file/config.json", ReadFailure::Absent, "No such file or directory"},
    };
    for (const auto& c : cases) {
        const ConfigRead read = read_config(dir / c.name);
        EXPECT_FALSE(read) << c.name;
        EXPECT_EQ(read.failure(), c.failure) << c.name;
        EXPECT_NE(read.error().find(c.error_part), std::string::npos)
            << c.name << ": " << read.error();
    }
}

TEST(ConfigFile, unreadableWithoutPermission) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files without read permission";
    TempDir dir;
    const auto path = dir / "config.json";
    write_bytes(path, "{}");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    const ConfigRead read = read_config(path);
    EXPECT_EQ(read.failure(), ReadFailure::Unreadable);
    EXPECT_NE(read.error().find("[Errno 13] Permission denied"), std::string::npos) << read.error();
}

TEST(ConfigFile, readThroughLinkAndWriteThroughLink) {
    TempDir dir;
    const auto real = dir / "real.json";
    const auto link = dir / "config.json";
    write_bytes(real, "{\"a\": 1}");
    std::filesystem::create_symlink(real, link);
    // Both calls get the link's path, never that of the real file.
    ConfigRead read = read_config(link);
    ASSERT_TRUE(read) << read.error();
    (*read)["a"] = 2;
    ASSERT_TRUE(write_config(link, *read).ok());
    // A rename onto the link's own path would have replaced the link with a regular file, so the
    // write has to find the target first.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_bytes(real), "{\n    \"a\": 2\n}");
}

TEST(ConfigFile, writeKeepsPermissionBitsAndLeavesNoTemporary) {
    TempDir dir;
    const auto path = dir / "config.json";
    write_bytes(path, "{}");
    // Under the common umask 022 a new file would get 0644, so 0640 can only have been carried
    // over from the old file.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    ASSERT_TRUE(write_config(path, default_configuration()).ok());
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(read_bytes(path), dump_json(default_configuration()));
    // A temporary file left in the folder would be a second entry.
    const auto count = std::distance(std::filesystem::directory_iterator(dir.path()),
                                     std::filesystem::directory_iterator());
    EXPECT_EQ(count, 1);
}

TEST(ConfigFile, newFileGetsUsualPermissionBits) {
    TempDir dir;
    const auto path = dir / "config.json";
    // The umask applies to the whole process. It is fixed so that 0666 without 022 gives 0644, and
    // it is put back before the first assertion that could leave the test.
    const mode_t mask = ::umask(022);
    const Result<void> result = write_config(path, Json::object());
    ::umask(mask);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0644));
    EXPECT_EQ(read_bytes(path), "{}");
}

TEST(ConfigFile, failedWriteKeepsOldBytesAndRemovesTemporary) {
    TempDir dir;
    // The target is a non-empty folder: the final rename fails.
    const auto folder = dir / "config.json";
    std::filesystem::create_directory(folder);
    // The file inside keeps the folder from being replaced by a rename and shows afterwards that
    // nothing in it was touched.
    write_bytes(folder / "keep.txt", "old bytes");
    Result<void> result = write_config(folder, default_configuration());
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("Is a directory"), std::string::npos) << result.error();
    // The message has to name the path the caller asked for, not that of a temporary file.
    EXPECT_NE(result.error().find(folder.string()), std::string::npos) << result.error();
    EXPECT_EQ(read_bytes(folder / "keep.txt"), "old bytes");
    const auto count = std::distance(std::filesystem::directory_iterator(dir.path()),
                                     std::filesystem::directory_iterator());
    EXPECT_EQ(count, 1) << "temporary file left behind";

    // The parent of the target is a file: nothing can be created.
    write_bytes(dir / "plain", "plain bytes");
    // A write reports this obstacle in the system's words, whereas a read through a regular file
    // counts it as an absent file.
    result = write_config(dir / "plain" / "config.json", Json::object());
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("Not a directory"), std::string::npos) << result.error();
    EXPECT_EQ(read_bytes(dir / "plain"), "plain bytes");
}

// The user the permission cases act as: root reads and writes whatever the
// mode says, so as root they run in a child process as the unprivileged
// user and group 65534 (nobody); otherwise as the user running the tests.
constexpr uid_t kUnprivileged = 65534;

// Gives the identity under which the body of as_acting_user runs, so that files can be handed to
// it beforehand. It must be called in the parent, before any change of user.
uid_t acting_uid() {
    return ::geteuid() == 0 ? kUnprivileged : ::geteuid();
}
gid_t acting_gid() {
    return ::geteuid() == 0 ? kUnprivileged : ::getegid();
}

// Runs `body` as the acting user and returns what it returns: an empty text
// when all went as expected, else what did not.
std::string as_acting_user(const std::function<std::string()>& body) {
    if (::geteuid() != 0)
        return body();
    // A failed assertion in the child would only be recorded there, so the outcome travels back to
    // the parent as text through this pipe.
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    // The child leaves through _exit, which skips destructors and exit handlers. Otherwise it
    // could clean up the temporary folder that the parent is still using.
    if (child == 0) {
        ::close(fds[0]);
        // This text is sent if one of the three calls below fails, so a failed change of user is
        // never taken for a success.
        std::string result = "could not become the unprivileged user";
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. The supplementary groups are cleared too, since they could still grant access
        // that the case means to deny.
        if (::setgroups(0, nullptr) == 0 && ::setgid(kUnprivileged) == 0 &&
            ::setuid(kUnprivileged) == 0)
            result = body();
        (void)!::write(fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buf[256];
    // read returns 0 only when every write end is closed. The parent has closed its own copy
    // above, and the child's goes when it exits.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        result.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // Waiting for the child keeps it from staying behind as a zombie process.
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

// A folder owned by the acting user, with the given mode.
std::filesystem::path acting_users_folder(const TempDir& dir, const std::string& name) {
    const auto folder = dir / name;
    std::filesystem::create_directory(folder);
    // A temporary folder is usually private to its creator, so it is opened for passing through.
    // Without that the acting user could not reach the folder below it.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    // As an ordinary user this hands the folder to its present owner, which changes nothing.
    EXPECT_EQ(::chown(folder.c_str(), acting_uid(), acting_gid()), 0);
    return folder;
}

// Writing in place keeps the inode, while a rename brings in that of the new file. The struct is
// zeroed, so a failed stat gives 0.
ino_t inode(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// Returns an empty text on success, as as_acting_user expects of its body. It uses no assertions
// and can therefore run in the child.
std::string expect_saved(const std::filesystem::path& path) {
    if (const Result<void> result = write_config(path, Json::object()); !result)
        return "save failed: " + result.error();
    return read_bytes(path) == "{}" ? "" : "new bytes not written";
}

// A read-only config.json is refused with the usual error, never replaced by
// a writable copy; the folder stays as it was.
TEST(ConfigSave, readOnlyFileIsRefusedNotReplaced) {
    TempDir dir;
    const auto folder = acting_users_folder(dir, "site");
    const auto path = folder / "config.json";
    write_bytes(path, "{\"a\": 1}");
    ASSERT_EQ(::chown(path.c_str(), acting_uid(), acting_gid()), 0);
    // The acting user owns the folder and could replace the file by a rename, so the refusal has
    // to come from the file's own mode.
    std::filesystem::permissions(path, std::filesystem::perms(0444));
    const ino_t before = inode(path);

    const std::string failure = as_acting_user([&]() -> std::string {
        const Result<void> result = write_config(path, Json::object());
        if (result)
            return "the read-only file was saved";
        // The message is compared in full and has to name the target.
        const std::string expected = "[Errno 13] Permission denied: '" + path.string() + "'";
        return result.error() == expected ? "" : "error was: " + result.error();
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(read_bytes(path), "{\"a\": 1}");
    // Equal bytes alone would not exclude a copy put in the file's place.
    EXPECT_EQ(inode(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
}

// No temporary file can be made in a folder the user cannot write, yet the
// file itself is writable: it is written in place.
TEST(ConfigSave, writableFileInReadOnlyFolderIsWrittenInPlace) {
    TempDir dir;
    const auto folder = acting_users_folder(dir, "site");
    const auto path = folder / "config.json";
    // The old text has 16 bytes and the new one 2, so a write in place that did not shorten the
    // file would leave 14 old bytes behind.
    write_bytes(path, "{\"a\": 1, \"b\": 2}");
    ASSERT_EQ(::chown(path.c_str(), acting_uid(), acting_gid()), 0);
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    // The folder is closed to writing last, since an ordinary user could not create the file in it
    // afterwards.
    std::filesystem::permissions(folder, std::filesystem::perms(0555));
    const ino_t before = inode(path);

    EXPECT_EQ(as_acting_user([&] { return expect_saved(path); }), "");
    EXPECT_EQ(read_bytes(path), "{}") << "old bytes beyond the new end must go";
    EXPECT_EQ(inode(path), before);
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
}

// A link whose file does not exist yet: the file is created where the link
// points, and the link stays a link.
TEST(ConfigSave, danglingLinkGetsItsTargetWritten) {
    TempDir dir;
    std::filesystem::create_directory(dir / "shared");
    const auto link = dir / "config.json";
    // The target is relative and has to be resolved from the link's folder, not from the current
    // folder of the process.
    std::filesystem::create_symlink("shared/site.json", link);
    ASSERT_TRUE(write_config(link, Json::object()).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_bytes(dir / "shared" / "site.json"), "{}");
}

// Saved by root (an administrator's cron job or sudo), the file keeps the
// owner and group it had, not root's.
TEST(ConfigSave, replacedFileKeepsOwnerGroupAndMode) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another owner to set this up";
    TempDir dir;
    const auto path = dir / "config.json";
    write_bytes(path, "{\"a\": 1}");
    // The numbers need no matching accounts; they only have to differ from root's so that a lost
    // owner or group shows.
    ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
    std::filesystem::permissions(path, std::filesystem::perms(0660));
    // The save is called directly here, because it has to run as root itself.
    ASSERT_EQ(expect_saved(path), "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    // The mask removes the file type bits and keeps the permissions together with the set-id and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// Another user's file that the acting user may write through its group: a
// replacement could not keep the owner, so the file is written in place.
TEST(ConfigSave, othersFileWritableByGroupIsWrittenInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another owner to set this up";
    TempDir dir;
    const auto folder = acting_users_folder(dir, "site");
    const auto path = folder / "config.json";
    write_bytes(path, "{\"a\": 1}");
    // The owner is a stranger, and only the group matches the acting user, so the group bit of
    // 0664 is what permits the write.
    ASSERT_EQ(::chown(path.c_str(), 1234, acting_gid()), 0);
    std::filesystem::permissions(path, std::filesystem::perms(0664));
    const ino_t before = inode(path);

    EXPECT_EQ(as_acting_user([&] { return expect_saved(path); }), "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The folder belongs to the acting user, so a replacement would have been possible, but the
    // new file would have belonged to that user. The unchanged inode and owner show that it was
    // not done.
    EXPECT_EQ(st.st_ino, before);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

} // namespace
} // namespace plotwell
