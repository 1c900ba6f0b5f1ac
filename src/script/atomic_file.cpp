#include "script/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "base/fs_ops.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned> temp_counter{0};

class FdWriter {
public:
    explicit FdWriter(int fd) : fd_(fd) { buffer_.reserve(CAPACITY); }
    void write(std::string_view piece) {
        if (error_ != 0)
            return;
        if (buffer_.size() + piece.size() > CAPACITY)
            flush();
        if (piece.size() >= CAPACITY)
            write_all(piece);
        else
            buffer_.append(piece);
    }
    void flush() {
        write_all(buffer_);
        buffer_.clear();
    }
    int error() const { return error_; }

private:
    static constexpr std::size_t CAPACITY = 1 << 16;

    void write_all(std::string_view data) {
        while (!data.empty() && error_ == 0) {
            const ssize_t n = ::write(fd_, data.data(), data.size());
            if (n < 0) {
                if (errno != EINTR)
                    error_ = errno;
                continue;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    int fd_;
    std::string buffer_;
    int error_ = 0;
};

} // namespace

std::optional<std::string>
write_file_atomically(const fs::path& path,
                      const std::function<void(const std::function<void(std::string_view)>&)>& produce) {
    const fs::path temp =
        path.parent_path() / ("." + path.filename().string() + ".tmp-" +
                              std::to_string(::getpid()) + "-" + std::to_string(temp_counter++));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return os_error_text(errno, temp);
    FdWriter writer(fd);
    int error = 0;
    try {
        produce([&writer](std::string_view piece) { writer.write(piece); });
        writer.flush();
        error = writer.error();
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return os_error_text(error, path);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(temp.c_str());
        return os_error_text(error, path);
    }
    return std::nullopt;
}

} // namespace plotwell
