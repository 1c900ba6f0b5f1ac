#pragma once
// Which directory entries count as photos.

#include <string_view>

namespace plotwell {

// The text from the name's last dot to its end; empty when the name has no
// dot, or when its only dots stand at its very start (".jpg", "..jpg").
std::string_view name_extension(std::string_view name);

// True when the lower-cased extension is one of .bmp .gif .jpg .png .tif
// .heic .jpeg .tiff .webp.
bool is_photo_name(std::string_view name);

} // namespace plotwell
