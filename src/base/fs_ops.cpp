#include "base/fs_ops.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plotwell {

namespace fs = std::filesystem;

std::string path_error_text(std::string_view description, const fs::path& path) {
    return std::string(description) + ": '" + path.string() + "'";
}

std::string os_error_text(int error_number, const fs::path& path) {
    return path_error_text(std::strerror(error_number), path);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

int FileDescriptor::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int FileDescriptor::close() {
    if (fd_ < 0)
        return 0;
    return ::close(release()) == 0 ? 0 : errno;
}

int write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int read_chunks(int fd, std::span<char> buffer, const std::function<int(std::string_view)>& use) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (const int error = use({buffer.data(), static_cast<std::size_t>(n)}))
            return error;
    }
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

Result<void> rename_entry(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0)
        return {};
    return Error{os_error_text(errno, from)};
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

Result<FileDescriptor> open_regular_file(const fs::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.is_open())
        return Error{std::strerror(errno)};
    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        return Error{std::strerror(errno)};
    if (S_ISDIR(st.st_mode))
        return Error{std::strerror(EISDIR)};
    if (!S_ISREG(st.st_mode))
        return Error{"Not a regular file"};
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Error{std::strerror(errno)};
    return file;
}

TemporaryFile::TemporaryFile(const fs::path& folder, const std::function<std::string()>& next_name,
                             mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = folder / next_name();
        file_ = FileDescriptor(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        created_ = file_.is_open();
        error_ = created_ ? 0 : errno;
        if (error_ != EEXIST)
            return;
    }
}

TemporaryFile::~TemporaryFile() {
    discard();
}

int TemporaryFile::replace(const fs::path& target) {
    int error = ::fsync(file_.get()) == 0 ? 0 : errno;
    if (const int closed = file_.close(); error == 0)
        error = closed;
    if (error == 0 && ::rename(path_.c_str(), target.c_str()) != 0)
        error = errno;
    if (error == 0)
        created_ = false; // the file lives on under its new name
    return error;
}

int TemporaryFile::rename_to_free(const fs::path& target) {
    const int error = rename_no_replace(path_, target);
    if (error == 0)
        created_ = false;
    return error;
}

void TemporaryFile::discard() {
    file_.close();
    if (created_)
        ::unlink(path_.c_str());
    created_ = false;
}

namespace {

FolderEntry::Kind entry_kind(int dir_fd, const dirent& entry) {
    unsigned char type = entry.d_type;
    struct stat st;
    if (type == DT_UNKNOWN && ::fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISLNK(st.st_mode)   ? FolderEntry::Kind::Link
               : S_ISDIR(st.st_mode) ? FolderEntry::Kind::Folder
               : S_ISREG(st.st_mode) ? FolderEntry::Kind::File
                                     : FolderEntry::Kind::Other;
    switch (type) {
    case DT_DIR:
        return FolderEntry::Kind::Folder;
    case DT_REG:
        return FolderEntry::Kind::File;
    case DT_LNK:
        return FolderEntry::Kind::Link;
    default:
        return FolderEntry::Kind::Other;
    }
}

} // namespace

Result<std::vector<FolderEntry>> list_folder(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return Error{os_error_text(errno, folder)};
    std::vector<FolderEntry> entries;
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back({std::string(name), entry_kind(::dirfd(dir), *entry)});
    }
    ::closedir(dir);
    if (error != 0)
        return Error{os_error_text(error, folder)};
    return entries;
}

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

Result<void> replace_whole_file(const fs::path& path, std::string_view text) {
    const auto in_place = [&] { return write_whole_file(path, text); };
    struct stat old;
    const bool exists = ::lstat(path.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return in_place();
    const std::string name =
        "." + path.filename().string() + "." + std::to_string(::getpid()) + ".tmp";
    ::unlink((path.parent_path() / name).c_str()); // a leftover of this process id
    TemporaryFile temporary(path.parent_path(), [&name] { return name; });
    if (!temporary.is_open()) {
        const int error = temporary.error_number();
        if (error == EACCES || error == EPERM)
            return in_place();
        return Error{os_error_text(error, path)};
    }
    int error = temporary.write(text);
    if (error == 0 && exists && ::fchmod(temporary.fd(), old.st_mode & 07777) != 0)
        error = errno;
    if (error == 0)
        error = temporary.replace(path);
    if (error != 0)
        return Error{os_error_text(error, path)};
    return {};
}

FolderLock::State FolderLock::acquire(const fs::path& folder) {
    if (!folder_.is_open()) {
        folder_ = FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder_.is_open()) {
            error_ = os_error_text(errno, folder);
            return State::Failed;
        }
    }
    for (;;) {
        if (::flock(folder_.get(), LOCK_EX | LOCK_NB) == 0)
            return State::Locked;
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return State::Busy;
        error_ = os_error_text(errno, folder);
        return State::Failed;
    }
}

Result<void> write_whole_file(const fs::path& path, std::string_view text) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.is_open())
        return Error{os_error_text(errno, path)};
    if (const int error = write_all(file.get(), text))
        return Error{os_error_text(error, path)};
    if (const int error = file.close())
        return Error{os_error_text(error, path)};
    return {};
}

} // namespace plotwell
