#pragma once
// Outcome of decoding one photo to grey.

#include <cstdint>
#include <string>

namespace plotwell {

struct DecodeStatus {
    bool ok = false;
    std::string error;             // the reader's description, when !ok
    bool try_other_reader = false; // the data may suit a more general reader

    static DecodeStatus success() { return {true, {}, false}; }
    static DecodeStatus failure(std::string error, bool try_other = false) {
        return {false, std::move(error), try_other};
    }
};

// "Image size ({w}x{h} pixels) exceeds the limit of ... pixels"
std::string too_many_pixels_text(std::int64_t width, std::int64_t height);

} // namespace plotwell
