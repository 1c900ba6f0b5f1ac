#pragma once
// File-system steps of the site script, with the operating system's own
// descriptions of what went wrong.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"

namespace plotwell {

// A path that the file system cannot take at all (it holds a NUL character).
struct InvalidPath : ScriptFailure {
    using ScriptFailure::ScriptFailure;
};

// "{description}: '{path}'", e.g. "File exists: '/site/Open Office'".
std::string os_error_text(int error_number, const std::filesystem::path& path);

// Creates the folder and any missing parents; an existing folder (or a link
// to one) is no error. Throws InvalidPath or ScriptFailure.
void make_folder(const std::filesystem::path& path);

// True when there is a directory entry at the path (a dangling link counts).
bool entry_exists(const std::filesystem::path& path);

// True when the path leads to something that exists (links followed).
bool target_exists(const std::filesystem::path& path);

// True when the path leads to an existing folder (links followed).
bool is_folder(const std::filesystem::path& path);

// Renames `from` to `to`; nullopt on success, else the error description.
std::optional<std::string> rename_entry(const std::filesystem::path& from,
                                        const std::filesystem::path& to);

// Renames `from` to `to` only while nothing is at `to`, in one step that no
// other process can come between (RENAME_NOREPLACE; on a file system without
// it, a hard link and an unlink). 0 on success, else the error number:
// EEXIST when `to` is taken.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Opens a file for reading without blocking on a FIFO or a device, and
// checks that it is a regular file. Returns the descriptor (blocking reads,
// close-on-exec), or -1 with `error` set: the operating system's error
// number, EISDIR for a folder, or 0 for any other kind of file.
int open_regular_file(const std::filesystem::path& path, int& error);

// The description of open_regular_file's error, "{description}: '{path}'".
std::string open_error_text(int error, const std::filesystem::path& path);

// Replaces the file's content as one step: the text is written to a new
// temporary file in the same folder (".{name}.{pid}.tmp"), flushed to disk
// and renamed over the file, so a full disk or a kill leaves the old file
// whole. The old file's permission bits are kept. A link, or a folder where
// no temporary file can be made, is written in place as write_whole_file
// does. nullopt on success, else the error description.
std::optional<std::string> replace_whole_file(const std::filesystem::path& path,
                                              std::string_view text);

// True when the temporary-file name is one that replace_whole_file makes for
// a file named `name`.
bool is_replace_temporary(std::string_view entry, std::string_view name);

// An exclusive flock on a folder, held from acquire until destruction (the
// kernel releases it when the process dies).
class FolderLock {
public:
    enum class State { Locked, Busy, Failed };

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock without waiting: Locked, Busy when another open file
    // holds it, or Failed with error() set.
    State acquire(const std::filesystem::path& folder);
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// Writes the whole text to the file, creating it or emptying it first.
// nullopt on success, else the error description.
std::optional<std::string> write_whole_file(const std::filesystem::path& path,
                                            std::string_view text);

} // namespace plotwell
