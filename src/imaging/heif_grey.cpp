/*
 * Turns the primary image of a HEIF file held in memory into one grey byte per pixel, with libheif
 * doing the parsing and the colour conversion. The check by content comes first, the pixel count
 * lets a caller budget memory, and the decode then parses the same bytes again, since no context
 * is kept between calls. Counting and decoding both go through one guarded initialisation, so
 * neither depends on the other having run. Failures come back as -1 or as a status with text.
 */
#include "imaging/heif_grey.h"

#include <memory>
#include <mutex>
#include <string>

#include <libheif/heif.h>

namespace plotwell {

namespace {

// The longest side libheif may decode: its square stays within
// kMaxPhotoPixels, so no coded image (a grid tile included) can claim more.
constexpr int kMaxHeifSide = 14'142;
// 14142 squared is 199,996,164 and 14143 squared is 200,024,449, so kMaxPhotoPixels must lie
// between them. A change to the pixel limit stops the build here until kMaxHeifSide follows it.
static_assert(std::int64_t{kMaxHeifSide} * kMaxHeifSide <= kMaxPhotoPixels);
static_assert(std::int64_t{kMaxHeifSide + 1} * (kMaxHeifSide + 1) > kMaxPhotoPixels);

// Threads that arrive together wait until the first one's heif_init has returned, so none goes on
// with a half-initialised library.
void init_libheif() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

} // namespace

void prepare_heif_reader() {
    init_libheif();
}

namespace {

// The owners below are declared context first, then handle, then image, so they are released in
// the reverse order on every return.
struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

// libheif's message, without the line break that some of its messages end in.
std::string error_text(const heif_error& error) {
    // Building a std::string from a null pointer is undefined, so a missing message becomes empty
    // text and ends as "HEIF error".
    std::string text = error.message != nullptr ? error.message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "HEIF error" : text;
}

} // namespace

// Twelve bytes hold the box length, the "ftyp" mark and the major brand, four bytes each. Capping
// the size at 64 also keeps the cast to int in range for a file of any length.
bool looks_like_heif(const std::uint8_t* data, std::size_t size) {
    if (size < 12)
        return false;
    return heif_check_filetype(data, static_cast<int>(size < 64 ? size : 64)) ==
           heif_filetype_yes_supported;
}

std::int64_t heif_pixel_count(const std::uint8_t* data, std::size_t size) {
    init_libheif();
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        return -1;
    heif_context_set_maximum_image_size_limit(context.get(), kMaxHeifSide);
    // No pixels are decoded on this path: parsing the container is enough to learn the primary
    // image's size.
    if (heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr).code !=
        heif_error_Ok)
        return -1;
    heif_image_handle* raw_handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &raw_handle).code != heif_error_Ok)
        return -1;
    std::unique_ptr<heif_image_handle, HandleRelease> handle(raw_handle);
    // The width is widened first, so the product is formed in 64 bits.
    return std::int64_t{heif_image_handle_get_width(handle.get())} *
           heif_image_handle_get_height(handle.get());
}

DecodeStatus decode_heif_grey(const std::uint8_t* data, std::size_t size, ByteBuffer& grey,
                              GreyImage& image) {
    init_libheif();
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        return DecodeStatus::failure("cannot allocate a HEIF context");
    // The size checks below see the primary image only; the coded images
    // behind it (grid tiles) can claim far more in a few bytes, and libheif
    // would allocate and clear them whole (28009 x 26161 from 1.3 KB). No side
    // above kMaxHeifSide keeps every image it decodes within kMaxPhotoPixels.
    heif_context_set_maximum_image_size_limit(context.get(), kMaxHeifSide);
    // The context goes on reading from `data` instead of a copy, so the caller's bytes must stay
    // in place and unchanged until this function returns.
    heif_error error =
        heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr);
    if (error.code != heif_error_Ok)
        return DecodeStatus::failure(error_text(error));

    heif_image_handle* raw_handle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &raw_handle);
    if (error.code != heif_error_Ok)
        return DecodeStatus::failure(error_text(error));
    std::unique_ptr<heif_image_handle, HandleRelease> handle(raw_handle);

    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0)
        return DecodeStatus::failure("HEIF image has no size");
    if (static_cast<std::int64_t>(width) * height > kMaxPhotoPixels)
        return DecodeStatus::failure(too_many_pixels_text(width, height));

    heif_image* raw_image = nullptr;
    // Asking for interleaved RGB makes libheif convert whatever colour layout the file uses, so
    // the loop below handles three bytes per pixel and nothing else.
    error = heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                              heif_chroma_interleaved_RGB, nullptr);
    if (error.code != heif_error_Ok)
        return DecodeStatus::failure(error_text(error));
    std::unique_ptr<heif_image, ImageRelease> decoded(raw_image);

    int stride = 0;
    const std::uint8_t* rgb =
        heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    // The buffer and the loops use the decoded image's own size, not the size the handle gave, so
    // the limits are checked again on these values.
    const int out_width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int out_height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    if (rgb == nullptr || out_width <= 0 || out_height <= 0)
        return DecodeStatus::failure("HEIF image has no RGB plane");
    if (static_cast<std::int64_t>(out_width) * out_height > kMaxPhotoPixels)
        return DecodeStatus::failure(too_many_pixels_text(out_width, out_height));

    std::uint8_t* out = grey.reserve(static_cast<std::size_t>(out_width) * out_height);
    for (int y = 0; y < out_height; ++y) {
        // Rows can be padded: 101 pixels take 303 bytes, but the next row starts `stride` bytes
        // on. The grey rows are packed without gaps.
        const std::uint8_t* row = rgb + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint8_t* dst = out + static_cast<std::size_t>(y) * out_width;
        for (int x = 0; x < out_width; ++x)
            dst[x] = grey_of(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
    // The result points into `grey` and owns nothing, so it lasts only as long as that buffer is
    // left alone. Failures return before this line and leave `image` untouched.
    image = {out, out_width, out_height};
    return DecodeStatus::success();
}

} // namespace plotwell
