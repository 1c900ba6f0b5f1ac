#pragma once
// JPEG straight to grey with libjpeg-turbo: the luma plane only, no colour
// conversion.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/byte_buffer.h"
#include "imaging/decode_status.h"

namespace plotwell {

class JpegGreyDecoder {
public:
    JpegGreyDecoder();
    ~JpegGreyDecoder();
    JpegGreyDecoder(const JpegGreyDecoder&) = delete;
    JpegGreyDecoder& operator=(const JpegGreyDecoder&) = delete;

    // Decodes into `grey` (reused) and points `image` at it. A truncated
    // file or any fatal decoder error is a failure, even after warnings;
    // warnings alone (damaged but decodable data) are not.
    DecodeStatus decode(const std::uint8_t* data, std::size_t size, ByteBuffer& grey,
                        GreyImage& image);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace plotwell
