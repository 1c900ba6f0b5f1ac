#pragma once
// Reading rules for loosely typed configuration values, and the rules that
// turn keys into display names and display names back into keys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/json_document.h"

namespace plotwell {

// Digits are the ASCII digits 0-9; white space is any Unicode white space.
//
// Integer reading: integer as is, true 1, false 0, a finite real truncated
// toward zero, a text of optional white space, optional sign, decimal digits
// (single underscores between digits allowed), optional white space. Anything
// else, and every value that does not fit in int64 (big integers, huge reals,
// long digit texts), gives nullopt.
std::optional<std::int64_t> read_int(const Json& value);
std::optional<std::int64_t> read_int_text(std::string_view text);

// Real reading of a text: decimal with optional fraction and exponent
// (single underscores between digits allowed), or inf / infinity / nan in any
// letter case, with optional sign and surrounding white space.
std::optional<double> read_real_text(std::string_view text);

// Flag reading; `value` == nullptr means the key is absent. Off for absent,
// false, null, zero, the empty text, an empty object or array; on otherwise.
bool read_flag(const Json* value);

// The pod-count map of a `pod_counts` value (nullptr = absent): always an
// object. Accepts an object, a text holding a JSON object, or a text in the
// single-quoted literal form {'41': '8', '42': 6}; everything else is empty.
Json read_pod_counts(const Json* value);

// The text form in which the editor shows a value: a text unchanged, an
// integer in decimal, a real in its shortest round-trip form (8.0, 2.5, 1e-05,
// inf, nan), a boolean True/False, null as None, a big integer in decimal,
// containers with single-quoted texts ({'41': '8', '42': 6}, [1, 2.5, None]) so
// that a map shown this way reads back through read_pod_counts.
std::string value_text(const Json& value);

// Display-name rule: underscores to blanks, then title case per run of cased
// letters (Unicode aware). copy_and_print_room -> Copy And Print Room.
std::string display_name(std::string_view key);

// Key rule: trim white space at both ends, blanks (U+0020) to underscores,
// lower case (Unicode aware). " Server  Room" -> server__room.
std::string key_from_name(std::string_view name);

} // namespace plotwell
