#include "imaging/photo_decoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs_ops.h"
#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <turbojpeg.h>

#include "imaging/heif_grey.h"

namespace plotwell {

namespace {

bool is_jpeg(const ByteBuffer& data) {
    return data.size() >= 3 && data.data()[0] == 0xFF && data.data()[1] == 0xD8 &&
           data.data()[2] == 0xFF;
}

// The pixel count that the header gives, or -1.
std::int64_t jpeg_pixel_count(const ByteBuffer& data) {
    tjhandle handle = tjInitDecompress();
    if (handle == nullptr)
        return -1;
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    const int read =
        tjDecompressHeader3(handle, data.data(), static_cast<unsigned long>(data.size()), &width,
                            &height, &subsampling, &colorspace);
    tjDestroy(handle);
    return read == 0 ? std::int64_t{width} * height : -1;
}

std::int64_t qt_pixel_count(const ByteBuffer& data) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    return size.isValid() ? std::int64_t{size.width()} * size.height() : -1;
}

// The first bytes of a JPEG, where its header is: markers before the frame
// (EXIF, XMP, colour profiles) take at most some hundred kB in camera photos.
// A header not found there is read from the whole file.
constexpr std::size_t kJpegHeaderBytes = std::size_t{1} << 20;

// Bytes per pixel while a photo is decoded: the grey plane, and where the
// reader goes through colour, its 32-bit colour image too.
constexpr std::size_t kGreyBytesPerPixel = 1;
constexpr std::size_t kColourBytesPerPixel = 5;

// What decoding `pixels` takes; for an unknown size, as much as the largest
// photo allowed.
std::size_t decode_bytes(std::int64_t pixels, std::size_t per_pixel) {
    if (pixels < 0 || pixels > kMaxPhotoPixels)
        pixels = pixels < 0 ? kMaxPhotoPixels : 0; // over the limit: refused before decoding
    return static_cast<std::size_t>(pixels) * per_pixel;
}

} // namespace

void PhotoDecoder::trim() {
    file_.trim(kKeptBufferBytes);
    grey_.trim(kKeptBufferBytes);
    qt_.trim();
}

DecodeStatus PhotoDecoder::check_file(int fd, std::size_t& size_hint) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return DecodeStatus::failure(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return DecodeStatus::failure(std::strerror(EISDIR));
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > kMaxPhotoFileBytes)
        return DecodeStatus::failure("file too large to be a photo");
    size_hint = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    file_.resize_down(0);
    return DecodeStatus::success();
}

DecodeStatus PhotoDecoder::read_file(int fd, std::size_t size_hint, std::size_t limit,
                                     bool& at_end) {
    // Read to the end (or `limit`) whatever the size said; grow as needed.
    std::size_t used = file_.size();
    std::size_t capacity = std::max<std::size_t>(size_hint + 1, std::size_t{1} << 16);
    capacity = std::max(std::min(capacity, limit), used);
    file_.grow(capacity);
    at_end = false;
    while (used < limit) {
        if (used == capacity) {
            if (capacity >= kMaxPhotoFileBytes) {
                file_.resize_down(used);
                return DecodeStatus::failure("file too large to be a photo");
            }
            capacity = std::min(capacity * 2, std::max(limit, capacity + 1));
            file_.grow(capacity);
        }
        const ssize_t n = ::read(fd, file_.data() + used, capacity - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            file_.resize_down(used);
            return DecodeStatus::failure(std::strerror(errno));
        }
        if (n == 0) {
            at_end = true;
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    file_.resize_down(used);
    return DecodeStatus::success();
}

DecodeStatus PhotoDecoder::decode(const std::filesystem::path& path,
                                  const BeforePixels& before_pixels) {
    image_ = {};
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.is_open())
        return DecodeStatus::failure(std::strerror(errno));
    return decode_open_file(file.get(), before_pixels);
}

DecodeStatus PhotoDecoder::decode_open_file(int fd, const BeforePixels& before_pixels) {
    image_ = {};
    std::size_t size_hint = 0;
    DecodeStatus status = check_file(fd, size_hint);
    if (!status.ok())
        return status;
    // A JPEG's size is in its first bytes: its header is read first and the
    // memory asked for, file included, before the rest of the file is read,
    // so that photos waiting for the budget do not hold their files.
    bool at_end = false;
    const bool ask_first = before_pixels && size_hint > kJpegHeaderBytes;
    status =
        read_file(fd, size_hint, ask_first ? kJpegHeaderBytes : kMaxPhotoFileBytes + 1, at_end);
    if (!status.ok())
        return status;
    std::int64_t header_pixels = -1;
    if (ask_first && is_jpeg(file_)) {
        // A header cut short by the end of the first bytes reads as no
        // size or as a size of nothing.
        header_pixels = jpeg_pixel_count(file_);
        if (header_pixels <= 0)
            header_pixels = -1;
        else
            before_pixels(header_pixels,
                          decode_bytes(header_pixels, kGreyBytesPerPixel) + size_hint);
    }
    if (!at_end) {
        status = read_file(fd, size_hint, kMaxPhotoFileBytes + 1, at_end);
        if (!status.ok())
            return status;
    }
    if (file_.size() == 0)
        return DecodeStatus::failure("empty file");

    if (is_jpeg(file_)) {
        if (before_pixels && header_pixels < 0) {
            const std::int64_t pixels = jpeg_pixel_count(file_);
            before_pixels(pixels, decode_bytes(pixels, kGreyBytesPerPixel) + file_.size());
        }
        status = jpeg_.decode(file_.data(), file_.size(), grey_, image_);
        if (status.ok() || !status.try_other_reader())
            return status;
        DecodeStatus general = qt_.decode(file_.data(), file_.size(), grey_, image_);
        return general.ok() ? general : status;
    }
    const bool heif = looks_like_heif(file_.data(), file_.size());
    if (before_pixels) {
        const std::int64_t pixels =
            heif ? heif_pixel_count(file_.data(), file_.size()) : qt_pixel_count(file_);
        before_pixels(pixels, decode_bytes(pixels, kColourBytesPerPixel) + file_.size());
    }
    if (heif)
        return decode_heif_grey(file_.data(), file_.size(), grey_, image_);
    return qt_.decode(file_.data(), file_.size(), grey_, image_);
}

} // namespace plotwell
