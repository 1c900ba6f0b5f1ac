#pragma once
// A growable byte buffer that keeps its memory between uses and never
// clears it: touching fresh pages is costly, so workers reuse one buffer for
// every photo.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plotwell {

class ByteBuffer {
public:
    // Makes room for `size` bytes (contents not kept when it grows).
    std::uint8_t* reserve(std::size_t size) {
        if (size > capacity_) {
            data_.reset();
            data_.reset(new std::uint8_t[size]);
            capacity_ = size;
        }
        size_ = size;
        return data_.get();
    }
    // Grows to `size` bytes, keeping the first size() bytes.
    std::uint8_t* grow(std::size_t size) {
        if (size > capacity_) {
            std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[size]);
            if (size_ > 0)
                std::copy(data_.get(), data_.get() + size_, bigger.get());
            data_ = std::move(bigger);
            capacity_ = size;
        }
        size_ = size;
        return data_.get();
    }
    // Frees the memory when it has grown past `keep` bytes.
    void trim(std::size_t keep) {
        if (capacity_ > keep) {
            data_.reset();
            capacity_ = 0;
            size_ = 0;
        }
    }
    void resize_down(std::size_t size) { size_ = size < size_ ? size : size_; }
    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

// Buffers up to this size are kept from one photo to the next (a 12-megapixel
// photo's grey pixels fit); larger ones are freed after their photo. A photo
// whose grey pixels pass it is a large photo.
inline constexpr std::size_t kKeptBufferBytes = std::size_t{64} << 20;

// An 8-bit grey image, rows packed without padding.
struct GreyImage {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// Pixel count above which a photo is refused before any pixel memory is
// allocated (a decompression bomb claims huge dimensions in a tiny file).
// 200 megapixels: the largest phone cameras (16320 x 12240) stay below it.
inline constexpr std::int64_t kMaxPhotoPixels = 200'000'000;

// Luma of an RGB pixel (ITU-R 601-2), rounded as image libraries do.
inline std::uint8_t grey_of(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint8_t>((r * 19595u + g * 38470u + b * 7471u + 0x8000u) >> 16);
}

} // namespace plotwell
