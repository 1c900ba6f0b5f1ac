#include "barcodes/barcode_reader.h"

namespace plotwell {

// The photo readers are linked in; ZBar is the part that can be missing.
extern const bool kHasBarcodeLib = barcode_decoder_available();

} // namespace plotwell
