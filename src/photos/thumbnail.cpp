/*
 * Turns a JPEG photo into a small JPEG held in a string, with its long side at most the requested
 * length. The file is read into memory, its header is checked, and the decoder does the coarse
 * part of the shrinking while it decompresses. Averaging then brings the result to the exact size
 * before it is compressed again. Photos that are already small enough keep their dimensions. Any
 * failure along the way gives nullopt without a reason.
 */
#include "photos/thumbnail.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <turbojpeg.h>
#include <unistd.h>

#include "base/fs_ops.h"

#include "photos/byte_buffer.h"
#include "photos/photo_decoder.h"

namespace plotwell {

namespace {

constexpr int THUMBNAIL_QUALITY = 75;

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The stream works on a duplicate because fclose closes its descriptor, and the caller's must stay
// open. Both share one file position, so reading starts where the caller's descriptor stands and
// moves it along.
std::optional<std::vector<unsigned char>> read_jpeg_descriptor(int fd) {
    const int copy = ::dup(fd);
    if (copy < 0)
        return std::nullopt;
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(copy, "rb"));
    // A failed fdopen does not take over the descriptor, so the duplicate has to be closed by
    // hand.
    if (!file) {
        ::close(copy);
        return std::nullopt;
    }
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        data.insert(data.end(), chunk, chunk + n);
        // Checked after each chunk, so a file that keeps growing exceeds the limit by at most one
        // chunk in memory.
        if (data.size() > MAX_PHOTO_FILE_BYTES)
            return std::nullopt;
        // A short count means either the end of the file or an error; ferror tells them apart
        // after the loop.
        if (n < sizeof chunk)
            break;
    }
    if (std::ferror(file.get()) || data.size() < 3 || data[0] != 0xFF || data[1] != 0xD8 ||
        data[2] != 0xFF)
        return std::nullopt;
    return data;
}

// The smallest DCT scaling whose long side still reaches `long_side`; the
// largest reduction when every scaling reaches it.
tjscalingfactor pick_scale(int width, int height, int long_side) {
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    tjscalingfactor best{1, 1};
    const int long_in = std::max(width, height);
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom)
            continue; // no enlarging
        // For 4000 x 3000 and a long side of 400, 1/8 gives 500 and passes, leaving little for the
        // averaging step. For a long side of 600 it is skipped, and 2/8 with 1000 is the next
        // candidate. A photo shorter than the request stays at 1/1.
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
    std::vector<unsigned char> out(static_cast<std::size_t>(out_w) * out_h * 3);
    for (int oy = 0; oy < out_h; ++oy) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(oy) * height / out_h);
        // Widened to 64 bits so that the product cannot overflow. Going from 500 to 400, output 0
        // covers source 0 alone, while output 3 covers 3 and 4. At least one row is taken, which
        // keeps the divisor above zero.
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(oy + 1) * height / out_h));
        for (int ox = 0; ox < out_w; ++ox) {
            const int x0 = static_cast<int>(static_cast<std::int64_t>(ox) * width / out_w);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(ox + 1) * width / out_w));
            unsigned sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c];
            const unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 3, not 2.
            for (int c = 0; c < 3; ++c)
                out[(static_cast<std::size_t>(oy) * out_w + ox) * 3 + c] =
                    static_cast<unsigned char>((sum[c] + n / 2) / n);
        }
    }
    return out;
}

} // namespace

std::optional<std::string> jpeg_thumbnail(const std::filesystem::path& photo, int long_side) {
    // Opened without blocking and checked to be a regular file: a FIFO named
    // like a photo must not hold the report up.
    const Result<FileDescriptor> opened = open_regular_file(photo);
    if (!opened)
        return std::nullopt;
    return jpeg_thumbnail_of_open_file(opened->get(), long_side);
}

std::optional<std::string> jpeg_thumbnail_of_open_file(int fd, int long_side) {
    if (long_side < 1)
        return std::nullopt;
    const std::optional<std::vector<unsigned char>> data = read_jpeg_descriptor(fd);
    if (!data)
        return std::nullopt;
    Handle decompressor(tjInitDecompress());
    if (!decompressor)
        return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    // The dimensions come from the file, so they are bounded here, before they decide how much
    // memory the pixels get.
    if (tjDecompressHeader3(decompressor.get(), data->data(), data->size(), &width, &height,
                            &subsampling, &colorspace) != 0 ||
        width <= 0 || height <= 0 ||
        static_cast<std::int64_t>(width) * height > MAX_PHOTO_PIXELS)
        return std::nullopt;

    const tjscalingfactor scale = pick_scale(width, height, long_side);
    const int sw = TJSCALED(width, scale);
    const int sh = TJSCALED(height, scale);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(sw) * sh * 3);
    // Only a fatal error gives up. After a mere warning, such as for a file cut short, the pixels
    // decoded so far still make a thumbnail.
    if (tjDecompress2(decompressor.get(), data->data(), data->size(), rgb.data(), sw, 0, sh,
                      TJPF_RGB, TJFLAG_FASTDCT) != 0 &&
        tjGetErrorCode(decompressor.get()) == TJERR_FATAL)
        return std::nullopt;

    int out_w = sw, out_h = sh;
    if (std::max(sw, sh) > long_side) {
        if (sw >= sh) {
            out_w = long_side;
            // The short side follows in proportion, rounded: 500 x 375 at 400 becomes 400 x 300. A
            // strip of 1000 x 1 at 100 would round to 0, so it is held at 1.
            out_h = std::max(1, static_cast<int>((static_cast<std::int64_t>(sh) * long_side + sw / 2) / sw));
        } else {
            out_h = long_side;
            out_w = std::max(1, static_cast<int>((static_cast<std::int64_t>(sw) * long_side + sh / 2) / sh));
        }
        rgb = box_shrink(rgb, sw, sh, out_w, out_h);
    }

    Handle compressor(tjInitCompress());
    if (!compressor)
        return std::nullopt;
    // A null pointer makes TurboJPEG allocate the output, which must go back through tjFree on
    // both paths.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(compressor.get(), rgb.data(), out_w, 0, out_h, TJPF_RGB, &jpeg, &size,
                    TJSAMP_420, THUMBNAIL_QUALITY, 0) != 0) {
        tjFree(jpeg);
        return std::nullopt;
    }
    std::string bytes(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return bytes;
}

} // namespace plotwell
