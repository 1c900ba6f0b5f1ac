#pragma once
// Times written as people on the site read them: in the machine's local time.

#include <ctime>
#include <string>

namespace plotwell {

// `when` in local time, written with strftime's `format`; empty when it
// cannot be written.
std::string local_time_in(std::time_t when, const char* format);

// "YYYY-MM-DD HH:MM:SS" in local time: the form EXIF gives capture times in,
// so a file's time can stand in for a photo's capture time.
std::string local_seconds_text(std::time_t when);

} // namespace plotwell
