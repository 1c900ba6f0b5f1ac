/*
 * Makes the sites, photos and metadata the script tests work on, and turns results into text that
 * can be compared. TempSite writes a config into a temporary folder and runs the script logic
 * inside the test process, collecting its lines. Photos are drawn by barcode_image through zint
 * and stored by write_photo, which picks the encoder from the file extension. The EXIF functions
 * work on JPEG bytes in memory: with_exif_text builds a block and with_exif_block inserts it.
 */
#include "script_fixtures.h"

#include "script/location_code.h"

#include "grey_gif.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <QImageWriter>
#include <QPainter>
#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <unistd.h>
#include <zint.h>

namespace plotwell::script_test {

// site_ is made from outer_, so the class must declare outer_ first: members are initialized in
// the order of declaration.
TempSite::TempSite(const std::string& site_name) : site_(outer_.folder(site_name)) {}

void TempSite::write_config(const Json& config) const {
    write_bytes(site_ / "config.json", dump_json(config));
}

std::vector<std::string> TempSite::run(ScriptOptions options) const {
    LineCollector lines;
    // Replaces the sink in this function's own copy of the options; one set by the caller is not
    // used.
    options.out = lines.sink();
    run_script_logic(site_context_for(site_), options);
    return lines.lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::vector<std::string> lines_starting(const std::vector<std::string>& lines,
                                        std::string_view start) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.starts_with(start))
            found.push_back(line);
    return found;
}

std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string relative = entry.path().lexically_relative(folder).string();
        // is_directory follows links, so without the second test a link to a folder would look
        // like a real folder.
        if (entry.is_directory() && !entry.is_symlink())
            relative += "/";
        entries.push_back(relative);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

QImage barcode_image(std::string_view data, Symbology symbology, int width, int height) {
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    symbol->symbology = symbology == Symbology::Code128 ? BARCODE_CODE128 : BARCODE_QRCODE;
    symbol->scale = symbology == Symbology::Code128 ? 1.0f : 2.0f;
    symbol->show_hrt = 0;
    symbol->input_mode = DATA_MODE;
    const int error = ZBarcode_Encode_and_Buffer(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
        static_cast<int>(data.size()), 0);
    // Codes below ZINT_ERROR are warnings, after which zint has still drawn the symbol.
    if (error >= ZINT_ERROR)
        throw std::runtime_error(std::string("zint: ") + symbol->errtxt);
    // This QImage uses zint's buffer without copying it, so symbol must live until the drawing is
    // done. The row length is given because zint packs its rows: 101 pixels take 303 bytes, where
    // QImage would assume 304.
    const QImage code(symbol->bitmap, symbol->bitmap_width, symbol->bitmap_height,
                      3 * symbol->bitmap_width, QImage::Format_RGB888);
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Centres the code: one 200 pixels wide on a canvas of 600 starts at x = 200. A code larger
    // than the canvas gets a negative offset and is cut at the edges.
    painter.drawImage((width - code.width()) / 2, (height - code.height()) / 2, code);
    painter.end();
    return canvas;
}

namespace {

bool write_heic(const QImage& image, const fs::path& path) {
    heif_init(nullptr);
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                   heif_context_free);
    heif_encoder* encoder = nullptr;
    // Fails when libheif has no HEVC encoder at hand, and the function then returns false instead
    // of throwing.
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder).code !=
        heif_error_Ok)
        return false;
    std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder_owner(encoder,
                                                                         heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* raw = nullptr;
    if (heif_image_create(image.width(), image.height(), heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, &raw)
            .code != heif_error_Ok)
        return false;
    // Takes ownership at once, so the early returns below release the image as well.
    std::unique_ptr<heif_image, void (*)(const heif_image*)> picture(raw, heif_image_release);
    heif_image_add_plane(raw, heif_channel_interleaved, image.width(), image.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // Copied row by row because both sides may pad their rows; one copy of the whole block would
    // shift each row after the first.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), 3 * static_cast<size_t>(rgb.width()));
    if (heif_context_encode_image(context.get(), raw, encoder, nullptr, nullptr).code !=
        heif_error_Ok)
        return false;
    return heif_context_write_to_file(context.get(), path.c_str()).code == heif_error_Ok;
}

} // namespace

// Reports failure in two ways: HEIC returns false, while the formats written by Qt throw with the
// reason.
bool write_photo(const QImage& image, const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".heic")
        return write_heic(image, path);
    if (extension == ".gif") {
        write_bytes(path, fixtures::grey_gif(image));
        return true;
    }
    // Maps extensions to Qt's format names: ".jpeg" gives "jpg", and others just lose the dot, as
    // ".png" gives "png". A path without an extension makes substr throw.
    const std::string format = extension == ".jpeg"   ? "jpg"
                               : extension == ".tiff" ? "tif"
                                                      : extension.substr(1);
    QImageWriter writer(QString::fromStdString(path.string()), QByteArray(format.c_str()));
    if (format == "jpg")
        writer.setQuality(90);
    if (!writer.write(image))
        throw std::runtime_error("cannot write " + path.string() + ": " +
                                 writer.errorString().toStdString());
    return true;
}

// Turns the false from write_photo into an exception, so a test cannot go on without its photo.
void write_barcode_photo(const fs::path& path, std::string_view data, Symbology symbology) {
    if (!write_photo(barcode_image(data, symbology), path))
        throw std::runtime_error("cannot encode " + path.string());
}

void write_location_photo(const fs::path& path, std::string_view relative_folder,
                          std::string_view asset_code) {
    const QImage label = barcode_image(location_code(relative_folder), Symbology::QrCode, 400, 300);
    // The label fills the left 400 pixels. With an asset code the photo is 800 wide and the
    // barcode starts at x = 400, so the two do not overlap.
    QImage photo(asset_code.empty() ? 400 : 800, 300, QImage::Format_RGB32);
    photo.fill(Qt::white);
    QPainter painter(&photo);
    painter.drawImage(0, 0, label);
    if (!asset_code.empty())
        painter.drawImage(400, 0, barcode_image(asset_code));
    painter.end();
    if (!write_photo(photo, path))
        throw std::runtime_error("cannot encode " + path.string());
}

Json pod_section(const std::string& folder_name, const std::string& start, const std::string& end) {
    Json section = Json::object();
    section["room_available"] = true;
    section["desks_start_locator"] = start;
    section["desks_end_locator"] = end;
    // The size callers get unless they overwrite the key, as the runner tests do to plan fewer
    // desks.
    section["max_pod_desk_size"] = 8;
    section["folder_name"] = folder_name;
    return section;
}

std::string with_exif_text(const std::string& jpeg, int tag, const std::string& text) {
    struct ExifUnref {
        void operator()(ExifData* d) const { exif_data_unref(d); }
    };
    const auto exif_tag = static_cast<ExifTag>(tag);
    std::unique_ptr<ExifData, ExifUnref> exif(exif_data_new());
    exif_data_set_byte_order(exif.get(), EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    // The entry must be in a directory before it is initialized, since libexif takes the byte
    // order from its parent. The original date belongs in the EXIF directory, other tags go into
    // the main one.
    exif_content_add_entry(
        exif->ifd[exif_tag == EXIF_TAG_DATE_TIME_ORIGINAL ? EXIF_IFD_EXIF : EXIF_IFD_0], entry);
    exif_entry_initialize(entry, exif_tag);
    // Counts the closing NUL that EXIF text carries: "abc" has size 4.
    entry->size = static_cast<unsigned>(text.size() + 1);
    entry->components = entry->size;
    entry->data = static_cast<unsigned char*>(std::realloc(entry->data, entry->size));
    std::memcpy(entry->data, text.c_str(), entry->size);
    // The directory holds its own reference, so this gives up just ours and the entry lives on
    // with exif.
    exif_entry_unref(entry);
    return with_exif_block(jpeg, *exif);
}

std::string with_exif_block(const std::string& jpeg, ExifData& exif) {
    unsigned char* block = nullptr;
    unsigned int size = 0;
    // libexif allocates the block and leaves it to the caller, who frees it below once it is
    // copied.
    exif_data_save_data(&exif, &block, &size);
    std::string app1 = "\xFF\xE1";
    // The JPEG segment length is big-endian and includes its own two bytes: a block of 300 gives
    // 302, stored as 0x01 0x2E. Two bytes hold at most 65535, so the block may have 65533 at most.
    app1 += static_cast<char>((size + 2) >> 8);
    app1 += static_cast<char>((size + 2) & 0xFF);
    app1.append(reinterpret_cast<const char*>(block), size);
    std::free(block);
    // The first two bytes are the JPEG start marker, which must stay in front; the new segment
    // goes right behind it.
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

} // namespace plotwell::script_test

// The HEVC encoder behind the HEIC fixture keeps one small allocation for
// the life of the process; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its fixed name and leaves out leaks whose call stack
    // matches the pattern.
    return "leak:libx265\n";
}
