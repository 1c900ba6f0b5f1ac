/*
 * Decodes a JPEG held in memory to 8-bit grey pixels through one TurboJPEG handle, opened by the
 * constructor and freed by the destructor. A decode reads the header, checks the size, and only
 * then reserves the caller's buffer and fills it, so no memory is taken for an image over the
 * limit.
 */
#include "script/jpeg_grey.h"

#include <string>

#include <turbojpeg.h>

namespace plotwell {

std::string too_many_pixels_text(std::int64_t width, std::int64_t height) {
    return "Image size (" + std::to_string(width) + "x" + std::to_string(height) +
           " pixels) exceeds the limit of " + std::to_string(MAX_PHOTO_PIXELS) +
           " pixels, could be a decompression bomb";
}

JpegGreyDecoder::JpegGreyDecoder() : handle_(tjInitDecompress()) {}

JpegGreyDecoder::~JpegGreyDecoder() {
    if (handle_ != nullptr)
        tjDestroy(handle_);
}

DecodeStatus JpegGreyDecoder::decode(const std::uint8_t* data, std::size_t size, ByteBuffer& grey,
                                     GreyImage& image) {
    if (handle_ == nullptr)
        return DecodeStatus::failure(tjGetErrorStr2(nullptr), true);
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle_, data, static_cast<unsigned long>(size), &width, &height,
                            &subsampling, &colorspace) != 0)
        return DecodeStatus::failure(tjGetErrorStr2(handle_), true);
    // A datastream of tables only passes the header call without a size; the
    // decode call then fails, and after a warning its failure looks like one.
    if (width <= 0 || height <= 0)
        return DecodeStatus::failure("JPEG datastream contains no image", true);
    // Widened before multiplying: 65535 x 65535 is 4294836225, more than a 32-bit int holds.
    if (static_cast<std::int64_t>(width) * height > MAX_PHOTO_PIXELS)
        return DecodeStatus::failure(too_many_pixels_text(width, height));
    std::uint8_t* pixels = grey.reserve(static_cast<std::size_t>(width) * height);
    // The pitch equals the width, so rows lie without padding and width * height bytes are enough.
    if (tjDecompress2(handle_, data, static_cast<unsigned long>(size), pixels, width, width, height,
                      TJPF_GRAY, 0) != 0) {
        std::string error = tjGetErrorStr2(handle_);
        // TurboJPEG also returns nonzero for mere warnings, with pixels already written. Those
        // pixels are kept, unless the text says the data ended early.
        const bool warning = tjGetErrorCode(handle_) == TJERR_WARNING;
        const bool truncated = error.find("Premature end") != std::string::npos;
        if (!warning || truncated) {
            // CMYK and YCCK photos cannot go straight to grey here.
            const bool other = !warning && (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK);
            return DecodeStatus::failure(std::move(error), other);
        }
    }
    // The image points into the memory of grey, so it is valid only while that buffer is kept
    // unchanged.
    image = {pixels, width, height};
    return DecodeStatus::success();
}

} // namespace plotwell
