/*
 * Builds a text of everything that decides a reading and hashes it with SHA-256. The text joins
 * the cache format, the library versions, the hash of the sources and the parameters, in that
 * order. A change to any of these, or to the wording or order of the text itself, gives another
 * fingerprint.
 */
#include "barcodes/reading_fingerprint.h"

#include <QCryptographicHash>
#include <QtGlobal>
#include <ZXing/ZXVersion.h>
#include <jconfig.h>
#include <libheif/heif.h>
#include <zbar.h>

#include "barcodes/reading_codec.h"
#include "base/version.h"
#include "reading_source_hash.h" // made at build time

namespace plotwell {

namespace {

// A value of 480 for small_side gives " small_side=480"; the leading space parts it from what
// stands before.
std::string field(const char* name, long long value) {
    return std::string(" ") + name + '=' + std::to_string(value);
}

// The ZXing and libjpeg-turbo versions are those of the headers at build time; ZBar, libheif and
// Qt are asked for theirs at run time.
std::string library_versions() {
    unsigned zbar_major = 0, zbar_minor = 0, zbar_patch = 0;
    zbar::zbar_version(&zbar_major, &zbar_minor, &zbar_patch);
    return "plotwell " + std::string(kAppVersion) + "\nzbar " + std::to_string(zbar_major) + '.' +
           std::to_string(zbar_minor) + '.' + std::to_string(zbar_patch) + "\nzxing " +
           std::to_string(ZXING_VERSION_MAJOR) + '.' + std::to_string(ZXING_VERSION_MINOR) + '.' +
           std::to_string(ZXING_VERSION_PATCH) + "\nheif " + heif_get_version() +
           "\nlibjpeg-turbo " + std::to_string(LIBJPEG_TURBO_VERSION_NUMBER) + "\nqt " +
           qVersion() + '\n';
}

} // namespace

// The recipe's text ends with a line break, so the options get a line of their own. An option
// counts towards the fingerprint only if it is named here.
std::string reading_parameters_text(const Recipe& recipe, const ReaderOptions& options) {
    return recipe_text(recipe) + "options" + field("cross_check", options.cross_check) +
           field("small_retries", options.small_retries) +
           field("large_retries", options.large_retries) + field("straighten", options.straighten) +
           field("whiten", options.whiten) +
           field("skip_read_candidates", options.skip_read_candidates) +
           field("small_side", options.small_side) +
           field("small_photo_side", options.small_photo_side) + '\n';
}

std::string_view reading_source_hash() {
    return kReadingSourceHash;
}

std::string reading_fingerprint_of(const Recipe& recipe, const ReaderOptions& options,
                                   std::string_view source_hash, int cache_format) {
    const std::string text = "format " + std::to_string(cache_format) + '\n' + library_versions() +
                             "sources " + std::string(source_hash) + '\n' +
                             reading_parameters_text(recipe, options);
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string reading_fingerprint(bool matrix_reader) {
    // The two recipes differ in their passes, seven with the matrix reader and four without, so
    // their readings never share a fingerprint. The options are the defaults.
    return reading_fingerprint_of(reading_recipe(matrix_reader), ReaderOptions{},
                                  reading_source_hash(), kReadingCodecFormat);
}

} // namespace plotwell
