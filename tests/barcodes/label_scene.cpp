/*
 * Draws test photos in stages: zint encodes a label into a small bitmap, Qt enlarges it and paints
 * it turned onto a desk, and the canvas becomes packed grey bytes with optional noise. The
 * cylinder view takes two such scenes, one with the label and one bare, and resamples columns of
 * the first into the second. The noise generator restarts from the same seed in each scene, so a
 * repeated call gives the same pixels.
 */
#include "label_scene.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>

#include <QImage>
#include <QPainter>

namespace plotwell::test {

namespace {

// A symbology not listed here counts as bars, with the wider default quiet zone and a bar height
// of 25.
bool is_linear(int symbology) {
    switch (symbology) {
    case BARCODE_QRCODE:
    case BARCODE_DATAMATRIX:
    case BARCODE_PDF417:
    case BARCODE_AZTEC:
    case BARCODE_MICROQR:
    case BARCODE_MAXICODE:
        return false;
    default:
        return true;
    }
}

QImage symbol_image(const Label& label) {
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    symbol->symbology = label.symbology;
    // One pixel per module; MaxiCode's hexagons need a finer raster.
    symbol->scale = label.symbology == BARCODE_MAXICODE ? 2.0f : 0.5f;
    symbol->show_hrt = 0;
    const int quiet = label.quiet >= 0 ? label.quiet : is_linear(label.symbology) ? 10 : 4;
    symbol->whitespace_width = quiet;
    // The margin above and below stops at 4 modules: by default bars get 10 at the sides and 4 on
    // top.
    symbol->whitespace_height = std::min(quiet, 4);
    if (is_linear(label.symbology))
        symbol->height = 25;
    if (ZBarcode_Encode_and_Buffer(symbol.get(),
                                   reinterpret_cast<const unsigned char*>(label.data.data()),
                                   static_cast<int>(label.data.size()), 0) >= ZINT_ERROR)
        throw std::runtime_error(std::string("zint: ") + symbol->errtxt);
    // The stride is given because zint's RGB rows are unpadded, while Qt would assume rows aligned
    // to 4 bytes.
    const QImage code(symbol->bitmap, symbol->bitmap_width, symbol->bitmap_height,
                      3 * symbol->bitmap_width, QImage::Format_RGB888);
    return code.scaled(code.width() * label.module, code.height() * label.module,
                       Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace

Photo scene(const std::vector<Label>& labels, double noise, int width, int height,
            const Desk& desk) {
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(QColor(desk.light, desk.light, desk.light));
    QPainter painter(&canvas);
    // Dark checks go over the light fill: with squares of 20, the row at y = 0 starts at x = 0 and
    // the next at x = 20, both in steps of 40.
    if (desk.square > 0)
        for (int y = 0; y < height; y += desk.square)
            for (int x = (y / desk.square) % 2 * desk.square; x < width; x += 2 * desk.square)
                painter.fillRect(x, y, desk.square, desk.square,
                                 QColor(desk.dark, desk.dark, desk.dark));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Label& label : labels) {
        const QImage code = symbol_image(label);
        painter.save();
        // Moving the origin before turning keeps the label's centre in place; the angle is negated
        // because QPainter turns clockwise.
        painter.translate(label.x * width, label.y * height);
        painter.rotate(-label.degrees);
        painter.drawImage(QPointF(-code.width() / 2.0, -code.height() / 2.0), code);
        painter.restore();
    }
    painter.end();
    const QImage grey = canvas.convertToFormat(QImage::Format_Grayscale8);
    Photo photo{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height), width, height};
    std::mt19937 rng(7);
    std::normal_distribution<double> n(0, noise);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Qt pads grey rows to 4 bytes (301 pixels take 304), so the canvas is read through
            // its scan lines.
            const double v = grey.constScanLine(y)[x] + (noise > 0 ? n(rng) : 0.0);
            photo.pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    return photo;
}

Photo scene_round_cylinder(const Label& label, double reach_degrees, int width, int height,
                           const Desk& desk) {
    Label upright = label;
    upright.degrees = 0;
    const Photo flat = scene({upright}, 0, width, height, desk);
    Photo photo = scene({}, 0, width, height, desk);
    const QImage code = symbol_image(upright);
    const double cx = upright.x * width, cy = upright.y * height;
    const double reach = reach_degrees * std::numbers::pi / 180;
    // Half the label's width is the arc from the nearest line to its edge. A label 300 wide at 60
    // degrees gives a radius of about 143 and a visible half-width of about 124. The reach must be
    // above 0 and at most 90 degrees, past which the sine shrinks again.
    const double radius = code.width() / 2.0 / reach;
    const double seen = radius * std::sin(reach);
    const int top = std::max(0, static_cast<int>(std::ceil(cy - code.height() / 2.0)));
    const int bottom = std::min(height, static_cast<int>(std::floor(cy + code.height() / 2.0)));
    for (int x = std::max(0, static_cast<int>(std::ceil(cx - seen)));
         x < std::min(width, static_cast<int>(std::floor(cx + seen))); ++x) {
        // The flat label's column at this column's arc length, linear.
        const double from =
            cx + radius * std::asin(std::clamp((x + 0.5 - cx) / radius, -1.0, 1.0)) - 0.5;
        // Stopping at width - 2 keeps left + 1 inside the row. With that radius and cx = 500,
        // column 599 maps to about 609.5, an even blend of columns 609 and 610.
        const int left = std::clamp(static_cast<int>(std::floor(from)), 0, width - 2);
        const double w = std::clamp(from - left, 0.0, 1.0);
        for (int y = top; y < bottom; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * width;
            photo.pixels[row + x] = static_cast<std::uint8_t>(
                std::lround((1 - w) * flat.pixels[row + left] + w * flat.pixels[row + left + 1]));
        }
    }
    return photo;
}

std::vector<NamedPhoto> photos_without_a_symbol() {
    Photo even;
    even.width = even.height = 200;
    even.pixels.assign(200 * 200, 128);
    Photo edge = even;
    for (int y = 0; y < 200; ++y)
        for (int x = 100; x < 200; ++x)
            edge.pixels[static_cast<std::size_t>(y) * 200 + x] = 20;
    return {
        {"an even grey", even},
        {"one long edge (paper and a dark desk)", edge},
        {"a desk with no label", scene({}, 4, 300, 300)},
    };
}

} // namespace plotwell::test
