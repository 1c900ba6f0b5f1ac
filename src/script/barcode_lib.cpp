/*
 * Works out once, during static initialization, whether a TurboJPEG decompressor can be created
 * and the barcode decoder reports itself available.
 */
#include <turbojpeg.h>

#include "script/barcode_reader.h"
#include "script/site_script.h"

namespace plotwell {

namespace {
bool jpeg_reader_available() {
    tjhandle handle = tjInitDecompress();
    if (handle == nullptr)
        return false;
    tjDestroy(handle);
    return true;
}
} // namespace

extern const bool HAS_BARCODE_LIB = jpeg_reader_available() && barcode_decoder_available();

} // namespace plotwell
