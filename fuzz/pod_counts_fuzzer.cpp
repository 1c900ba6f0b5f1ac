// pod_counts in all its forms: the input as a text value (JSON text or the
// single-quoted literal form) and, when it is JSON, the parsed value itself.
// The result is always a map; its counts go through the integer reading; and
// a map of plain values shown as text (the editor's form) reads back to the
// same map.

#include <cmath>
#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "config/locators.h"
#include "config/readings.h"
#include "fuzz_support.h"

using namespace plotwell;

namespace {

// An encoded surrogate (U+D800 to U+DFFF), which only escapes produce. The
// text form shows a lone surrogate as an escape; when that text is also valid
// JSON, a high and a low one in a row read back as one character, as they do
// in the JSON reader, so such maps are left out of the round trip.
bool has_surrogate(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) == 0xED &&
            static_cast<unsigned char>(text[i + 1]) >= 0xA0)
            return true;
    }
    return false;
}

// Values that the text form writes in a notation the literal form reads back.
bool plain_value(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return true;
    case Json::value_t::string:
        return !has_surrogate(value.get_ref<const std::string&>());
    case Json::value_t::number_float:
        return std::isfinite(value.get<double>());
    case Json::value_t::binary:
        return big_integer_text(value).has_value();
    default:
        return false;
    }
}

void check_map(const Json& map) {
    fuzz::check(map.is_object(), "pod-count map is not a map");
    bool plain = true;
    for (const auto& [pod, count] : map.items()) {
        (void)read_int(count);
        (void)pod_size_hint(value_text(count));
        plain = plain && plain_value(count) && !has_surrogate(pod);
    }
    if (!plain)
        return;
    const std::string shown = value_text(map);
    const Json text(shown);
    const Json back = read_pod_counts(&text);
    if (!fuzz::same_json(back, map))
        fuzz::fail("map shown as text reads back differently:\n" + shown + "\n---\n" +
                   value_text(back));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Texts in the configuration come from the reader: valid UTF-8.
    if (utf8::validation_error(text))
        return 0;
    const Json value(text);
    check_map(read_pod_counts(&value));
    if (const std::optional<Json> doc = parse_json(text)) {
        const Json map = read_pod_counts(&*doc);
        fuzz::check(doc->is_object() ? fuzz::same_json(map, *doc) : map.empty(),
                    "a parsed value gives the wrong map");
        check_map(map);
    }
    return 0;
}
