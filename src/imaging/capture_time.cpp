/*
 * Reads the start of an opened photo, checks that it is a JPEG and lets libexif parse the bytes
 * for a capture time. The text of a tag goes through exif_time, which either rewrites it or
 * refuses it, and a refusal moves on to the next tag. Nothing is kept between calls, and the
 * descriptor stays open for the caller.
 */
#include "imaging/capture_time.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include <libexif/exif-data.h>

namespace plotwell {

namespace {

struct ExifFree {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};

// "2026:12:01 09:12:44" as "2026-12-01 09:12:44"; nullopt for anything else
// (cameras without a clock write blanks or zeros).
std::optional<std::string> exif_time(const char* text, std::size_t size) {
    constexpr std::size_t kLength = 19;
    if (size < kLength)
        return std::nullopt;
    // Takes the first 19 characters by count, so the entry needs no closing NUL.
    std::string out(text, kLength);
    for (std::size_t i = 0; i < kLength; ++i) {
        const bool digit = out[i] >= '0' && out[i] <= '9';
        const char separator = i == 4 || i == 7     ? ':'
                               : i == 10            ? ' '
                               : i == 13 || i == 16 ? ':'
                                                    : 0;
        if (separator != 0 ? out[i] != separator : !digit)
            return std::nullopt;
    }
    out[4] = '-';
    out[7] = '-';
    // Zeros pass the digit check above, so a year 0000 or a month 00 is refused here.
    if (out.compare(0, 4, "0000") == 0 || out.compare(5, 2, "00") == 0)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<std::string> photo_capture_time_of_open_file(int fd) {
    std::vector<unsigned char> head(128 * 1024);
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n =
            ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read error both end the loop; the bytes read so far are still tried.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got < 4 || head[0] != 0xFF || head[1] != 0xD8)
        return std::nullopt;
    std::unique_ptr<ExifData, ExifFree> exif(
        exif_data_new_from_data(head.data(), static_cast<unsigned>(got)));
    if (!exif)
        return std::nullopt;
    // The order is the preference: a blank original time falls through to DATE_TIME.
    for (const ExifTag tag : {EXIF_TAG_DATE_TIME_ORIGINAL, EXIF_TAG_DATE_TIME}) {
        const ExifEntry* entry = exif_data_get_entry(exif.get(), tag);
        if (entry == nullptr || entry->format != EXIF_FORMAT_ASCII || entry->data == nullptr)
            continue;
        if (auto time = exif_time(reinterpret_cast<const char*>(entry->data), entry->size))
            return time;
    }
    return std::nullopt;
}

} // namespace plotwell
