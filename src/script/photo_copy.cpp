#include "script/photo_copy.h"

#include <array>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs_ops.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now; false when closing reported an error.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Content copy in the kernel where it can, else through a buffer.
bool copy_content(int in, int out, int& error) {
    bool kernel_copy = true;
    for (;;) {
        if (kernel_copy) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                errno == EPERM) {
                kernel_copy = false;
                continue;
            }
            error = errno;
            return false;
        }
        thread_local std::array<char, 1 << 16> buffer;
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                return false;
            }
            done += w;
        }
    }
}

constexpr std::string_view TEMPORARY_START = ".plotwell-copy-";
constexpr std::string_view TEMPORARY_END = ".tmp";

// A new, empty file in `folder` under a name nothing else uses.
int create_temporary(const fs::path& folder, fs::path& path) {
    static std::atomic<unsigned> counter{0};
    for (;;) {
        path = folder / (std::string(TEMPORARY_START) + std::to_string(::getpid()) + "-" +
                         std::to_string(counter.fetch_add(1)) + std::string(TEMPORARY_END));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}

} // namespace

bool is_copy_temporary(std::string_view name) {
    return name.size() > TEMPORARY_START.size() + TEMPORARY_END.size() &&
           name.starts_with(TEMPORARY_START) && name.ends_with(TEMPORARY_END);
}

std::optional<std::string> copy_photo(const fs::path& source, fs::path& destination,
                                      const std::function<fs::path()>& next_destination) {
    int open_error = 0;
    Fd in(open_regular_file(source, open_error));
    if (in.get() < 0)
        return open_error_text(open_error, source);
    struct stat st;
    if (::fstat(in.get(), &st) != 0)
        return os_error_text(errno, source);

    fs::path temporary;
    Fd out(create_temporary(destination.parent_path(), temporary));
    if (out.get() < 0)
        return os_error_text(errno, destination);

    int error = 0;
    if (!copy_content(in.get(), out.get(), error)) {
        // error set by copy_content
    } else if (::fstat(in.get(), &st) != 0) {
        error = errno; // times as they are after the copy has read the source
    } else if (const timespec times[2] = {st.st_atim, st.st_mtim};
               ::fchmod(out.get(), st.st_mode & 07777) != 0 || ::futimens(out.get(), times) != 0) {
        error = errno;
    } else if (!out.close()) {
        error = errno;
    } else {
        while ((error = rename_no_replace(temporary, destination)) == EEXIST)
            destination = next_destination();
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return os_error_text(error, destination);
    }
    return std::nullopt;
}

} // namespace plotwell
