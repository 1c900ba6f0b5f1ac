#pragma once
// When a photo was taken, as its camera recorded it in the photo's EXIF
// block (JPEG), for the site report's survey dates.

#include <optional>
#include <string>

namespace plotwell {

// The EXIF capture time (DateTimeOriginal, else DateTime) of the regular
// file the caller has opened, as "YYYY-MM-DD HH:MM:SS" in the camera's own
// clock; nullopt when the file has none or it does not read as a time. Reads
// the first 128 KiB with pread (the descriptor's position is left alone).
std::optional<std::string> photo_capture_time_of_open_file(int fd);

} // namespace plotwell
