#include "imaging/jpeg_grey.h"

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace plotwell {

std::string too_many_pixels_text(std::int64_t width, std::int64_t height) {
    return "Image size (" + std::to_string(width) + "x" + std::to_string(height) +
           " pixels) exceeds the limit of " + std::to_string(kMaxPhotoPixels) +
           " pixels, could be a decompression bomb";
}

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not
// return; ours jumps back to the decode call. Warnings (damaged but
// decodable data) are counted and otherwise kept quiet, except the end of
// the file coming early: a photo cut short is a failure.
struct ErrorManager {
    jpeg_error_mgr pub; // first, so that cinfo->err points at the whole struct
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

ErrorManager& error_manager(j_common_ptr cinfo) {
    return *reinterpret_cast<ErrorManager*>(cinfo->err);
}

[[noreturn]] void fail(j_common_ptr cinfo) {
    ErrorManager& err = error_manager(cinfo);
    err.pub.format_message(cinfo, err.message);
    std::longjmp(err.jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
    if (level >= 0)
        return; // trace output
    cinfo->err->num_warnings++;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF)
        fail(cinfo);
}

void no_output(j_common_ptr) {}

enum class Outcome { decoded, error, too_many_pixels, no_conversion };

} // namespace

struct JpegGreyDecoder::State {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
};

JpegGreyDecoder::JpegGreyDecoder() : state_(new State) {
    State& s = *state_;
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = fail;
    s.err.pub.emit_message = on_message;
    s.err.pub.output_message = no_output;
    s.err.message[0] = '\0';
    // jpeg_create_decompress only fails when out of memory, through error_exit.
    if (setjmp(s.err.jump) != 0) {
        state_.reset();
        return;
    }
    jpeg_create_decompress(&s.cinfo);
}

JpegGreyDecoder::~JpegGreyDecoder() {
    if (state_)
        jpeg_destroy_decompress(&state_->cinfo);
}

namespace {

// Everything between setjmp and the last libjpeg call lives here, with no
// object that has a destructor: a longjmp would skip it.
Outcome decode_rows(jpeg_decompress_struct& cinfo, ErrorManager& err, const std::uint8_t* data,
                    std::size_t size, ByteBuffer& grey, GreyImage& image) {
    if (setjmp(err.jump) != 0) {
        jpeg_abort_decompress(&cinfo);
        return err.pub.msg_code == JERR_CONVERSION_NOTIMPL ? Outcome::no_conversion
                                                           : Outcome::error;
    }
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // Tables without an image are an error ("JPEG datastream contains no image").
    jpeg_read_header(&cinfo, TRUE);
    if (static_cast<std::int64_t>(cinfo.image_width) * cinfo.image_height > kMaxPhotoPixels) {
        image.width = static_cast<int>(cinfo.image_width);
        image.height = static_cast<int>(cinfo.image_height);
        jpeg_abort_decompress(&cinfo);
        return Outcome::too_many_pixels;
    }
    // The luma plane only; CMYK and YCCK cannot be turned into grey here.
    cinfo.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    const JDIMENSION width = cinfo.output_width;
    std::uint8_t* pixels = grey.reserve(static_cast<std::size_t>(width) * cinfo.output_height);
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        JDIMENSION count = cinfo.output_height - first;
        if (count > 16)
            count = 16;
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = pixels + static_cast<std::size_t>(first + i) * width;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    image = {pixels, static_cast<int>(width), static_cast<int>(cinfo.output_height)};
    // Every row is in: whatever follows (even a missing end marker) cannot
    // change the picture.
    jpeg_abort_decompress(&cinfo);
    return Outcome::decoded;
}

} // namespace

DecodeStatus JpegGreyDecoder::decode(const std::uint8_t* data, std::size_t size, ByteBuffer& grey,
                                     GreyImage& image) {
    if (!state_)
        return DecodeStatus::failure("out of memory for the JPEG decoder", true);
    GreyImage decoded;
    switch (decode_rows(state_->cinfo, state_->err, data, size, grey, decoded)) {
    case Outcome::decoded:
        image = decoded;
        return DecodeStatus::success();
    case Outcome::too_many_pixels:
        return DecodeStatus::failure(too_many_pixels_text(decoded.width, decoded.height));
    case Outcome::no_conversion:
        return DecodeStatus::failure(state_->err.message, true);
    case Outcome::error:
        break;
    }
    return DecodeStatus::failure(state_->err.message);
}

} // namespace plotwell
