#pragma once
// Reads one photo file and decodes it to grey, picking the reader by the
// file's content. One decoder per thread: it keeps its buffers between
// photos.

#include <filesystem>

#include "photos/byte_buffer.h"
#include "photos/decode_status.h"
#include "photos/jpeg_grey.h"
#include "photos/qt_grey.h"

namespace plotwell {

// Files larger than this are refused without being read.
inline constexpr std::size_t MAX_PHOTO_FILE_BYTES = std::size_t{256} << 20;

class PhotoDecoder {
public:
    // On success image() is valid until the next call.
    DecodeStatus decode(const std::filesystem::path& path);
    // The same for a file the caller has opened for reading; the descriptor
    // is read from where it stands and stays open.
    DecodeStatus decode_open_file(int fd);
    const GreyImage& image() const { return image_; }

private:
    DecodeStatus read_file(int fd);
    DecodeStatus decode_read();

    ByteBuffer file_;
    ByteBuffer grey_;
    GreyImage image_;
    JpegGreyDecoder jpeg_;
    QtGreyDecoder qt_;
};

} // namespace plotwell
