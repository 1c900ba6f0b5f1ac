#pragma once
// The one way a whole file is replaced: its new content goes to a temporary
// file in the same folder, is flushed to disk and renamed into place, and the
// folder is flushed, so a kill or a full disk leaves the old file whole. Every
// temporary file has one kind of name, so that what a killed writer left can
// be found and removed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "base/fs_ops.h"
#include "base/result.h"

namespace plotwell {

// Who wrote a temporary file: the process id and the process's start time
// (clock ticks after boot, field 22 of /proc/PID/stat), which tells the
// writer apart from a later process that was given the same id. Names made
// by older versions carry the id alone.
struct TemporaryWriter {
    pid_t pid = 0;
    std::optional<unsigned long long> start_ticks{};

    bool operator==(const TemporaryWriter&) const = default;
};

// This process as a writer (its start time left out only where /proc cannot
// be read).
TemporaryWriter this_writer();

// The start time of a living process in clock ticks after boot, from
// /proc/PID/stat; nothing when there is no such process or it cannot be read.
std::optional<unsigned long long> process_start_ticks(pid_t pid);

// The name of a temporary file made beside `name`:
// ".{name}.plotwell-tmp-{pid}-{start ticks}-{n}" (".{name}.plotwell-tmp-{pid}-{n}"
// for a writer without start time), the name cut short (at a character's
// start) where the whole would pass 255 bytes.
std::string temporary_name(std::string_view name, const TemporaryWriter& writer, unsigned long n);

// The writer in a temporary file's name, or nothing when the entry's name
// is not one that temporary_name makes (or older versions made).
std::optional<TemporaryWriter> temporary_writer(std::string_view entry);

// True while a process with this id lives on this machine.
bool process_alive(pid_t pid);

// True when the writer of a temporary file last changed at `changed` (seconds
// since the epoch) is gone: no process has its id, or the one that has it
// started at another time. For a name of an older version, which holds no
// start time, when the process with the id started after the file was last
// changed, so it cannot have written it. A writer whose start cannot be read
// counts as living while its id does.
bool temporary_writer_gone(const TemporaryWriter& writer, std::int64_t changed);

// True when `entry` in `folder` is a temporary file (by its name) whose
// writer is gone.
bool left_by_gone_writer(const std::filesystem::path& folder, std::string_view entry);

// Removes the temporary files (regular files with a temporary_name) directly
// in `folder` whose writing process is gone: what killed writes left.
void remove_dead_temporaries(const std::filesystem::path& folder);

// A new file under a temporary_name of this process beside `name` in
// `folder`, open for writing, removed again when dropped unless it was
// renamed into place. It is never made over an existing entry or through a
// link.
class TemporaryFile {
public:
    TemporaryFile(const std::filesystem::path& folder, std::string_view name, mode_t mode = 0666);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool is_open() const { return file_.is_open(); }
    // Why the file could not be made; 0 when it was.
    int error_number() const { return error_; }
    int fd() const { return file_.get(); }
    // The file's path; when none was made, the last name tried.
    const std::filesystem::path& path() const { return path_; }

    // Writes all of `data`: 0, or the error number.
    int write(std::string_view data) { return write_all(file_.get(), data); }
    // Closes the file: 0, or the error number.
    int close() { return file_.close(); }
    // Flushes the content to disk, closes the file, renames it onto `target`
    // (replacing what is there; a link there is replaced, never followed) and
    // flushes the folder: 0, or the error number.
    int replace(const std::filesystem::path& target);
    // Flushes the content, moves the file to `target` only while nothing is
    // there (as rename_no_replace) and flushes the folder: 0, or the error
    // number (EEXIST when taken).
    int rename_to_free(const std::filesystem::path& target);
    // Closes and removes the file now.
    void discard();

private:
    int flush_and_close();
    void flush_folder();

    FileDescriptor folder_;
    FileDescriptor file_;
    std::filesystem::path path_;
    std::string name_;
    int error_ = 0;
    bool created_ = false;
};

// How replace_file treats the file it replaces.
struct ReplaceRules {
    // false: a link at the name is replaced by the new file, its target never
    // opened (the outputs of a run). true: the link is followed to the file it
    // leads to (which is created when missing) and that file is replaced; the
    // link stays (a config.json that an administrator links elsewhere).
    bool through_links = false;
    // true: the file keeps its owner and group as well as its mode; a file the
    // user may not write is refused, and one whose owner or group the new file
    // cannot get is written in place instead. (The mode is always kept.)
    bool keep_owner = false;
};

// Why a file could not be replaced.
struct ReplaceFailure {
    // The operating system's error number; 0 when the entry at the name is a
    // FIFO, a socket or a device, which is never written.
    int error_number = 0;
    // "Permission denied", or "Not a regular file".
    std::string description() const;
};

// Hands the content to the sink in pieces.
using ContentWriter = std::function<void(const std::function<void(std::string_view)>&)>;

// Replaces the whole file at `path` with what `produce` gives: nothing when it
// was replaced, else why not (the old file is then left as it was, and no
// temporary file stays). A FIFO, socket or device at the name is refused
// before anything is opened, and so is a folder (EISDIR). Where no temporary
// file can be made in the folder (no write permission), an existing regular
// file is written in place: opened without following a link and without
// blocking, and checked to be a regular file.
std::optional<ReplaceFailure> replace_file_content(const std::filesystem::path& path,
                                                   const ContentWriter& produce,
                                                   const ReplaceRules& rules = {});

// replace_file_content with the error as "{description}: '{path}'".
Result<void> replace_file(const std::filesystem::path& path, const ContentWriter& produce,
                          const ReplaceRules& rules = {});
Result<void> replace_file(const std::filesystem::path& path, std::string_view text,
                          const ReplaceRules& rules = {});

} // namespace plotwell
