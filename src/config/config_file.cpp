// Reading config.json from disk and replacing it atomically.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs_ops.h"
#include "base/utf8.h"
#include "config/json_document.h"

namespace plotwell {

namespace {

// "[Errno 13] Permission denied: '/site/config.json'"
std::string os_error(int err, const std::filesystem::path& path) {
    return "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path.string() +
           "'";
}

ConfigRead failed(ReadFailure failure, std::string error) {
    return ConfigRead(failure, std::move(error));
}

// Reads the whole file into `out`; returns 0 or the errno of the failure.
int read_all(int fd, std::string& out) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    return read_chunks(fd, buffer, [&out](std::string_view piece) {
        out.append(piece);
        return 0;
    });
}

// Text-mode reading turns CR LF and lone CR into LF; error positions are
// counted in that text, so do the same (it changes nothing else: a raw line
// break is never part of a valid string).
std::string normalise_newlines(std::string text) {
    if (text.find('\r') == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The file a write goes to: the end of a chain of links, followed by hand so
// that a dangling link leads to the file it names (which the write then
// creates) instead of being replaced by a plain file.
std::filesystem::path write_target(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec)))
            return current;
        std::filesystem::path next = std::filesystem::read_symlink(current, ec);
        if (ec)
            return current;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current;
}

// Writes the text over the file itself (created when missing). Room for the
// whole text is taken first where the file system can, so a full disk leaves
// the old bytes whole; the file keeps its owner, group and mode.
Result<void> write_in_place(const std::filesystem::path& target, std::string_view text,
                            const std::filesystem::path& shown) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return Error{os_error(errno, shown)};
    FileDescriptor file(fd);
    if (!text.empty() && ::fallocate(fd, 0, 0, static_cast<off_t>(text.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return Error{os_error(errno, shown)};
    if (const int err = write_all(fd, text))
        return Error{os_error(err, shown)};
    if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0 || ::fsync(fd) != 0)
        return Error{os_error(errno, shown)};
    if (const int err = file.close())
        return Error{os_error(err, shown)};
    return {};
}

// Names for a temporary file next to `name`: ".{name}.{pid}.{n}.{clock}.tmp",
// n counting up with each name given.
std::function<std::string()> temporary_names(const std::string& name) {
    static std::atomic<unsigned> counter{0};
    const auto clock =
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    return [name, clock] {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.%08x", static_cast<long>(::getpid()),
                      counter.fetch_add(1), clock);
        return "." + name + suffix + ".tmp";
    };
}

} // namespace

ConfigRead read_config(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return failed(ReadFailure::Absent, os_error(ENOENT, path));
        return failed(ReadFailure::Unreadable, os_error(err, path));
    }
    FileDescriptor file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failed(ReadFailure::Unreadable, os_error(errno, path));
    if (S_ISDIR(st.st_mode))
        return failed(ReadFailure::Unreadable, os_error(EISDIR, path));
    if (!S_ISREG(st.st_mode))
        return failed(ReadFailure::Unreadable, "Not a regular file: '" + path.string() + "'");
    std::string bytes;
    try {
        if (const int err = read_all(fd, bytes))
            return failed(ReadFailure::Unreadable, os_error(err, path));
    } catch (const std::bad_alloc&) {
        return failed(ReadFailure::Unreadable, os_error(ENOMEM, path));
    }
    file.close();
    if (auto bad = utf8::validation_error(bytes))
        return failed(ReadFailure::Unreadable, *bad);
    const std::string text = normalise_newlines(std::move(bytes));
    std::string error;
    std::optional<Json> doc = parse_json(text, &error);
    if (!doc)
        return failed(ReadFailure::NotJson, error);
    return ConfigRead(std::move(*doc));
}

Result<void> write_config(const std::filesystem::path& path, const Json& doc) {
    std::string text;
    try {
        text = dump_json(doc);
    } catch (const std::exception& e) {
        return Error{e.what()};
    }
    const std::filesystem::path target = write_target(path);
    struct stat st {};
    bool exists = true;
    if (::stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return Error{os_error(errno, path)};
        exists = false;
    }
    if (exists && S_ISDIR(st.st_mode))
        return Error{os_error(EISDIR, path)};
    // A file the user could not write in place is never replaced either.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return Error{os_error(errno, path)};

    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // A new temporary file has the mode bits of a newly created file (0666
    // less the umask).
    TemporaryFile temp(folder, temporary_names(target.filename().string()));
    if (!temp.is_open())
        return write_in_place(target, text, path);

    // The replacement keeps the file's owner, group and mode; where the owner
    // or group cannot be given to it (another user's file, writable through
    // its group), the file is written in place instead. Owner first: a change
    // of owner clears set-id bits. A new file gets the usual bits.
    if (exists) {
        if (::fchown(temp.fd(), st.st_uid, st.st_gid) != 0) {
            temp.discard();
            return write_in_place(target, text, path);
        }
        (void)::fchmod(temp.fd(), st.st_mode & 07777);
    }
    if (int err = temp.write(text); err != 0 || (err = temp.replace(target)) != 0)
        return Error{os_error(err, path)};

    // Make the rename itself durable.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

} // namespace plotwell
