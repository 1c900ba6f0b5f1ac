#include "photos/photo_decoder.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs_ops.h"
#include "photos/heif_grey.h"

namespace plotwell {

namespace {

bool is_jpeg(const ByteBuffer& data) {
    return data.size() >= 3 && data.data()[0] == 0xFF && data.data()[1] == 0xD8 &&
           data.data()[2] == 0xFF;
}

} // namespace

DecodeStatus PhotoDecoder::read_file(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return DecodeStatus::failure(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return DecodeStatus::failure(std::strerror(EISDIR));
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > MAX_PHOTO_FILE_BYTES)
        return DecodeStatus::failure("file too large to be a photo");

    // Read to the end whatever the size said; grow as needed.
    std::size_t capacity = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 1 << 16;
    std::size_t used = 0;
    file_.reserve(capacity);
    for (;;) {
        if (used == capacity) {
            if (capacity >= MAX_PHOTO_FILE_BYTES)
                return DecodeStatus::failure("file too large to be a photo");
            capacity *= 2;
            file_.grow(capacity);
        }
        const ssize_t n = ::read(fd, file_.data() + used, capacity - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return DecodeStatus::failure(std::strerror(errno));
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    file_.resize_down(used);
    return DecodeStatus::success();
}

DecodeStatus PhotoDecoder::decode(const std::filesystem::path& path) {
    image_ = {};
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.is_open())
        return DecodeStatus::failure(std::strerror(errno));
    const DecodeStatus status = read_file(file.get());
    return status.ok() ? decode_read() : status;
}

DecodeStatus PhotoDecoder::decode_open_file(int fd) {
    image_ = {};
    const DecodeStatus status = read_file(fd);
    return status.ok() ? decode_read() : status;
}

DecodeStatus PhotoDecoder::decode_read() {
    DecodeStatus status = DecodeStatus::success();
    if (file_.size() == 0)
        return DecodeStatus::failure("empty file");

    if (is_jpeg(file_)) {
        status = jpeg_.decode(file_.data(), file_.size(), grey_, image_);
        if (status.ok() || !status.try_other_reader())
            return status;
        DecodeStatus general = qt_.decode(file_.data(), file_.size(), grey_, image_);
        return general.ok() ? general : status;
    }
    if (looks_like_heif(file_.data(), file_.size()))
        return decode_heif_grey(file_.data(), file_.size(), grey_, image_);
    return qt_.decode(file_.data(), file_.size(), grey_, image_);
}

} // namespace plotwell
