/*
 * Wraps POSIX file calls so that the caller learns exactly why one failed. The low-level helpers
 * return 0 or an errno value, the Result functions turn that number into text, and make_folder
 * throws instead. FileDescriptor owns what the functions here open, so an early return closes it.
 * errno is read or saved before another call can overwrite it.
 */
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
    // Without this test a self-move would close the descriptor and then take over -1.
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
    // release() clears the field before the system call, so even after a failed close the
    // destructor does not try the same number again, which by then could belong to another open
    // file.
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
        // write may take only part of the data: if 4 of 10 bytes go out, the next round starts at
        // the fifth.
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
        // The view points into `buffer`, which the next read overwrites, so `use` must copy what
        // it wants to keep.
        if (const int error = use({buffer.data(), static_cast<std::size_t>(n)}))
            return error;
    }
}

namespace {

// The error numbers by which a file system refuses a name itself.
bool name_refused(int error_number) {
    return error_number == ENAMETOOLONG || error_number == EILSEQ || error_number == EINVAL;
}

} // namespace

void make_folder(const fs::path& path) {
    const std::string& text = path.native();
    // c_str() ends at the first NUL for mkdir, so "a\0b" would otherwise create a folder called
    // "a".
    if (text.find('\0') != std::string::npos)
        throw InvalidPath("embedded null byte in path");
    if (::mkdir(text.c_str(), 0777) == 0)
        return;
    const int err = errno;
    if (err == EEXIST) {
        // EEXIST is reported for an entry of any kind, so only a folder or a link leading to one
        // passes; a regular file or a dangling link throws.
        if (is_folder(path))
            return;
        throw ScriptFailure(os_error_text(EEXIST, path));
    }
    if (name_refused(err))
        throw InvalidPath(os_error_text(err, path));
    if (err != ENOENT)
        throw ScriptFailure(os_error_text(err, path));
    // A parent is missing: create the whole chain.
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
        // An error that says the entry exists is harmless if a folder is there now, for instance
        // one another process made meanwhile.
        if (ec == std::errc::file_exists && is_folder(path))
            return;
        // The value is an errno number only in these two categories, so name_refused may be asked
        // only for them.
        if ((ec.category() == std::generic_category() || ec.category() == std::system_category()) &&
            name_refused(ec.value()))
            throw InvalidPath(ec.message() + ": '" + path.string() + "'");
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
    // Only these three errors lead to the fallback; others, such as EEXIST for a taken name, are
    // the final answer.
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return err;
    // No RENAME_NOREPLACE here: link() never replaces either.
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0)
        return errno;
    // Hard links are made here for regular files only, so for other kinds the error of renameat2
    // stands.
    if (!S_ISREG(st.st_mode))
        return err;
    // link fails with EEXIST when `to` is taken, which keeps the no-replace rule. Until the unlink
    // below, the file has both names.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    // If the old name cannot be removed, the new one is taken back, so that a failed move does not
    // leave two names. The first error is kept because the second unlink may change errno.
    if (::unlink(from.c_str()) != 0) {
        const int unlink_error = errno;
        ::unlink(to.c_str());
        return unlink_error;
    }
    return 0;
}

Result<FileDescriptor> open_regular_file(const fs::path& path) {
    // O_NONBLOCK makes the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.is_open())
        return Error{std::strerror(errno)};
    struct stat st;
    // Checks the open descriptor and not the path, so the file tested is the one that will be read
    // even if the name is replaced meanwhile.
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

namespace {

FolderEntry::Kind entry_kind(int dir_fd, const dirent& entry) {
    unsigned char type = entry.d_type;
    struct stat st;
    // Some file systems leave d_type unknown, and then the entry itself is examined without
    // following links. If that fails too, the switch below gives Other.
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
    return list_open_folder(dir, folder);
}

Result<std::vector<FolderEntry>> list_open_folder(DIR* dir, const fs::path& folder) {
    std::vector<FolderEntry> entries;
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is reset in each round because the work on the previous entry may have set it.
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

FolderLock::State FolderLock::acquire(const fs::path& folder) {
    // After Busy the folder stays open, so a repeated call tries the same descriptor again and
    // does not look at `folder` except for error texts.
    if (!folder_.is_open()) {
        folder_ = FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder_.is_open()) {
            error_ = os_error_text(errno, folder);
            return State::Failed;
        }
    }
    for (;;) {
        // flock belongs to the open file description, so a second FolderLock on this folder gets
        // Busy even within the same process.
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
    // Closed explicitly because a write error may be reported only here, and the destructor would
    // drop it.
    if (const int error = file.close())
        return Error{os_error_text(error, path)};
    return {};
}

} // namespace plotwell
