/*
 * Turns the text of a form field, or a pair of range ends, into a sentence saying why a run could
 * not use it, or into an empty string. A field is first given the kind it is read as, then tried
 * with the matching reading function. The range check leaves faults of a single locator to the
 * field check, so one mistake is not reported twice.
 */
#include "config/field_check.h"

#include "config/catalogue.h"
#include "config/locators.h"
#include "config/readings.h"

namespace plotwell {

namespace {

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

bool is_pod_locator(std::string_view key) {
    return key == kDesksStartLocator || key == kDesksEndLocator;
}

} // namespace

FieldKind reading_kind(std::string_view key, FieldKind shown_kind) {
    // Flags and pod counts keep the shown kind. Other fields follow the catalogue:
    // number_of_phones shown as Text is still checked as an Integer.
    if (shown_kind == FieldKind::Flag || shown_kind == FieldKind::PodCounts)
        return shown_kind;
    if (const AttributeInfo* info = find_attribute(key))
        return info->kind;
    return shown_kind;
}

std::string field_text_problem(std::string_view key, FieldKind shown_kind, std::string_view text) {
    switch (reading_kind(key, shown_kind)) {
    case FieldKind::Integer:
        if (read_int_text(text))
            return {};
        if (text.empty())
            return "Empty: a run reads no number here, and makes nothing for it.";
        return quoted(text) + " does not read as a whole number: a run makes nothing for it.";
    case FieldKind::Real:
        if (read_real_text(text))
            return {};
        if (text.empty())
            return "Empty: a run reads no number here.";
        return quoted(text) + " does not read as a number.";
    case FieldKind::Locator:
        if (!is_pod_locator(key) || text.empty())
            return {};
        try {
            // Using the same text for both ends makes a range of one locator, so only its own pod
            // number is tested, not order or prefix.
            if (!expand_pod_range(text, text))
                return quoted(text) + " does not end in a pod number: a run makes no pod desks.";
        } catch (const PodNumberOverflow&) {
            return quoted(text) + " has a pod number too long to read: a run makes no pod desks.";
        }
        return {};
    default:
        return {};
    }
}

std::string pod_range_problem(std::string_view start, std::string_view end) {
    if (start.empty() || end.empty())
        return {};
    std::optional<PodRange> pods;
    try {
        pods = expand_pod_range(start, end);
    } catch (const PodNumberOverflow&) {
        return {};
    }
    if (!pods)
        return {};
    // Prefixes are compared before the order, so a pair with different prefixes gets this message
    // even if its numbers also run backwards.
    if (pods->start_prefix != pods->end_prefix)
        return quoted(end) + " has another prefix than the start locator " + quoted(start) +
               ": a run makes no pod desks.";
    if (pods->empty())
        return "The range from " + quoted(start) + " to " + quoted(end) +
               " runs backwards: a run makes no pod desks.";
    return {};
}

} // namespace plotwell
