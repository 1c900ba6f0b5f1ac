/*
 * Copies a photo through a temporary file that is renamed into place at the end. copy_photo opens
 * the source and hands it to copy_open_photo, which copies the content, asks the caller whether
 * the source is unchanged, sets mode and times, and then renames. Each step runs only if the one
 * before succeeded.
 */
#include "script/photo_copy.h"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_replace.h"
#include "base/fs_ops.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// Content copy in the kernel where it can, else through a buffer: 0, or the
// error number.
int copy_content(int in, int out) {
    for (;;) {
        // The null offsets make the kernel advance both file positions, so the buffered copy below
        // can go on from there. Each call moves at most 1 GiB; 0 means the end of the source.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == EPERM)
            break;
        return errno;
    }
    // The rest, from where the kernel copy stopped, through a buffer.
    thread_local std::array<char, 1 << 16> buffer;
    return read_chunks(in, buffer, [out](std::string_view piece) { return write_all(out, piece); });
}

} // namespace

Result<void> copy_photo(const fs::path& source, fs::path& destination,
                        const std::function<fs::path()>& next_destination) {
    const Result<FileDescriptor> in = open_regular_file(source);
    if (!in)
        return Error{path_error_text(in.error(), source)};
    // The check passed here always says true, so a result of false cannot occur and only errors
    // need handling.
    const Result<bool> copied =
        copy_open_photo(in->get(), source, destination, next_destination, [] { return true; });
    if (!copied)
        return Error{copied.error()};
    return {};
}

Result<bool> copy_open_photo(int source, const fs::path& source_path, fs::path& destination,
                             const std::function<fs::path()>& next_destination,
                             const std::function<bool()>& unchanged) {
    struct stat st;
    // The caller may have read from the descriptor already, so the position goes back to the
    // start.
    if (::fstat(source, &st) != 0 || ::lseek(source, 0, SEEK_SET) < 0)
        return Error{os_error_text(errno, source_path)};

    // Mode 0600 keeps the unfinished copy private to its owner until fchmod sets the photo's own
    // bits.
    TemporaryFile out(destination.parent_path(), destination.filename().native(), 0600);
    if (!out.is_open())
        return Error{os_error_text(out.error_number(), destination)};

    int error = copy_content(source, out.fd());
    if (error != 0) {
        // the copy failed
    } else if (!unchanged()) {
        out.discard();
        return false;
    } else if (::fstat(source, &st) != 0) {
        error = errno; // times as they are after the copy has read the source
    } else if (const timespec times[2] = {st.st_atim, st.st_mtim};
               ::fchmod(out.fd(), st.st_mode & 07777) != 0 || ::futimens(out.fd(), times) != 0) {
        error = errno;
    } else {
        // Repeats until a name is free, so next_destination must give a new name on each call.
        while ((error = out.rename_to_free(destination)) == EEXIST)
            destination = next_destination();
    }
    if (error != 0)
        return Error{os_error_text(error, destination)};
    return true;
}

} // namespace plotwell
