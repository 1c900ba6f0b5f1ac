#pragma once
// More ZBar passes over the same decoded photo, after the full-size one:
// shrunk copies (sensor noise averages out, and large codes read better),
// turned copies and upright cut-outs of slanted bars (ZBar follows only rows
// and columns, so a 1D label tilted by more than about 15 degrees is missed
// otherwise).

#include <optional>
#include <string>
#include <vector>

#include "photos/bar_regions.h"
#include "photos/barcode_reader.h"
#include "photos/byte_buffer.h"

namespace plotwell {

// One pass over a photo. The photo shrunk by `shrink` (box average; 1 = as
// decoded) and turned by `degrees` about its centre (counter-clockwise as
// seen; 0 = not turned); or, with `cut_outs`, each stretch of slanted bars
// found on the photo shrunk by `shrink`, cut out of the full-size photo and
// turned upright.
struct ScanPass {
    int shrink = 1;
    double degrees = 0;
    bool cut_outs = false;
};

// The passes that follow the full-size one, in order.
const std::vector<ScanPass>& extra_scan_passes();

// Reads photos with the full-size pass and then the extra passes. One reader
// per thread: it keeps its scratch images between photos.
class MultiPassReader {
public:
    MultiPassReader();
    explicit MultiPassReader(std::vector<ScanPass> extras);

    // The texts of the full-size pass, exactly as read_barcodes gives them,
    // then the texts that only the extra passes found, in the order found.
    // An extra pass adds a text only when it is neither empty nor invalid
    // UTF-8, and an interleaved 2 of 5 text only when it has at least 10
    // digits (shorter ones come from noise and from the bars of other
    // symbols). nullopt when ZBar refuses the photo.
    std::optional<std::vector<std::string>> read(const GreyImage& photo);

    // One pass on its own, for measurement: start_photo, then read_pass as
    // often as wanted. Shrunk copies are kept until the next photo.
    void start_photo(const GreyImage& photo);
    std::vector<FoundSymbol> read_pass(const ScanPass& pass);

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
    SlantedBarFinder finder_;
    ByteBuffer turned_;
};

} // namespace plotwell
