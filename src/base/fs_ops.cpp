#include "base/fs_ops.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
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

std::optional<std::string> write_whole_file(const fs::path& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return os_error_text(errno, path);
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return os_error_text(err, path);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        return os_error_text(errno, path);
    return std::nullopt;
}

} // namespace plotwell
