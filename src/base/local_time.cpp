/*
 * Turns a time_t into local-time text through a 64-byte buffer, giving an empty string when the
 * conversion fails or nothing fits.
 */
#include "base/local_time.h"

namespace plotwell {

std::string local_time_in(std::time_t when, const char* format) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr)
        return {};
    char text[64];
    if (std::strftime(text, sizeof text, format, &local) == 0)
        return {};
    return text;
}

std::string local_seconds_text(std::time_t when) {
    return local_time_in(when, "%Y-%m-%d %H:%M:%S");
}

} // namespace plotwell
