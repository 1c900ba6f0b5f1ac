#pragma once
// Outcome of decoding one photo to grey.

#include <cstdint>
#include <string>

#include "base/result.h"

namespace plotwell {

// Success, or the reader's description of the failure; a failure may add
// that the data could suit a more general reader.
class DecodeStatus : public Result<void> {
public:
    DecodeStatus() = default;
    static DecodeStatus success() { return {}; }
    static DecodeStatus failure(std::string error, bool try_other = false) {
        return DecodeStatus(Error{std::move(error)}, try_other);
    }
    bool try_other_reader() const { return try_other_reader_; }

private:
    DecodeStatus(Error error, bool try_other)
        : Result<void>(std::move(error)), try_other_reader_(try_other) {}
    bool try_other_reader_ = false;
};

// "Image size ({w}x{h} pixels) exceeds the limit of ... pixels"
std::string too_many_pixels_text(std::int64_t width, std::int64_t height);

} // namespace plotwell
