/*
 * Makes a small JPEG from a photo given by path or by open descriptor. The whole file is read into
 * memory, its first bytes choose a reader (TurboJPEG, libheif or Qt), and each reader hands over
 * the same unpadded RGB picture, which is then shrunk and compressed. Orientation is dealt with
 * before the shrinking, by this code for JPEG and by the library for the other formats. A separate
 * JPEG-only entry skips EXIF altogether, so it neither uses an embedded thumbnail nor turns the
 * picture. Every failure ends as nullopt, without a reason.
 */
#include "imaging/thumbnail.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <turbojpeg.h>

#include "base/fs_ops.h"

#include "imaging/byte_buffer.h"
#include "imaging/photo_decoder.h"

namespace plotwell {

namespace {

constexpr int kThumbnailQuality = 75;

// TurboJPEG's compressor and decompressor handles are both plain pointers released by tjDestroy,
// so one deleter serves both.
struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The rest of an open file, or nullopt when it cannot be read or is too
// large. The descriptor stays open.
std::optional<std::vector<unsigned char>> read_open_file(int fd) {
    // fclose closes the descriptor under the stream, so the stream gets a duplicate and the
    // caller's stays open. The two share one file position: reading starts where the caller's
    // descriptor stands and moves it along.
    const int copy = ::dup(fd);
    if (copy < 0)
        return std::nullopt;
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(copy, "rb"));
    // A failed fdopen does not take over the descriptor, so the duplicate has to be closed by hand
    // here.
    if (!file) {
        ::close(copy);
        return std::nullopt;
    }
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        data.insert(data.end(), chunk, chunk + n);
        // Tested after each chunk, so memory use passes the limit by one chunk at most, and a file
        // of exactly kMaxPhotoFileBytes is still accepted.
        if (data.size() > kMaxPhotoFileBytes)
            return std::nullopt;
        // fread comes back short only at the end of the file or on an error. A file of 150000
        // bytes arrives as 65536, 65536 and 18928; one of 131072 bytes needs a third call that
        // returns 0.
        if (n < sizeof chunk)
            break;
    }
    // Tells a read error from the end of the file, so that a partly read photo is not passed on as
    // a whole one.
    if (std::ferror(file.get()))
        return std::nullopt;
    return data;
}

// The whole file, or nullopt when it cannot be read or is too large.
std::optional<std::vector<unsigned char>> read_photo_file(const std::filesystem::path& path) {
    // Opened without blocking and checked to be a regular file: a FIFO named
    // like a photo must not hold the report up.
    const Result<FileDescriptor> opened = open_regular_file(path);
    if (!opened)
        return std::nullopt;
    return read_open_file(opened->get());
}

// The start-of-image marker and the 0xFF that opens the next marker. The size test comes first, so
// short or empty data is never indexed.
bool is_jpeg(const std::vector<unsigned char>& data) {
    return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

std::optional<std::vector<unsigned char>> read_jpeg_file(const std::filesystem::path& path) {
    std::optional<std::vector<unsigned char>> data = read_photo_file(path);
    if (!data || !is_jpeg(*data))
        return std::nullopt;
    return data;
}

// The smallest DCT scaling whose long side still reaches `long_side`; the
// largest reduction when every scaling reaches it.
tjscalingfactor pick_scale(int width, int height, int long_side) {
    // TJSCALED rounds up. For a 4000 x 3000 photo and a `long_side` of 400, 1/8 gives 500 and is
    // taken; for 600 it falls short, and 1/4 with 1000 is the next candidate. The short side plays
    // no part.
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    tjscalingfactor best{1, 1};
    const int long_in = std::max(width, height);
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom)
            continue; // no enlarging
        // The second half of the test spares scalings that leave the length as it is. A photo of
        // 300 pixels asked for at 400 therefore stays at full size instead of being reduced
        // further.
        if (TJSCALED(long_in, f) < long_side && TJSCALED(long_in, f) < long_in)
            continue;
        if (static_cast<double>(f.num) / f.denom < static_cast<double>(best.num) / best.denom)
            best = f;
    }
    return best;
}

// Averages each output pixel over the source pixels it covers.
std::vector<unsigned char> box_shrink(const std::vector<unsigned char>& rgb, int width, int height,
                                      int out_w, int out_h) {
    // Source columns are split by integer division, so neighbouring boxes meet without gap or
    // overlap when shrinking: 10 columns into 4 gives 0-1, 2-4, 5-6 and 7-9. The products are
    // formed in 64 bits before dividing. Neither output side may exceed its source side, which
    // encode_thumbnail sees to.
    std::vector<unsigned char> out(static_cast<std::size_t>(out_w) * out_h * 3);
    for (int oy = 0; oy < out_h; ++oy) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(oy) * height / out_h);
        // At least one row is taken, so the box is never empty and the division by `n` below never
        // meets zero.
        const int y1 =
            std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(oy + 1) * height / out_h));
        for (int ox = 0; ox < out_w; ++ox) {
            const int x0 = static_cast<int>(static_cast<std::int64_t>(ox) * width / out_w);
            const int x1 = std::max(
                x0 + 1, static_cast<int>(static_cast<std::int64_t>(ox + 1) * width / out_w));
            unsigned sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c];
            const unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
            // Adding half of `n` rounds to the nearest value: a sum of 10 over 4 pixels gives (10
            // + 2) / 4 = 3, where plain division would give 2.
            for (int c = 0; c < 3; ++c)
                out[(static_cast<std::size_t>(oy) * out_w + ox) * 3 + c] =
                    static_cast<unsigned char>((sum[c] + n / 2) / n);
        }
    }
    return out;
}

// An RGB picture, 3 bytes a pixel, rows without padding.
struct Rgb {
    // Holds width * height * 3 bytes. Pixel (x, y) starts at (y * width + x) * 3, and the turning,
    // shrinking and compressing steps all count on that.
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
};

// Decodes JPEG bytes to RGB at the smallest DCT scaling that covers `long_side`.
std::optional<Rgb> decode_jpeg_rgb(const unsigned char* data, std::size_t size, int long_side) {
    Handle decompressor(tjInitDecompress());
    if (!decompressor)
        return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    // The header is read before any pixel memory is taken, so an image over the limit is refused
    // by its claimed size alone.
    if (tjDecompressHeader3(decompressor.get(), data, static_cast<unsigned long>(size), &width,
                            &height, &subsampling, &colorspace) != 0 ||
        width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > kMaxPhotoPixels)
        return std::nullopt;
    const tjscalingfactor scale = pick_scale(width, height, long_side);
    Rgb rgb;
    // TJSCALED is the library's own rounding, so the buffer matches the rows that the decoder
    // writes for this scaling.
    rgb.width = TJSCALED(width, scale);
    rgb.height = TJSCALED(height, scale);
    rgb.pixels.resize(static_cast<std::size_t>(rgb.width) * rgb.height * 3);
    // A pitch of 0 means rows without padding, as Rgb requires. A nonzero result fails only when
    // the error is fatal: with mere warnings the picture is kept, so a photo cut short can still
    // give a thumbnail, although JpegGreyDecoder refuses it.
    if (tjDecompress2(decompressor.get(), data, static_cast<unsigned long>(size), rgb.pixels.data(),
                      rgb.width, 0, rgb.height, TJPF_RGB, TJFLAG_FASTDCT) != 0 &&
        tjGetErrorCode(decompressor.get()) == TJERR_FATAL)
        return std::nullopt;
    return rgb;
}

// Shrinks to `long_side` and compresses as JPEG.
std::optional<std::string> encode_thumbnail(Rgb rgb, int long_side) {
    // A picture that already fits keeps its size; nothing is enlarged here.
    int out_w = rgb.width, out_h = rgb.height;
    if (std::max(rgb.width, rgb.height) > long_side) {
        // Scales the short side in proportion, rounded to nearest: 500 x 375 at a `long_side` of
        // 400 gives (375 * 400 + 250) / 500 = 300. A very thin strip would round to 0, which no
        // JPEG can have, hence the minimum of 1.
        const auto across = [long_side](int side, int long_in) {
            return std::max(
                1, static_cast<int>((static_cast<std::int64_t>(side) * long_side + long_in / 2) /
                                    long_in));
        };
        if (rgb.width >= rgb.height) {
            out_w = long_side;
            out_h = across(rgb.height, rgb.width);
        } else {
            out_h = long_side;
            out_w = across(rgb.width, rgb.height);
        }
        rgb.pixels = box_shrink(rgb.pixels, rgb.width, rgb.height, out_w, out_h);
    }
    Handle compressor(tjInitCompress());
    if (!compressor)
        return std::nullopt;
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // With `jpeg` null on entry TurboJPEG allocates the output itself, so it must be released with
    // tjFree on both paths. The bytes are copied into the string before that.
    if (tjCompress2(compressor.get(), rgb.pixels.data(), out_w, 0, out_h, TJPF_RGB, &jpeg, &size,
                    TJSAMP_420, kThumbnailQuality, 0) != 0) {
        tjFree(jpeg);
        return std::nullopt;
    }
    std::string bytes(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return bytes;
}

// Turns the picture as an EXIF orientation value says (1 upright, 3 half a
// turn, 6 a quarter turn clockwise, 8 anticlockwise; the mirrored values
// 2, 4, 5 and 7 too).
Rgb oriented(Rgb in, int orientation) {
    // Value 1 and anything out of range, as a damaged tag may give, leave the picture as it is.
    if (orientation < 2 || orientation > 8)
        return in;
    // Values 5 to 8 include a quarter turn, so width and height change places.
    const bool swap = orientation >= 5;
    Rgb out;
    out.width = swap ? in.height : in.width;
    out.height = swap ? in.width : in.height;
    out.pixels.resize(in.pixels.size());
    // Walks the output and looks up the source pixel for each place, so every output pixel is
    // written exactly once. With orientation 6 a 4 x 2 picture becomes 2 x 4: output (0, 0) comes
    // from source (0, 1), the bottom left corner, and output (1, 0) from source (0, 0).
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int sx = 0, sy = 0;
            switch (orientation) {
            case 2:
                sx = in.width - 1 - x;
                sy = y;
                break;
            case 3:
                sx = in.width - 1 - x;
                sy = in.height - 1 - y;
                break;
            case 4:
                sx = x;
                sy = in.height - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                sx = y;
                sy = in.height - 1 - x;
                break;
            case 7:
                sx = in.width - 1 - y;
                sy = in.height - 1 - x;
                break;
            // Only 8 gets here, because the range test above has turned back everything else. The
            // default also leaves no value without a source position.
            default:
                sx = in.width - 1 - y;
                sy = x;
                break; // 8
            }
            const std::size_t from = (static_cast<std::size_t>(sy) * in.width + sx) * 3;
            const std::size_t to = (static_cast<std::size_t>(y) * out.width + x) * 3;
            std::copy_n(&in.pixels[from], 3, &out.pixels[to]);
        }
    return out;
}

struct ExifFree {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};

// What a JPEG file's EXIF block gives: its embedded thumbnail, decoded (only
// when it is at least half `long_side` long, so a tiny one never stands in
// for the photo), and the photo's orientation.
struct ExifFacts {
    std::optional<Rgb> thumbnail;
    // Stays at 1, upright, when there is no EXIF block or no usable orientation tag.
    int orientation = 1;
};

ExifFacts read_exif(const std::vector<unsigned char>& data, int long_side) {
    ExifFacts facts;
    // The EXIF block is in the first 64 KiB (one APP1 segment).
    std::unique_ptr<ExifData, ExifFree> exif(exif_data_new_from_data(
        data.data(), static_cast<unsigned>(std::min<std::size_t>(data.size(), 1u << 17))));
    if (!exif)
        return facts;
    // Format, count and size are checked first because exif_get_short reads two bytes from the
    // entry. The byte order is the EXIF block's own, which may be either one.
    if (ExifEntry* entry = exif_data_get_entry(exif.get(), EXIF_TAG_ORIENTATION);
        entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components == 1 &&
        entry->size >= 2)
        facts.orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
    // The embedded data is decoded only when it starts like a JPEG, as EXIF also allows
    // uncompressed thumbnails.
    if (exif->data != nullptr && exif->size >= 3 && exif->data[0] == 0xFF &&
        exif->data[1] == 0xD8) {
        // For a `long_side` of 320 a 160 x 120 thumbnail just passes, since 160 * 2 = 320; for 400
        // it is dropped and the photo itself is decoded. One that passes is not enlarged later, so
        // the result can be shorter than `long_side`.
        std::optional<Rgb> thumb = decode_jpeg_rgb(exif->data, exif->size, long_side);
        if (thumb && std::max(thumb->width, thumb->height) * 2 >= long_side)
            facts.thumbnail = std::move(thumb);
    }
    return facts;
}

// The EXIF thumbnail saves decoding the full photo; without a usable one the main image is read.
// Either is turned by the same orientation value, since TurboJPEG returns pixels as they are
// stored. Turning comes after the scaled decoding, so fewer pixels have to be moved.
std::optional<Rgb> jpeg_rgb(const std::vector<unsigned char>& data, int long_side) {
    ExifFacts exif = read_exif(data, long_side);
    std::optional<Rgb> rgb = std::move(exif.thumbnail);
    if (!rgb)
        rgb = decode_jpeg_rgb(data.data(), data.size(), long_side);
    if (!rgb)
        return std::nullopt;
    return oriented(std::move(*rgb), exif.orientation);
}

// heif_rgb declares its context, handle and image in this order, so they are released in reverse,
// the context last.
struct HeifContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

// The longest side libheif may decode, as for the barcode reading: no coded
// image (a grid tile included) can then claim more than kMaxPhotoPixels.
constexpr int kMaxHeifSide = 14'142;

// The length is capped at 64 before the cast to int, since only the start of the file tells the
// type.
bool looks_like_heif_data(const std::vector<unsigned char>& data) {
    return data.size() >= 12 &&
           heif_check_filetype(data.data(),
                               static_cast<int>(std::min<std::size_t>(data.size(), 64))) ==
               heif_filetype_yes_supported;
}

// The HEIF file's thumbnail image when it has one (a fraction of the cost
// of the photo), else its primary image; libheif turns it upright.
std::optional<Rgb> heif_rgb(const std::vector<unsigned char>& data) {
    // This flag is separate from the one in heif_grey.cpp, so heif_init can run once for each;
    // libheif allows repeated calls.
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
    std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    heif_context_set_maximum_image_size_limit(context.get(), kMaxHeifSide);
    // The context reads straight from `data`, which therefore has to outlive it; the pixels come
    // out of these bytes only at the decode below.
    if (heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr)
            .code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image_handle, HeifHandleRelease> handle(raw);
    heif_item_id thumb_id = 0;
    // Room is given for a single ID, so just the first thumbnail is considered. The reset releases
    // the primary image's handle; if the thumbnail cannot be opened, that handle stays and the
    // photo itself is decoded.
    if (heif_image_handle_get_list_of_thumbnail_IDs(handle.get(), &thumb_id, 1) == 1) {
        heif_image_handle* thumb = nullptr;
        if (heif_image_handle_get_thumbnail(handle.get(), thumb_id, &thumb).code == heif_error_Ok)
            handle.reset(thumb);
    }
    // Measured after the choice above, so the limit applies to the image that will really be
    // decoded.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > kMaxPhotoPixels)
        return std::nullopt;
    heif_image* raw_image = nullptr;
    if (heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, nullptr)
            .code != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image, HeifImageRelease> image(raw_image);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    Rgb rgb;
    rgb.width = heif_image_get_width(image.get(), heif_channel_interleaved);
    rgb.height = heif_image_get_height(image.get(), heif_channel_interleaved);
    // Comes before the resize, because a negative side converted to std::size_t would ask for an
    // enormous buffer.
    if (plane == nullptr || rgb.width <= 0 || rgb.height <= 0)
        return std::nullopt;
    rgb.pixels.resize(static_cast<std::size_t>(rgb.width) * rgb.height * 3);
    // Copies row by row to drop the padding: source rows are `stride` bytes apart, the rows in Rgb
    // exactly width * 3.
    for (int y = 0; y < rgb.height; ++y)
        std::copy_n(plane + static_cast<std::size_t>(y) * stride, rgb.width * 3,
                    &rgb.pixels[static_cast<std::size_t>(y) * rgb.width * 3]);
    return rgb;
}

// PNG, WebP, TIFF, BMP and GIF through Qt's readers, turned upright, laid on white.
std::optional<Rgb> qt_rgb(const std::vector<unsigned char>& data, int long_side) {
    // fromRawData wraps the bytes without copying them, so `data` must stay alive while the reader
    // works.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    // Makes read() apply the stored orientation, so the result must not go through oriented() as
    // well.
    reader.setAutoTransform(true);
    // Without a valid size both the limit test and the scaled reading are skipped. With one, 8000
    // x 6000 at a `long_side` of 400 is read as 1600 x 1200 where the format's reader can scale,
    // which leaves the box filter four source pixels per output pixel each way.
    const QSize size = reader.size();
    if (size.isValid() && static_cast<std::int64_t>(size.width()) * size.height() > kMaxPhotoPixels)
        return std::nullopt;
    // Readers that can scale while decoding do so; the box filter does the rest.
    if (size.isValid() && std::max(size.width(), size.height()) > 4 * long_side &&
        reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(size.scaled(4 * long_side, 4 * long_side, Qt::KeepAspectRatio));
    const QImage read = reader.read();
    if (read.isNull())
        return std::nullopt;
    // JPEG has no transparency. Painting over white blends see-through pixels into the background,
    // and whatever format Qt produced ends up as three bytes per pixel.
    QImage flat(read.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    {
        // The inner block destroys the painter, and so ends the painting, before the rows of
        // `flat` are read.
        QPainter painter(&flat);
        painter.drawImage(0, 0, read);
    }
    Rgb rgb;
    rgb.width = flat.width();
    rgb.height = flat.height();
    rgb.pixels.resize(static_cast<std::size_t>(rgb.width) * rgb.height * 3);
    // QImage aligns its rows to four bytes: 101 pixels take 303 bytes in a row of 304. Copying
    // each row by itself leaves the padding out.
    for (int y = 0; y < rgb.height; ++y)
        std::copy_n(flat.constScanLine(y), rgb.width * 3,
                    &rgb.pixels[static_cast<std::size_t>(y) * rgb.width * 3]);
    return rgb;
}

} // namespace

// Anything but a JPEG gives nullopt, even if photo_thumbnail could read it. The pixels are used as
// stored, so a photo with an orientation tag comes out unturned.
std::optional<std::string> jpeg_thumbnail(const std::filesystem::path& photo, int long_side) {
    if (long_side < 1)
        return std::nullopt;
    const std::optional<std::vector<unsigned char>> data = read_jpeg_file(photo);
    if (!data)
        return std::nullopt;
    std::optional<Rgb> rgb = decode_jpeg_rgb(data->data(), data->size(), long_side);
    if (!rgb)
        return std::nullopt;
    return encode_thumbnail(std::move(*rgb), long_side);
}

namespace {

// Content alone picks the reader, and Qt gets whatever the two signature tests do not claim. If
// the chosen reader fails, no other one is tried. An empty file is turned away first, together
// with one that could not be read.
std::optional<std::string> thumbnail_of_data(const std::optional<std::vector<unsigned char>>& data,
                                             int long_side) {
    if (!data || data->empty())
        return std::nullopt;
    std::optional<Rgb> rgb;
    if (is_jpeg(*data))
        rgb = jpeg_rgb(*data, long_side);
    else if (looks_like_heif_data(*data))
        rgb = heif_rgb(*data);
    else
        rgb = qt_rgb(*data, long_side);
    if (!rgb)
        return std::nullopt;
    return encode_thumbnail(std::move(*rgb), long_side);
}

} // namespace

std::optional<std::string> photo_thumbnail(const std::filesystem::path& photo, int long_side) {
    // Tested before the file is opened, so a useless request costs no reading; the scaling code
    // also relies on a length of at least 1.
    if (long_side < 1)
        return std::nullopt;
    return thumbnail_of_data(read_photo_file(photo), long_side);
}

// Reads from the descriptor's present position, so a caller that has already read from it must go
// back to the start first. Afterwards it is still open, with its position moved by the reading.
std::optional<std::string> photo_thumbnail_of_open_file(int fd, int long_side) {
    if (long_side < 1)
        return std::nullopt;
    return thumbnail_of_data(read_open_file(fd), long_side);
}

} // namespace plotwell
