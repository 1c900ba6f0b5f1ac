#pragma once
// File-system steps of the site script, with the operating system's own
// descriptions of what went wrong.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <sys/types.h>

#include "base/failure.h"
#include "base/result.h"

namespace plotwell {

// A path that the file system cannot take: it holds a NUL character, or the
// file system refuses a name in it (too long, or not a name it can store).
struct InvalidPath : ScriptFailure {
    using ScriptFailure::ScriptFailure;
};

// "{description}: '{path}'", e.g. "File exists: '/site/Open Office'".
std::string path_error_text(std::string_view description, const std::filesystem::path& path);

// path_error_text with the operating system's description of the error number.
std::string os_error_text(int error_number, const std::filesystem::path& path);

// An open file descriptor, closed when its owner goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Hands the descriptor over; this owner holds none afterwards.
    int release();
    // Closes now: 0, or the error number of a failed close (the descriptor
    // is gone either way).
    int close();

private:
    int fd_ = -1;
};

// Writes all of `data` to the descriptor: 0, or the error number.
int write_all(int fd, std::string_view data);

// Reads the descriptor to its end in pieces of up to `buffer.size()` bytes
// and hands each to `use`, which returns 0 to go on or an error number to
// stop with. 0, or the error number.
int read_chunks(int fd, std::span<char> buffer, const std::function<int(std::string_view)>& use);

// Creates the folder and any missing parents; an existing folder (or a link
// to one) is no error. Throws InvalidPath for a name the file system refuses
// (ENAMETOOLONG, EILSEQ, EINVAL), else ScriptFailure.
void make_folder(const std::filesystem::path& path);

// True when there is a directory entry at the path (a dangling link counts).
bool entry_exists(const std::filesystem::path& path);

// True when the path leads to something that exists (links followed).
bool target_exists(const std::filesystem::path& path);

// True when the path leads to an existing folder (links followed).
bool is_folder(const std::filesystem::path& path);

// Renames `from` to `to`, replacing what is there; the error description
// names `from`.
Result<void> rename_entry(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to` only while nothing is at `to`, in one step that no
// other process can come between (RENAME_NOREPLACE; on a file system without
// it, a hard link and an unlink). 0 on success, else the error number:
// EEXIST when `to` is taken.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Opens a file for reading without blocking on a FIFO or a device, and
// checks that it is a regular file. The descriptor (blocking reads,
// close-on-exec), or why not, without the path: the operating system's
// description ("Is a directory" for a folder), or "Not a regular file" for
// any other kind of file.
Result<FileDescriptor> open_regular_file(const std::filesystem::path& path);

// One entry of a folder and its kind; a link is a Link whatever it leads to.
struct FolderEntry {
    enum class Kind { Folder, File, Link, Other };
    std::string name;
    Kind kind;
};

// The entries directly in a folder ("." and ".." left out) in the order the
// file system gives them, or the error description, which names the folder.
Result<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder);

// The same for a folder stream the caller has opened; the stream is closed.
// `folder` names it in the error description.
Result<std::vector<FolderEntry>> list_open_folder(DIR* dir, const std::filesystem::path& folder);

// An exclusive flock on a folder, held from acquire until destruction (the
// kernel releases it when the process dies).
class FolderLock {
public:
    enum class State { Locked, Busy, Failed };

    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock without waiting: Locked, Busy when another open file
    // holds it, or Failed with error() set.
    State acquire(const std::filesystem::path& folder);
    const std::string& error() const { return error_; }

private:
    FileDescriptor folder_;
    std::string error_;
};

// Writes the whole text to the file, creating it or emptying it first.
Result<void> write_whole_file(const std::filesystem::path& path, std::string_view text);

} // namespace plotwell
