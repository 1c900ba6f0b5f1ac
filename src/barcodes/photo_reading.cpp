/*
 * Decodes a photo from an open descriptor to grey and runs the barcode passes on it, asking a
 * memory gate before the pixels are taken. The gate's token is held by read() rather than by the
 * step that obtains it, so that it covers the buffers until they are trimmed.
 */
#include "barcodes/photo_reading.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <unistd.h>

#include "imaging/decode_budget.h"

namespace plotwell {

std::size_t photo_reading_bytes(std::int64_t pixels, std::size_t decode_bytes) {
    // An unknown size (-1) adds nothing to the decoder's own need; 1000 pixels add 2000 bytes.
    return decode_bytes +
           static_cast<std::size_t>(std::max<std::int64_t>(pixels, 0)) * kReadBytesPerPixel;
}

MemoryGate shared_budget_gate() {
    return [](std::size_t bytes) -> std::shared_ptr<void> {
        return std::make_shared<DecodeBudget::Reservation>(shared_decode_budget().reserve(bytes));
    };
}

PhotoReading::PhotoReading(bool matrix_reader) : reader_(reading_recipe(matrix_reader)) {}

Result<PhotoSymbols> PhotoReading::read(int fd, const MemoryGate& gate) {
    // Outlives decode_and_read: released on return, after both trims, also when reading failed.
    std::shared_ptr<void> memory;
    Result<PhotoSymbols> symbols = decode_and_read(fd, gate, memory);
    decoder_.trim();
    reader_.trim(kKeptBufferBytes);
    return symbols;
}

// Read without blocking (the caller opened it so, and checked it to be a
// regular file), so nothing can be swapped in between.
Result<PhotoSymbols> PhotoReading::decode_and_read(int fd, const MemoryGate& gate,
                                                   std::shared_ptr<void>& memory) {
    // The descriptor's offset may stand anywhere after earlier use.
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return Error{std::strerror(errno)};
    const DecodeStatus status =
        decoder_.decode_open_file(fd, [&](std::int64_t pixels, std::size_t decode_bytes) {
            if (gate)
                memory = gate(photo_reading_bytes(pixels, decode_bytes));
        });
    if (!status.ok())
        return Error{status.error()};
    std::optional<PhotoSymbols> symbols = reader_.read(decoder_.image());
    if (!symbols)
        return Error{"the barcode decoder could not take the image"};
    return std::move(*symbols);
}

} // namespace plotwell
