#pragma once
// HEIC and other HEIF photos with libheif, to grey through RGB.

#include <cstddef>
#include <cstdint>

#include "imaging/byte_buffer.h"
#include "imaging/decode_status.h"

namespace plotwell {

// True when libheif recognises the data as a HEIF file it can decode.
bool looks_like_heif(const std::uint8_t* data, std::size_t size);

// The primary image's pixel count as its header tells it, or -1.
std::int64_t heif_pixel_count(const std::uint8_t* data, std::size_t size);

// Initialises libheif (it loads its plugins then); done by the first decode
// otherwise.
void prepare_heif_reader();

DecodeStatus decode_heif_grey(const std::uint8_t* data, std::size_t size, ByteBuffer& grey,
                              GreyImage& image);

} // namespace plotwell
