#pragma once
// Whether the text typed into a field of the section form reads the way a
// run reads the stored value, and why not. The text is stored as typed in
// any case; these rules only name what a run could not use.

#include <string>
#include <string_view>

#include "config/attributes.h"

namespace plotwell {

// The kind a field's text is read as: the catalogue's kind for a known key
// (a count stays a count even once stored as text), else `shown_kind`.
FieldKind reading_kind(std::string_view key, FieldKind shown_kind);

// Why the text of the field of `key` does not read; empty when it reads.
// Integer fields need a whole number (the integer reading); real fields a
// number; the start and end locators of a pod range must end in a pod
// number. Locator texts are those of the field, without the site prefix.
// Empty locators and other kinds always read.
std::string field_text_problem(std::string_view key, FieldKind shown_kind, std::string_view text);

// Why a pod range from `start` to `end` (both readable locators as typed
// in their fields) makes no pod desks: another prefix at the end, or a
// range that runs backwards; empty when it reads or when either is empty or
// unreadable (field_text_problem names that).
std::string pod_range_problem(std::string_view start, std::string_view end);

} // namespace plotwell
