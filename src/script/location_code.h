#pragma once
// The texts of location labels: a QR code on a desk or equipment folder's
// place that names the folder, "plotwell:loc/{folder path relative to the
// site, with /}". Such a text says where a photo was taken, never what is
// there: it is no asset code.

#include <optional>
#include <string>
#include <string_view>

namespace plotwell {

inline constexpr std::string_view kLocationCodePrefix = "plotwell:loc/";

// True for a location label's text: it starts with kLocationCodePrefix.
bool is_location_code(std::string_view text);

// The text of the label of the folder at `relative_folder` (e.g.
// "Open Office/ABC.01.E.41A").
std::string location_code(std::string_view relative_folder);

// The folder a location label's text names; nullopt for any other text and
// for a label naming no folder.
std::optional<std::string> location_folder(std::string_view text);

} // namespace plotwell
