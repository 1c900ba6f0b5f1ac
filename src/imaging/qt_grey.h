#pragma once
// PNG, BMP, GIF, TIFF, WebP and anything else Qt's image reader knows, to
// grey through RGB.

#include <cstddef>
#include <cstdint>

#include <QImage>

#include "imaging/byte_buffer.h"
#include "imaging/decode_status.h"

namespace plotwell {

class QtGreyDecoder {
public:
    // Decodes into `grey` (reused) and points `image` at it. The format is
    // told by the content, not by the file name.
    DecodeStatus decode(const std::uint8_t* data, std::size_t size, ByteBuffer& grey,
                        GreyImage& image);

    // Frees the pixels kept from the last photo.
    void trim() { decoded_ = QImage(); }

private:
    QImage decoded_; // kept so the reader can reuse its pixels for the next photo
};

} // namespace plotwell
