#pragma once
// What a reader process does: it prepares its libraries, puts its sandbox
// on and then reads the photos handed to it over its socket, one at a time,
// until the socket closes.
//
// Messages (reader_channel.h), program to reader:
//   'R' flags, with the photo's descriptor: read this photo
//   'F' flags, with the photo's descriptor: what a report shows of it
//   'G'                                     the memory asked for is granted
//   'T'                                     give back the buffers kept
// reader to program:
//   'H' text   ready; the text says why the sandbox is off (empty: on)
//   'B' bytes  the photo's header is read: wait until this much memory is
//              granted
//   'D' reading  the photo's reading (encode_reading)
//   'F' facts    its thumbnail and capture time (encode_photo_facts)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plotwell {

// The CPU time one photo may take in a reader; a reader past it is ended by
// the kernel (SIGXCPU), which costs that photo only. A 200-megapixel photo
// takes about 11 s here, a 12-megapixel one about 1 s.
inline constexpr int kReaderCpuSecondsPerPhoto = 300;

// Bits of the 'R' and 'F' messages' flags.
inline constexpr std::uint8_t kReadMatrix = 1;    // with the matrix reader's passes
inline constexpr std::uint8_t kReadThenAbort = 2; // abort() on receipt (tests only)

// What a report shows of a photo, made in a reader like its reading: the
// thumbnail and the EXIF capture time come from parsing the photo too.
struct PhotoFacts {
    std::string thumbnail;            // JPEG bytes; empty: none could be made
    std::optional<std::string> taken; // "YYYY-MM-DD HH:MM:SS" from the photo itself
    bool operator==(const PhotoFacts&) const = default;
};
std::string encode_photo_facts(const PhotoFacts& facts);
std::optional<PhotoFacts> decode_photo_facts(std::string_view bytes);

// Loads everything the decoders open lazily (Qt's image plugins, libheif's
// plugins, iconv's modules for ZBar's QR texts), so that nothing needs a
// file once the sandbox is on.
void prepare_reader_libraries();

// Serves the socket until it closes, then ends the process.
[[noreturn]] void run_reader_process(int socket);

} // namespace plotwell
