#pragma once
// A folder opened beneath the site folder. Every later step of a run (listing
// a folder, opening a photo, renaming one) goes through descriptors opened
// from the site folder's own descriptor, one component at a time, never
// following a link: a folder or a photo swapped for a link while the run is
// going is refused, not followed out of the site.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/fs_ops.h"
#include "base/result.h"

namespace plotwell {

class SiteDir {
public:
    SiteDir() = default;

    // Opens the site folder itself; links in the path the user gave are
    // followed, as for any folder the user names. The error names the path.
    static Result<SiteDir> open_site(const std::filesystem::path& site);

    bool is_open() const { return fd_.is_open(); }
    int fd() const { return fd_.get(); }
    // The folder's absolute, normalised path, for messages and for telling
    // whether a path lies beneath it.
    const std::filesystem::path& path() const { return path_; }

    // A folder beneath this one, `relative` to it (no "..", no link on the
    // way: a link gives "Too many levels of symbolic links"). The error
    // names the folder's path.
    Result<SiteDir> folder(const std::filesystem::path& relative) const;

    // A regular file beneath this folder, opened for reading without
    // blocking (a FIFO never hangs the run), no link followed. The error
    // does not name the path, as open_regular_file; when the open itself
    // failed, errno holds its error number.
    Result<FileDescriptor> regular_file(const std::filesystem::path& relative) const;

    // The entries directly in this folder, as list_folder gives them.
    Result<std::vector<FolderEntry>> entries() const;

    // The status of the entry `name` of this folder, a link not followed.
    std::optional<struct stat> entry_status(const std::string& name) const;

    // Renames the entry `from` of this folder to `to` in the same folder,
    // never replacing an entry: 0, or the error number (EEXIST when `to` is
    // taken).
    int rename_no_replace(const std::string& from, const std::string& to) const;
    // The same into another folder `into` on the same file system.
    int move_no_replace(const std::string& from, const SiteDir& into, const std::string& to) const;

    // `path` (absolute) relative to this folder when it lies beneath it,
    // compared as written; nullopt otherwise.
    std::optional<std::filesystem::path> relative(const std::filesystem::path& path) const;

    // Where the link `relative` (beneath this folder) leads, relative to
    // `into`, when its target lies beneath that folder; nullopt for a link
    // that leads elsewhere, or that cannot be read.
    std::optional<std::filesystem::path> link_target(const std::filesystem::path& relative,
                                                     const SiteDir& into) const;

private:
    SiteDir(FileDescriptor fd, std::filesystem::path path, std::filesystem::path real)
        : fd_(std::move(fd)), path_(std::move(path)), real_(std::move(real)) {}

    FileDescriptor fd_;
    std::filesystem::path path_; // as the caller named it, absolute
    std::filesystem::path real_; // with the links of path_ resolved
};

// Opens `relative` beneath the folder `dir_fd` with `flags` (O_CLOEXEC and
// O_NOFOLLOW added), never following a link and never leaving the folder:
// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has
// it, else one component at a time with O_NOFOLLOW. The descriptor, or -1
// with errno set.
int open_beneath(int dir_fd, const std::filesystem::path& relative, int flags);

} // namespace plotwell
