/*
 * Loads a whole photo into one reused buffer, then lets the leading bytes choose between the JPEG,
 * HEIF and Qt readers, which fill the grey buffer and the image. Both public entry points meet in
 * decode_open_file, where read_file must succeed before decode_read looks at the buffer. When the
 * caller passes a callback, it hears the pixel count and a memory estimate after the header is
 * parsed and before the pixels are decoded. Failures travel back as a status with a description.
 */
#include "photos/photo_decoder.h"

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

#include "photos/heif_grey.h"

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
    // fromRawData copies nothing, so the file buffer must stay unchanged while the reader is in
    // use. Asking only for the size spares decoding the pixels just to count them.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    return size.isValid() ? std::int64_t{size.width()} * size.height() : -1;
}

// Bytes per pixel while a photo is decoded: the grey plane, and where the
// reader goes through colour, its 32-bit colour image too.
constexpr std::size_t kGreyBytesPerPixel = 1;
constexpr std::size_t kColourBytesPerPixel = 5;

// What decoding `pixels` takes; for an unknown size, as much as the largest
// photo allowed.
std::size_t decode_bytes(std::int64_t pixels, std::size_t per_pixel) {
    // A 12,000,000 pixel photo takes 12,000,000 bytes at one byte per pixel and 60,000,000 at
    // five. A count of -1 is charged as the full limit.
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

DecodeStatus PhotoDecoder::read_file(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return DecodeStatus::failure(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return DecodeStatus::failure(std::strerror(EISDIR));
    // The sign is tested first because the cast would turn a negative size into a huge one.
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > kMaxPhotoFileBytes)
        return DecodeStatus::failure("file too large to be a photo");

    // Read to the end whatever the size said; grow as needed.
    std::size_t capacity = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 1 << 16;
    std::size_t used = 0;
    // The spare byte lets a file of the stated size finish without growing the buffer: at 1000
    // bytes the capacity is 1001, and after the 1000 are in, a read for the last byte returns 0. A
    // file that states no size starts with 64 KiB.
    file_.reserve(capacity);
    for (;;) {
        if (used == capacity) {
            if (capacity >= kMaxPhotoFileBytes)
                return DecodeStatus::failure("file too large to be a photo");
            capacity *= 2;
            file_.grow(capacity);
        }
        const ssize_t n = ::read(fd, file_.data() + used, capacity - used);
        if (n < 0) {
            // A signal interrupted the read before it delivered anything; used is unchanged, so
            // the same read is simply repeated.
            if (errno == EINTR)
                continue;
            return DecodeStatus::failure(std::strerror(errno));
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    // The buffer is larger than its content up to here; decode_read and the readers take its size
    // as the length of the file.
    file_.resize_down(used);
    return DecodeStatus::success();
}

DecodeStatus PhotoDecoder::decode(const std::filesystem::path& path,
                                  const BeforePixels& before_pixels) {
    // Cleared here as well as in decode_open_file, since a failed open returns before that call
    // and would otherwise leave the previous photo's image in place.
    image_ = {};
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.is_open())
        return DecodeStatus::failure(std::strerror(errno));
    return decode_open_file(file.get(), before_pixels);
}

DecodeStatus PhotoDecoder::decode_open_file(int fd, const BeforePixels& before_pixels) {
    image_ = {};
    const DecodeStatus status = read_file(fd);
    return status.ok() ? decode_read(before_pixels) : status;
}

DecodeStatus PhotoDecoder::decode_read(const BeforePixels& before_pixels) {
    DecodeStatus status = DecodeStatus::success();
    if (file_.size() == 0)
        return DecodeStatus::failure("empty file");

    if (is_jpeg(file_)) {
        if (before_pixels) {
            // An unreadable header gives -1 and does not stop the decoding; the reader itself then
            // reports what is wrong.
            const std::int64_t pixels = jpeg_pixel_count(file_);
            before_pixels(pixels, decode_bytes(pixels, kGreyBytesPerPixel));
        }
        status = jpeg_.decode(file_.data(), file_.size(), grey_, image_);
        if (status.ok() || !status.try_other_reader())
            return status;
        // The second reader works from the same bytes and overwrites the same outputs. If it fails
        // too, the JPEG reader's error is the one returned.
        DecodeStatus general = qt_.decode(file_.data(), file_.size(), grey_, image_);
        return general.ok() ? general : status;
    }
    const bool heif = looks_like_heif(file_.data(), file_.size());
    if (before_pixels) {
        const std::int64_t pixels =
            heif ? heif_pixel_count(file_.data(), file_.size()) : qt_pixel_count(file_);
        before_pixels(pixels, decode_bytes(pixels, kColourBytesPerPixel));
    }
    if (heif)
        return decode_heif_grey(file_.data(), file_.size(), grey_, image_);
    return qt_.decode(file_.data(), file_.size(), grey_, image_);
}

} // namespace plotwell
