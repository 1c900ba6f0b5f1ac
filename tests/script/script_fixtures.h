#pragma once
// Sites in temporary folders and photos that really hold barcodes.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <libexif/exif-data.h>

#include <QImage>

#include "config/json_document.h"
#include "script/site_script.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace plotwell::script_test {

namespace fs = std::filesystem;

// A temporary folder holding one site folder (default name ABC), removed
// with everything in it afterwards.
class TempSite {
public:
    explicit TempSite(const std::string& site_name = "ABC");
    TempSite(const TempSite&) = delete;
    TempSite& operator=(const TempSite&) = delete;

    const fs::path& dir() const { return site_; }
    const fs::path& outer() const { return outer_.path(); }
    fs::path operator/(const std::string& relative) const { return site_ / relative; }

    void write_config(const Json& config) const;

    // Runs the script and returns its console lines.
    std::vector<std::string> run(ScriptOptions options = {}) const;

private:
    test::TempDir outer_;
    fs::path site_;
};

// The console lines as one text, a line break after each (for messages).
std::string joined(const std::vector<std::string>& lines);

// Lines that begin with `start`.
std::vector<std::string> lines_starting(const std::vector<std::string>& lines,
                                        std::string_view start);

using test::read_bytes;
using test::write_bytes;

// Every entry under `folder` as relative paths, sorted; folders end in "/".
std::vector<std::string> tree(const fs::path& folder);

enum class Symbology { Code128, QrCode };

// A white canvas of the given size with the barcode in its middle.
QImage barcode_image(std::string_view data, Symbology symbology = Symbology::Code128,
                     int width = 400, int height = 300);

// Writes the image in the format of the file's extension (jpg, jpeg, png,
// bmp, gif, tif, tiff, webp, heic). False when this machine cannot encode
// that format (HEIC without an HEVC encoder).
bool write_photo(const QImage& image, const fs::path& path);

// A photo holding the barcode, in the format of the file's extension.
void write_barcode_photo(const fs::path& path, std::string_view data,
                         Symbology symbology = Symbology::Code128);

// A photo holding a location label's QR code (location_code.h) of the
// folder at `relative_folder` and, beside it when given, a Code 128 asset
// code.
void write_location_photo(const fs::path& path, std::string_view relative_folder,
                          std::string_view asset_code = {});

// A section that makes pod desks `start`..`end` with 8 desks each.
Json pod_section(const std::string& folder_name, const std::string& start, const std::string& end);

// `jpeg` (a JPEG file's bytes) with an EXIF block holding the ASCII `text`
// under the EXIF tag `tag` (in the IFD the tag belongs to: the capture time
// in the EXIF IFD, others in IFD 0), as cameras write it.
std::string with_exif_text(const std::string& jpeg, int tag, const std::string& text);

// `jpeg` with `exif` saved as its APP1 block, right after the start marker.
std::string with_exif_block(const std::string& jpeg, ExifData& exif);

} // namespace plotwell::script_test
