/*
 * Streams the producer's pieces through a memory buffer into a temporary file, which then takes
 * the place of the target. The first write error sticks: later pieces are dropped, and the final
 * flush returns it. The producer is not told and runs to its end.
 */
#include "script/atomic_file.h"

#include <atomic>
#include <string>

#include <unistd.h>

#include "base/fs_ops.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

// Gathers small pieces into large writes; keeps the first error number.
class BufferedWriter {
public:
    explicit BufferedWriter(TemporaryFile& file) : file_(file) { buffer_.reserve(CAPACITY); }
    void write(std::string_view piece) {
        if (error_ != 0)
            return;
        if (buffer_.size() + piece.size() > CAPACITY)
            flush();
        // A piece this large skips the buffer. Anything buffered before it has just been flushed,
        // because the sum exceeded the capacity, so the order of the bytes holds.
        if (piece.size() >= CAPACITY)
            write_through(piece);
        else
            buffer_.append(piece);
    }
    // Writes what is buffered: 0, or the first error number.
    int flush() {
        write_through(buffer_);
        buffer_.clear();
        return error_;
    }

private:
    static constexpr std::size_t CAPACITY = 1 << 16;

    void write_through(std::string_view data) {
        if (error_ == 0)
            error_ = file_.write(data);
    }

    TemporaryFile& file_;
    std::string buffer_;
    int error_ = 0;
};

std::atomic<unsigned> temp_counter{0};

} // namespace

Result<void>
write_file_atomically(const fs::path& path,
                      const std::function<void(const std::function<void(std::string_view)>&)>& produce) {
    // The process number separates concurrent processes, and the counter separates calls within
    // one.
    const std::string prefix = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
    TemporaryFile temp(path.parent_path(), [&prefix] { return prefix + std::to_string(temp_counter++); });
    if (!temp.is_open())
        return Error{os_error_text(temp.error_number(), temp.path())};
    BufferedWriter writer(temp);
    produce([&writer](std::string_view piece) { writer.write(piece); });
    int error = writer.flush();
    // The last flush must succeed first, or an incomplete file would replace the target.
    if (error == 0)
        error = temp.replace(path);
    if (error != 0)
        return Error{os_error_text(error, path)};
    return {};
}

} // namespace plotwell
