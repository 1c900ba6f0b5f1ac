// Thumbnails of JPEG photos from DCT-scaled decoding.

#include <gtest/gtest.h>

#include <QImage>

#include "imaging/thumbnail.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

using test::TempDir;
using test::write_bytes;

// Paints solid-colour photos with Qt, has jpeg_thumbnail read them from disk, and decodes the
// returned bytes again to check size and colour. Each test makes its own temporary folder, so the
// cases share no files. The refusal test feeds inputs that are not whole JPEGs and expects an
// empty optional.
QImage thumbnail_image(const std::string& bytes) {
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size()), "JPEG");
}

struct SizeCase {
    std::string name;
    int width, height;
    int thumb_width, thumb_height;
};

// Cases print by name.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class JpegThumbnail : public testing::TestWithParam<SizeCase> {};

// The expected sizes keep the photo's shape: 4032 x 3024 shrinks by 25.2 to 160 x 120, and 200 x
// 100 by 1.25 to 160 x 80. A 90 x 40 photo must not be enlarged.
TEST_P(JpegThumbnail, longSideIs160OrTheWholeSmallerPhoto) {
    const SizeCase& c = GetParam();
    TempDir site;
    QImage image(c.width, c.height, QImage::Format_RGB888);
    image.fill(QColor(200, 40, 40));
    ASSERT_TRUE(image.save(QString::fromStdString((site / "p.jpg").string()), "jpg", 90));
    const std::optional<std::string> thumb = jpeg_thumbnail(site / "p.jpg");
    ASSERT_TRUE(thumb.has_value());
    const QImage decoded = thumbnail_image(*thumb);
    EXPECT_EQ(decoded.width(), c.thumb_width);
    EXPECT_EQ(decoded.height(), c.thumb_height);
    // The colour survives (RGB decoding, not grey).
    const QColor middle = decoded.pixelColor(decoded.width() / 2, decoded.height() / 2);
    // JPEG is lossy, so the bounds are loose around the painted 200 and 40. A grey result would
    // have equal red and green and could not pass both checks.
    EXPECT_GT(middle.red(), 150);
    EXPECT_LT(middle.green(), 90);
}

INSTANTIATE_TEST_SUITE_P(Sizes, JpegThumbnail,
                         testing::Values(SizeCase{"cameraLandscape", 4032, 3024, 160, 120},
                                         SizeCase{"cameraPortrait", 3024, 4032, 120, 160},
                                         SizeCase{"justAbove", 200, 100, 160, 80},
                                         SizeCase{"smallerThanThumbnail", 90, 40, 90, 40}),
                         [](const auto& info) { return info.param.name; });

TEST(JpegThumbnailRefusals, otherFormatsAndBrokenFilesGiveNone) {
    TempDir site;
    QImage image(400, 300, QImage::Format_RGB888);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(QString::fromStdString((site / "p.png").string()), "png"));
    EXPECT_EQ(jpeg_thumbnail(site / "p.png"), std::nullopt);
    // The bytes open with a JPEG start marker, so a check of the first bytes alone would accept
    // this file.
    write_bytes(site / "header.jpg", "\xFF\xD8\xFF\xE0 not really");
    EXPECT_EQ(jpeg_thumbnail(site / "header.jpg"), std::nullopt);
    EXPECT_EQ(jpeg_thumbnail(site / "missing.jpg"), std::nullopt);
    write_bytes(site / "empty.jpg", "");
    EXPECT_EQ(jpeg_thumbnail(site / "empty.jpg"), std::nullopt);
}

} // namespace
} // namespace plotwell
