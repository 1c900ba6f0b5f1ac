#pragma once
// Reading one photo's barcodes from a descriptor: decoding it to grey, then
// the full-size pass and the extra passes. Where it runs (this process or a
// reader process) is the caller's choice.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "barcodes/barcode_passes.h"
#include "base/result.h"
#include "imaging/photo_decoder.h"

namespace plotwell {

// Bytes per pixel that reading a grey photo's barcodes holds beside the grey
// plane itself: the passes' scaled and turned copies and the readers' own
// buffers (measured on 200-megapixel photos).
inline constexpr std::size_t kReadBytesPerPixel = 2;

// The bytes one photo holds at most while it is decoded and read, once its
// header told `pixels` (-1: unknown) and decoding needs `decode_bytes`.
std::size_t photo_reading_bytes(std::int64_t pixels, std::size_t decode_bytes);

// Asked for `bytes` before a photo's pixels take memory; returns what must
// be kept alive until the photo is read and its buffers are given back (a
// reservation of a memory budget, or nothing).
using MemoryGate = std::function<std::shared_ptr<void>(std::size_t bytes)>;

// The gate of the budget that every photo read in this process shares.
MemoryGate shared_budget_gate();

// One reader's decoder and passes. One per thread: it keeps its buffers
// between photos.
class PhotoReading {
public:
    explicit PhotoReading(bool matrix_reader = true);

    // Reads the photo from the open file `fd` (from its start; the
    // descriptor stays open), its pixels taken only once `gate` lets them;
    // afterwards the buffers a large photo grew are given back.
    Result<PhotoSymbols> read(int fd, const MemoryGate& gate);

private:
    Result<PhotoSymbols> decode_and_read(int fd, const MemoryGate& gate,
                                         std::shared_ptr<void>& memory);

    PhotoDecoder decoder_;
    MultiPassReader reader_;
};

} // namespace plotwell
