#pragma once
// One desk folder made by the folder phase, as the barcode scan and the
// manifest use it.

#include <filesystem>
#include <string>

namespace plotwell {

inline constexpr const char* POD_DESK = "Pod Desk";
inline constexpr const char* STANDARD_DESK = "Standard Desk";

struct DeskRecord {
    std::string folder;         // the section's folder name
    std::string desk;           // the desk folder's name
    std::filesystem::path path; // full path of the desk folder
    std::string type;           // POD_DESK or STANDARD_DESK
    std::string section;        // the section's key
    std::string locator;        // the desk's locator; empty for "Desk {n}" desks
};

} // namespace plotwell
