/*
 * Reaches folders and photos through open descriptors, so that a path swapped during a run cannot
 * redirect a later step. open_site makes the first SiteDir, and folder() derives further ones that
 * own their own descriptors. Both folder() and regular_file() open through open_beneath, which
 * uses openat2 or, once the kernel has refused that call, a walk in single steps. The two stored
 * paths never open anything after open_site; they serve error messages and comparisons by text.
 */
#include "base/site_dir.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// False once the kernel said it has no openat2.
std::atomic<bool> kernel_has_openat2{true};

// The relative path's parts; nullopt when one of them would leave the folder.
std::optional<std::vector<std::string>> parts_of(const fs::path& relative) {
    if (relative.is_absolute())
        return std::nullopt;
    std::vector<std::string> parts;
    for (const fs::path& part : relative) {
        const std::string text = part.string();
        // A trailing separator shows up as an empty last part, so "a/./b/" yields {a, b}.
        if (text.empty() || text == ".")
            continue;
        // Any ".." is refused, even in "a/../b", which would stay inside: the check goes by the
        // text alone.
        if (text == "..")
            return std::nullopt;
        parts.push_back(text);
    }
    return parts;
}

int open_step_by_step(int dir_fd, const std::vector<std::string>& parts, int flags) {
    // An empty list, from "" or ".", means the folder itself.
    if (parts.empty())
        return ::openat(dir_fd, ".", flags);
    // `current` only borrows: first the caller's descriptor, which must stay open, then the one
    // owned by `held`. The last part is opened after the loop with the caller's flags, which
    // open_beneath has given O_NOFOLLOW.
    int current = dir_fd;
    FileDescriptor held;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // O_PATH asks for no read permission on the folders along the way, only the right to pass
        // through them.
        const int next =
            ::openat(current, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // A link where a folder should be: as openat2 says it.
            if (errno == ENOTDIR) {
                struct stat st;
                if (::fstatat(current, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(st.st_mode))
                    errno = ELOOP;
            }
            return -1;
        }
        held = FileDescriptor(next);
        current = next;
    }
    return ::openat(current, parts.back().c_str(), flags);
}

// `path` relative to `folder` when it lies beneath it (both normalised).
std::optional<fs::path> beneath(const fs::path& folder, const fs::path& path) {
    if (folder.empty())
        return std::nullopt;
    // Whole components are compared, so "/a/bc" is not beneath "/a/b", while "/a/b/c/d" gives
    // "c/d". Equal paths give an empty path, not nullopt; callers that need a real entry must test
    // for that.
    auto part = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++part) {
        if (f->empty())
            continue; // a trailing separator
        if (part == path.end() || *part != *f)
            return std::nullopt;
    }
    fs::path rest;
    for (; part != path.end(); ++part)
        rest /= *part;
    return rest;
}

fs::path clean(const fs::path& path) {
    fs::path p = path.lexically_normal();
    // "/a/b/" loses its separator, but "/" has no relative part and stays as it is.
    if (!p.has_filename() && p.has_relative_path())
        p = p.parent_path();
    return p;
}

} // namespace

int open_beneath(int dir_fd, const fs::path& relative, int flags) {
    flags |= O_CLOEXEC | O_NOFOLLOW;
    const std::optional<std::vector<std::string>> parts = parts_of(relative);
    if (!parts) {
        // openat2 reports an attempt to leave the folder with this same number, so callers see one
        // error whichever way is used.
        errno = EXDEV;
        return -1;
    }
    if (kernel_has_openat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<unsigned long long>(flags);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        // openat2 fails on an empty path, so the folder itself is asked for as ".".
        const char* text = relative.empty() ? "." : relative.c_str();
        for (;;) {
            const long fd = ::syscall(SYS_openat2, dir_fd, text, &how, sizeof how);
            if (fd >= 0)
                return static_cast<int>(fd);
            // EAGAIN can come from a rename or mount change elsewhere during the lookup; nothing
            // was opened, so the call is simply repeated.
            if (errno == EINTR || errno == EAGAIN)
                continue;
            if (errno != ENOSYS)
                return -1;
            // Relaxed order is enough because the flag only ever goes from true to false. A thread
            // that still sees true makes one more failing call and lands in the same fallback.
            kernel_has_openat2.store(false, std::memory_order_relaxed);
            break;
        }
    }
    return open_step_by_step(dir_fd, *parts, flags);
}

Result<SiteDir> SiteDir::open_site(const fs::path& site) {
    std::error_code ec;
    const fs::path path = clean(fs::absolute(site, ec));
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.is_open())
        return Error{os_error_text(errno, path)};
    // A failure here does not fail the open: the descriptor is already held, and real_ is only
    // used to compare link targets.
    fs::path real = fs::canonical(path, ec);
    if (ec)
        real = path;
    return SiteDir(std::move(fd), path, clean(real));
}

Result<SiteDir> SiteDir::folder(const fs::path& relative) const {
    const fs::path path = clean(path_ / relative);
    FileDescriptor fd(open_beneath(fd_.get(), relative, O_RDONLY | O_DIRECTORY));
    if (!fd.is_open())
        return Error{os_error_text(errno, path)};
    // No link was crossed below this folder, so the same remaining parts can be added to real_.
    // For "." the rest is empty and clean removes the separator that the join adds.
    std::optional<fs::path> rest = beneath(path_, path);
    return SiteDir(std::move(fd), path, clean(real_ / rest.value_or(relative)));
}

// The failure of an open, errno left as the error number for the caller.
Result<FileDescriptor> open_failure(int error) {
    // The message is built first because making it may change errno; errno is set last so that it
    // reaches the caller intact.
    Result<FileDescriptor> failure = Error{std::strerror(error)};
    errno = error;
    return failure;
}

Result<FileDescriptor> SiteDir::regular_file(const fs::path& relative) const {
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal. The type is checked
    // on the open descriptor, so the file tested is the very file returned.
    FileDescriptor file(open_beneath(fd_.get(), relative, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (!file.is_open())
        return open_failure(errno);
    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        return Error{std::strerror(errno)};
    if (S_ISDIR(st.st_mode))
        return Error{std::strerror(EISDIR)};
    if (!S_ISREG(st.st_mode))
        return Error{"Not a regular file"};
    // Non-blocking mode was needed only for the open; it is cleared so that the caller reads an
    // ordinary descriptor.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Error{std::strerror(errno)};
    return file;
}

Result<std::vector<FolderEntry>> SiteDir::entries() const {
    // A fresh open has its own read position. A dup would share it with fd_, and a second listing
    // would start where the first one ended.
    const int copy = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (dir == nullptr) {
        // fdopendir takes over the descriptor only on success, so it is closed here on failure,
        // with errno saved before close can change it.
        const int error = errno;
        if (copy >= 0)
            ::close(copy);
        return Error{os_error_text(error, path_)};
    }
    return list_open_folder(dir, path_);
}

std::optional<struct stat> SiteDir::entry_status(const std::string& name) const {
    struct stat st;
    // Any failure gives nullopt, not just a missing entry.
    if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

int SiteDir::rename_no_replace(const std::string& from, const std::string& to) const {
    return move_no_replace(from, *this, to);
}

int SiteDir::move_no_replace(const std::string& from, const SiteDir& into,
                             const std::string& to) const {
    if (::renameat2(fd_.get(), from.c_str(), into.fd_.get(), to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    // These three errors can mean that the flag is unsupported; others, such as EEXIST, are real
    // answers and go straight back.
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return err;
    // No RENAME_NOREPLACE here: link() never replaces either.
    struct stat st;
    if (::fstatat(fd_.get(), from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // Only regular files take the fallback, since folders cannot be hard-linked; other types
    // return the first error.
    if (!S_ISREG(st.st_mode))
        return err;
    if (::linkat(fd_.get(), from.c_str(), into.fd_.get(), to.c_str(), 0) != 0)
        return errno;
    // Until this succeeds the file has both names. If it fails, the new name is taken away again,
    // so that the file is left under its old one.
    if (::unlinkat(fd_.get(), from.c_str(), 0) != 0) {
        const int unlink_error = errno;
        ::unlinkat(into.fd_.get(), to.c_str(), 0);
        return unlink_error;
    }
    return 0;
}

std::optional<fs::path> SiteDir::relative(const fs::path& path) const {
    return beneath(path_, clean(path));
}

std::optional<fs::path> SiteDir::link_target(const fs::path& relative, const SiteDir& into) const {
    const std::optional<std::vector<std::string>> parts = parts_of(relative);
    if (!parts || parts->empty())
        return std::nullopt;
    std::string target(4096, '\0');
    const ssize_t n = ::readlinkat(fd_.get(), relative.c_str(), target.data(), target.size());
    // readlinkat cuts a long target without an error, so a result that fills the buffer may be
    // incomplete and is refused; 4095 bytes is the longest accepted.
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
        return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    const fs::path to(target);
    // A relative target is read from the link's own folder, as the kernel
    // reads it, written both ways: as this folder was named and resolved.
    for (const fs::path* from : {&path_, &real_}) {
        // With this folder at "/s", a link "photos/x" to "../new/y" becomes "/s/photos/../new/y",
        // cleaned to "/s/new/y"; beneath "/s" that is "new/y".
        const fs::path whole = clean(to.is_absolute() ? to : *from / relative.parent_path() / to);
        // An empty rest means that the link leads to the folder `into` itself, which does not
        // count as beneath it.
        if (auto rest = beneath(into.path_, whole); rest && !rest->empty())
            return rest;
        if (auto rest = beneath(into.real_, whole); rest && !rest->empty())
            return rest;
    }
    return std::nullopt;
}

} // namespace plotwell
