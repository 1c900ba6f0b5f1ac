#pragma once
// Reads one photo file and decodes it to grey, picking the reader by the
// file's content. One decoder per thread: it keeps its buffers between
// photos.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/fs_ops.h"
#include "imaging/byte_buffer.h"
#include "imaging/decode_status.h"
#include "imaging/jpeg_grey.h"
#include "imaging/qt_grey.h"

namespace plotwell {

// Files larger than this are refused without being read.
inline constexpr std::size_t kMaxPhotoFileBytes = std::size_t{256} << 20;

class PhotoDecoder {
public:
    // Told, once the photo's header has been read and before its pixels take
    // any memory, how many pixels it has (-1 when the header did not say) and
    // the bytes that decoding them to grey takes at most, the file's bytes
    // included; may wait (for a memory budget). A JPEG larger than its
    // header is asked for before the rest of its file is read.
    using BeforePixels = std::function<void(std::int64_t pixels, std::size_t decode_bytes)>;

    // On success image() is valid until the next call.
    DecodeStatus decode(const std::filesystem::path& path, const BeforePixels& before_pixels = {});
    // The same for a file the caller has opened for reading; the descriptor
    // is read from where it stands and stays open.
    DecodeStatus decode_open_file(int fd, const BeforePixels& before_pixels = {});
    // Frees the buffers that a large photo grew; smaller ones are kept for
    // the next photo.
    void trim();
    const GreyImage& image() const { return image_; }

private:
    // Checks that the open file can be a photo; its size as a hint.
    DecodeStatus check_file(int fd, std::size_t& size_hint);
    // Reads on from where file_ ends, up to `limit` bytes in all; `at_end`
    // when the end of the file was reached.
    DecodeStatus read_file(int fd, std::size_t size_hint, std::size_t limit, bool& at_end);

    ByteBuffer file_;
    ByteBuffer grey_;
    GreyImage image_;
    JpegGreyDecoder jpeg_;
    QtGreyDecoder qt_;
};

} // namespace plotwell
