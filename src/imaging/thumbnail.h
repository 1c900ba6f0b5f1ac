#pragma once
// Small JPEG thumbnails of photos for the site report.

#include <filesystem>
#include <optional>
#include <string>

namespace plotwell {

inline constexpr int kThumbnailLongSide = 160;

// A thumbnail of a JPEG photo, as the bytes of a JPEG file whose long side is
// at most `long_side` pixels (about that size for photos larger than it).
// The photo is decoded with libjpeg-turbo's DCT scaling at the smallest
// scale that still covers `long_side` (1/8 for camera photos), so the
// full-size pixels are never made, then averaged down to size. nullopt when
// the file is not a JPEG, too large, or cannot be decoded to RGB (CMYK, damaged).
// Safe to call on several threads at once.
std::optional<std::string> jpeg_thumbnail(const std::filesystem::path& photo,
                                          int long_side = kThumbnailLongSide);

// A colour thumbnail of a photo of any format the run reads (JPEG, PNG,
// HEIC/HEIF, WebP, TIFF, BMP, GIF), as JPEG bytes whose long side is at most
// `long_side` pixels, turned upright as the photo says. The thumbnail a
// camera or phone embedded (EXIF in a JPEG, a HEIF thumbnail image) is used
// when it is there, so the full photo is seldom decoded; transparent pixels
// show on white. nullopt when the file is none of these formats, too large,
// or cannot be decoded. Safe to call on several threads at once.
std::optional<std::string> photo_thumbnail(const std::filesystem::path& photo,
                                           int long_side = kThumbnailLongSide);

// The same for a regular file the caller has opened for reading (read from
// where it stands; the descriptor stays open).
std::optional<std::string> photo_thumbnail_of_open_file(int fd, int long_side = kThumbnailLongSide);

} // namespace plotwell
