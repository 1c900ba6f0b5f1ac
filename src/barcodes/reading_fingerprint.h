#pragma once
// What decides a photo's reading, as one fingerprint for the photo cache:
// the recipe's and the reader's parameters field by field, a hash of every
// source file of the reading code taken when the program was built, and the
// versions of the libraries that decode and read. Any change of the reading
// code, a comment included, makes the readings of older builds unused; the
// same build always finds its own.

#include <string>
#include <string_view>
#include <vector>

#include "barcodes/barcode_passes.h"

namespace plotwell {

// The parameters as text, one named field after the other: the recipe's
// (recipe_text) and the reader's options.
std::string reading_parameters_text(const Recipe& recipe, const ReaderOptions& options);

// The SHA-256 of the reading code's sources (every file of src/imaging and
// src/barcodes), taken at build time.
std::string_view reading_source_hash();

// The fingerprint (SHA-256, hex) of readings made with these parameters by
// code of this source hash, kept in the encoded form `cache_format`
// (kReadingCodecFormat).
std::string reading_fingerprint_of(const Recipe& recipe, const ReaderOptions& options,
                                   std::string_view source_hash, int cache_format);

// The fingerprint of what this build reads with reading_recipe(
// matrix_reader), its readings kept in reading_codec.h's form.
std::string reading_fingerprint(bool matrix_reader = true);

} // namespace plotwell
