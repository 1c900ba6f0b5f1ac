#pragma once
// A photo's reading as bytes and back: the form the photo cache keeps (it
// stores the bytes, knowing nothing of what they hold) and the form a
// reader process answers with.

#include <optional>
#include <string>
#include <string_view>

#include "barcodes/barcode_passes.h"
#include "base/result.h"

namespace plotwell {

// Raised whenever the encoded form changes: it is part of the reading's
// fingerprint (reading_fingerprint.h), so bytes of an older form are never
// looked up, the photos are read again.
inline constexpr int kReadingCodecFormat = 3;

// What a reading gave: the symbols, or the reader's error text.
using CachedReading = Result<PhotoSymbols>;

// The reading as bytes; decode_reading gives an equal reading back, or
// nullopt for bytes that are not a whole reading.
std::string encode_reading(const CachedReading& reading);
std::optional<CachedReading> decode_reading(std::string_view bytes);

} // namespace plotwell
