#pragma once
// Reading and writing config.json.
//
// Values are nlohmann::ordered_json. The reader keeps member order, takes the
// first position and the last value of a duplicate key, accepts the bare words
// NaN, Infinity and -Infinity as reals and tells integers (no fraction, no
// exponent) from reals. Integers that do not fit in 64 bits are kept exactly:
// they are stored as a binary value with subtype kBigIntegerSubtype holding
// their decimal text, and the writer writes that text back unchanged. The
// readings in readings.h treat such a value as an integer that does not fit.
//
// The writer produces the file's one fixed layout byte for byte: four blanks
// of indentation per level, "," at line ends, ": " after keys, ASCII-only
// escapes with lower-case hex, reals in their shortest round-trip form, "{}"
// and "[]" for empty containers, no line break at the end.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace plotwell {

using Json = nlohmann::ordered_json;

inline constexpr std::uint64_t kBigIntegerSubtype = 0x42;

// A big integer value (decimal text, optional leading '-').
Json make_big_integer(std::string_view decimal_text);
// The decimal text of a big integer value, or nullopt for any other value.
std::optional<std::string> big_integer_text(const Json& value);

// Parses one JSON document. On failure returns nullopt and sets `error` to a
// description of the fault with its position, for example
// "Expecting value: line 1 column 1 (char 0)". A leading byte-order mark and
// empty text are failures. `text` must be valid UTF-8 (see read_config).
std::optional<Json> parse_json(std::string_view text, std::string* error = nullptr);

// The exact text the writer puts into config.json for `doc`.
std::string dump_json(const Json& doc);

enum class ReadFailure {
    None,
    Absent,     // nothing exists at the path
    NotJson,    // the text is not one JSON document (empty, BOM, syntax)
    Unreadable, // exists but cannot be read: a folder, no permission, not UTF-8
};

// The document, or the kind of failure and the reader's description of it.
class ConfigRead : public Result<Json> {
public:
    ConfigRead(Json doc) : Result<Json>(std::move(doc)) {}
    ConfigRead(ReadFailure failure, std::string error)
        : Result<Json>(Error{std::move(error)}), failure_(failure) {}
    ReadFailure failure() const { return failure_; }

private:
    ReadFailure failure_ = ReadFailure::None;
};

// Reads and parses the file at `path`. Never throws.
ConfigRead read_config(const std::filesystem::path& path);

// Writes `doc` to `path`, replacing the file atomically: the text goes to a
// temporary file in the same folder, which is then renamed over `path`, so a
// failed write leaves the old file as it was. A link is written through to
// the file it names (a dangling link too); the file keeps its owner, group
// and mode. A file the user cannot write is refused ("[Errno 13] Permission
// denied: '...'"), never replaced. Where no temporary file can be made in the
// folder, or the owner or group cannot be kept, the file is written in place.
// Fails with the operating system's description of what went wrong. Never
// throws.
Result<void> write_config(const std::filesystem::path& path, const Json& doc);

} // namespace plotwell
