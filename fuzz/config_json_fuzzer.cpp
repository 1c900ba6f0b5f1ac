// config.json reader, then writer: a document that the reader accepts must be
// written in the file's layout (ASCII only, no final line break) and read
// back to the same document, and writing that again gives the same text.

#include <cstdint>
#include <string>

#include "config/json_document.h"
#include "fuzz_support.h"

using namespace plotwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The text parser on its own, for bytes that are not UTF-8 as well.
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    std::string raw_error;
    if (!parse_json(raw, &raw_error))
        fuzz::check(!raw_error.empty(), "parse failure without a description");

    // The file reader: UTF-8 check, line breaks, parse.
    static fuzz::MemoryFile file("config.json");
    file.replace(data, size);
    const ConfigRead read = read_config(file.path());
    if (!read) {
        fuzz::check(read.failure() == ReadFailure::NotJson ||
                        read.failure() == ReadFailure::Unreadable,
                    "unexpected failure kind for a readable file");
        fuzz::check(!read.error().empty(), "read failure without a description");
        return 0;
    }

    const std::string text = dump_json(*read);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        fuzz::check(byte < 0x80 && (byte >= 0x20 || c == '\n'),
                    "written text holds a byte outside printable ASCII");
    }
    fuzz::check(!text.empty() && text.back() != '\n', "written text ends in a line break");

    std::string error;
    const std::optional<Json> again = parse_json(text, &error);
    if (!again)
        fuzz::fail("written text does not read back: " + error + "\n" + text);
    if (!fuzz::same_json(*read, *again))
        fuzz::fail("document changed through write and read:\n" + text + "\n---\n" +
                   dump_json(*again));
    if (dump_json(*again) != text)
        fuzz::fail("writing the read-back document gives another text:\n" + text);
    return 0;
}
