#pragma once
// The attribute keys that code refers to by name, and the kinds of field an
// attribute is edited in. Every other file names these keys through the
// constants here.

#include <string_view>

namespace plotwell {

inline constexpr std::string_view kRoomAvailable = "room_available";
inline constexpr std::string_view kFolderName = "folder_name";
inline constexpr std::string_view kRoomLocator = "room_locator";
inline constexpr std::string_view kDesksStartLocator = "desks_start_locator";
inline constexpr std::string_view kDesksEndLocator = "desks_end_locator";
inline constexpr std::string_view kVariablePodSizes = "variable_pod_sizes";
inline constexpr std::string_view kMaxPodDeskSize = "max_pod_desk_size";
inline constexpr std::string_view kPodCounts = "pod_counts";
inline constexpr std::string_view kDeskCount = "desk_count";
inline constexpr std::string_view kUniqueDeskNumbers = "unique_desk_numbers";

// How a field of the section form shows a value and turns its text back into
// one. The catalogue gives each attribute one of these; a stored value gets
// the kind its own JSON kind calls for (see kind_for_value).
enum class FieldKind { Flag, Locator, Integer, Real, Text, PodCounts };

} // namespace plotwell
