#include "base/fs_ops.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plotwell {

namespace fs = std::filesystem;

std::string os_error_text(int error_number, const fs::path& path) {
    return std::string(std::strerror(error_number)) + ": '" + path.string() + "'";
}

void make_folder(const fs::path& path) {
    const std::string& text = path.native();
    if (text.find('\0') != std::string::npos)
        throw InvalidPath("embedded null byte in path");
    if (::mkdir(text.c_str(), 0777) == 0)
        return;
    const int err = errno;
    if (err == EEXIST) {
        if (is_folder(path))
            return;
        throw ScriptFailure(os_error_text(EEXIST, path));
    }
    if (err != ENOENT)
        throw ScriptFailure(os_error_text(err, path));
    // A parent is missing: create the whole chain.
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
        if (ec == std::errc::file_exists && is_folder(path))
            return;
        throw ScriptFailure(ec.message() + ": '" + path.string() + "'");
    }
}

bool entry_exists(const fs::path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool target_exists(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool is_folder(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> rename_entry(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0)
        return std::nullopt;
    return os_error_text(errno, from);
}

int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return err;
    // No RENAME_NOREPLACE here: link() never replaces either.
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return err;
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    if (::unlink(from.c_str()) != 0) {
        const int unlink_error = errno;
        ::unlink(to.c_str());
        return unlink_error;
    }
    return 0;
}

int open_regular_file(const fs::path& path, int& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        error = 0;
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
            return fd;
        error = errno;
    }
    ::close(fd);
    return -1;
}

std::string open_error_text(int error, const fs::path& path) {
    if (error == 0)
        return "Not a regular file: '" + path.string() + "'";
    return os_error_text(error, path);
}

namespace {

std::optional<std::string> write_all(int fd, std::string_view text, const fs::path& path) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return os_error_text(errno, path);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

} // namespace

bool is_replace_temporary(std::string_view entry, std::string_view name) {
    const std::size_t fixed = name.size() + 6; // "." name "." ... ".tmp"
    if (entry.size() <= fixed || entry[0] != '.' || !entry.ends_with(".tmp"))
        return false;
    entry.remove_prefix(1);
    if (!entry.starts_with(name) || entry[name.size()] != '.')
        return false;
    entry.remove_prefix(name.size() + 1);
    entry.remove_suffix(4);
    return entry.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::string> replace_whole_file(const fs::path& path, std::string_view text) {
    struct stat old;
    const bool exists = ::lstat(path.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return write_whole_file(path, text);
    const fs::path temporary =
        path.parent_path() /
        ("." + path.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
    ::unlink(temporary.c_str()); // a leftover of this process id
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            return write_whole_file(path, text);
        return os_error_text(errno, path);
    }
    std::optional<std::string> error = write_all(fd, text, path);
    if (!error && exists && ::fchmod(fd, old.st_mode & 07777) != 0)
        error = os_error_text(errno, path);
    if (!error && ::fsync(fd) != 0)
        error = os_error_text(errno, path);
    if (::close(fd) != 0 && !error)
        error = os_error_text(errno, path);
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = os_error_text(errno, path);
    if (error)
        ::unlink(temporary.c_str());
    return error;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

FolderLock::State FolderLock::acquire(const fs::path& folder) {
    if (fd_ < 0) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = os_error_text(errno, folder);
            return State::Failed;
        }
    }
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return State::Locked;
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return State::Busy;
        error_ = os_error_text(errno, folder);
        return State::Failed;
    }
}

std::optional<std::string> write_whole_file(const fs::path& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return os_error_text(errno, path);
    if (auto error = write_all(fd, text, path)) {
        ::close(fd);
        return error;
    }
    if (::close(fd) != 0)
        return os_error_text(errno, path);
    return std::nullopt;
}

} // namespace plotwell
