#pragma once
// More ZBar passes over the same decoded photo, after the full-size one:
// shrunken copies (sensor noise averages out, so noisy phone photos read)
// and turned copies (ZBar follows only rows and columns, so a 1D label tilted
// by more than about 15 degrees is missed otherwise).

#include <optional>
#include <string>
#include <vector>

#include "script/byte_buffer.h"

namespace plotwell {

// One pass: the photo shrunk by `shrink` (box average; 1 = as decoded), then
// turned by `degrees` about its centre (0 = not turned).
struct ScanPass {
    int shrink = 1;
    double degrees = 0;
};

// The passes that follow the full-size one, in order.
const std::vector<ScanPass>& extra_scan_passes();

// A symbol as ZBar returns it: its zbar_symbol_type_t and its data bytes.
struct FoundSymbol {
    int type = 0;
    std::string data;
};

// ZBar at its default settings over one image with a fresh scanner; nullopt
// when ZBar refuses the image.
std::optional<std::vector<FoundSymbol>> read_symbols(const GreyImage& image);

// Each output pixel is the rounded mean of a `factor` x `factor` block; rows
// and columns that do not fill a whole block are left out. `out` is reused.
GreyImage shrink_box(const GreyImage& source, int factor, ByteBuffer& out);

// The image turned by `degrees` (counter-clockwise as seen, bilinear) on a
// canvas just large enough to hold all of it; the corners are mid grey.
// `out` is reused.
GreyImage turn_image(const GreyImage& source, double degrees, ByteBuffer& out);

// Reads one photo with the full-size pass and then the extra passes. One
// reader per thread: it keeps its scratch images between photos.
class MultiPassReader {
public:
    MultiPassReader();
    explicit MultiPassReader(std::vector<ScanPass> extras);

    // The texts of the full-size pass, exactly as read_barcodes gives them,
    // then the texts that only the extra passes found, in the order found.
    // An extra pass adds a text only when it is valid UTF-8, and an
    // interleaved 2 of 5 text only once two extra passes have read it (noise
    // gives false ones). nullopt when ZBar refuses the photo.
    std::optional<std::vector<std::string>> read(const GreyImage& photo);

    // For measurement: starts on a photo, then gives the image one pass
    // scans (valid until the next call). Shrunk copies are kept per photo.
    void start_photo(const GreyImage& photo);
    GreyImage pass_image(const ScanPass& pass);

private:
    struct Shrunk {
        int factor = 0;
        bool ready = false;
        GreyImage image;
        ByteBuffer pixels;
    };

    GreyImage shrunk(int factor);

    std::vector<ScanPass> extras_;
    GreyImage photo_;
    std::vector<Shrunk> shrunk_; // one per shrink factor in use
    ByteBuffer turned_;
};

} // namespace plotwell
