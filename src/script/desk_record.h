#pragma once
// One desk folder made by the folder phase, as the barcode scan and the
// manifest use it.

#include <filesystem>
#include <string>
#include <vector>

namespace plotwell {

inline constexpr const char* kPodDesk = "Pod Desk";
inline constexpr const char* kStandardDesk = "Standard Desk";

struct DeskRecord {
    std::string folder;         // the section's folder name
    std::string desk;           // the desk folder's name
    std::filesystem::path path; // full path of the desk folder
    std::string type;           // kPodDesk or kStandardDesk
    std::string section;        // the section's key
    std::string locator;        // the desk's locator; empty for "Desk {n}" desks
};

// One barcode of a desk folder's scan result: its text, its symbology as
// the reader names it (ZBar: "CODE-128", "QR-Code", "EAN-13", ...; zxing-cpp:
// "DataMatrix", "PDF417", "Aztec", "MicroQRCode", "MaxiCode") and the photo
// it was first found in.
struct DeskCode {
    std::string text;
    std::string symbology;
    std::filesystem::path photo;

    bool operator==(const DeskCode&) const = default;
};

// A desk folder's scan result: distinct texts, in the order of the
// manifest's barcode columns.
using DeskCodes = std::vector<DeskCode>;

} // namespace plotwell
