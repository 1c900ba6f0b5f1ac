// The report's thumbnails: every photo format the run reads gives one, in
// colour, upright; a JPEG's own EXIF thumbnail stands in for the photo.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <fcntl.h>

#include <QImage>
#include <libexif/exif-data.h>

#include "base/fs_ops.h"
#include "imaging/capture_time.h"
#include "imaging/thumbnail.h"
#include "script/report_photo_memo.h"
#include "script_fixtures.h"
#include "support/case_name.h"

namespace plotwell::script_test {
namespace {

// Runs the photo helpers on files written into a TempSite and checks what comes back. For
// thumbnails, an image of one flat colour is encoded to disk, photo_thumbnail makes a JPEG of it,
// and decoded() turns those bytes back into pixels so size and colour can be measured. The EXIF
// tests first write a plain JPEG, then splice a metadata block into its bytes and save the result
// as the photo under test. The memo test works on stat records alone, altered in memory to look
// like a changed file.
QImage decoded(const std::string& jpeg) {
    return QImage::fromData(reinterpret_cast<const uchar*>(jpeg.data()),
                            static_cast<int>(jpeg.size()), "JPEG");
}

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

class ReportThumbnail : public testing::TestWithParam<std::string> {};

TEST_P(ReportThumbnail, isInColourAtMost160PixelsLong) {
    TempSite site;
    const fs::path photo = site / ("p." + GetParam());
    // A Qt install without an encoder for this format skips the case, so a missing plugin does not
    // count as a failure.
    if (!write_photo(filled(800, 600, QColor(200, 40, 40)), photo))
        GTEST_SKIP() << "this machine cannot write " << GetParam();
    const std::optional<std::string> thumb = photo_thumbnail(photo);
    ASSERT_TRUE(thumb.has_value());
    const QImage image = decoded(*thumb);
    // The long side shrinks from 800 to 160, a factor of 5, and 600 / 5 gives 120.
    EXPECT_EQ(image.width(), 160);
    EXPECT_EQ(image.height(), 120);
    const QColor middle = image.pixelColor(80, 60);
    // The bounds are loose because lossy encoding shifts colours a little. A grey thumbnail has
    // equal red and green, so it could not pass both checks.
    EXPECT_GT(middle.red(), 150) << GetParam();
    EXPECT_LT(middle.green(), 90) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Formats, ReportThumbnail,
                         testing::Values("jpg", "png", "heic", "webp", "tif", "bmp"),
                         [](const auto& info) { return info.param; });

TEST(ReportThumbnailRefusals, damagedAndUnknownFilesGiveNone) {
    TempSite site;
    // The escape \x89 ends at P, which is no hex digit. The bytes are a valid PNG signature with
    // no chunk after it, so a check of the signature alone would accept the file.
    write_bytes(site / "cut.png", "\x89PNG\r\n\x1a\n short");
    write_bytes(site / "text.jpg", "just text");
    write_bytes(site / "empty.heic", "");
    for (const char* name : {"cut.png", "text.jpg", "empty.heic", "missing.png"})
        EXPECT_EQ(photo_thumbnail(site / name), std::nullopt) << name;
}

struct ExifUnref {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};

// A JPEG whose EXIF block holds `thumbnail` and the orientation.
std::string jpeg_with_exif(const QImage& photo, const QImage& thumbnail, int orientation,
                           const fs::path& scratch) {
    write_photo(photo, scratch / "main.jpg");
    write_photo(thumbnail, scratch / "thumb.jpg");
    const std::string main = read_bytes(scratch / "main.jpg");
    std::string thumb = read_bytes(scratch / "thumb.jpg");
    std::unique_ptr<ExifData, ExifUnref> exif(exif_data_new());
    // Must match the order given to exif_set_short below: with the two mixed, orientation 6 would
    // read as 0x0600, which is 1536.
    exif_data_set_byte_order(exif.get(), EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    // The entry needs its parent before exif_entry_initialize, which looks up the byte order
    // through it and allocates the data that exif_set_short then fills.
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(orientation));
    // The IFD holds its own reference, so this drops only the one from exif_entry_new and the
    // entry lives on with the block.
    exif_entry_unref(entry);
    // The ExifData owns this buffer and releases it with free when it is unreferenced, so it has
    // to come from malloc and not from new.
    exif->data = static_cast<unsigned char*>(std::malloc(thumb.size()));
    std::memcpy(exif->data, thumb.data(), thumb.size());
    exif->size = static_cast<unsigned>(thumb.size());
    return with_exif_block(main, *exif);
}

TEST(ReportThumbnailExif, embeddedThumbnailStandsInAndTheOrientationTurnsIt) {
    TempSite site;
    // A red photo whose embedded thumbnail is blue: the blue one is used,
    // turned a quarter (orientation 6) as the camera said.
    const std::string jpeg = jpeg_with_exif(filled(1600, 1200, QColor(200, 40, 40)),
                                            filled(160, 120, QColor(30, 60, 200)), 6, site.dir());
    write_bytes(site / "phone.jpg", jpeg);
    const std::optional<std::string> thumb = photo_thumbnail(site / "phone.jpg");
    ASSERT_TRUE(thumb.has_value());
    const QImage image = decoded(*thumb);
    // A quarter turn makes 160 by 120 into 120 by 160. The red photo scaled down and turned would
    // have the same size, so only the colour check below tells the two apart.
    EXPECT_EQ(image.width(), 120);
    EXPECT_EQ(image.height(), 160);
    EXPECT_GT(image.pixelColor(60, 80).blue(), 150);
}

// A JPEG whose EXIF block holds `text` under `tag` (in the IFD it belongs to).
std::string jpeg_with_time(ExifTag tag, const std::string& text, const fs::path& scratch) {
    write_photo(filled(64, 48, QColor(90, 90, 90)), scratch / "plain.jpg");
    return with_exif_text(read_bytes(scratch / "plain.jpg"), tag, text);
}

struct CaptureCase {
    std::string what;
    ExifTag tag;
    std::string text;
    std::optional<std::string> expected;
};

class CaptureTime : public testing::TestWithParam<CaptureCase> {};

TEST_P(CaptureTime, isTheCamerasTimeWhenItReadsAsOne) {
    const CaptureCase& c = GetParam();
    TempSite site;
    write_bytes(site / "photo.jpg", jpeg_with_time(c.tag, c.text, site.dir()));
    // Several cases expect no time, and a file that failed to open could look the same, so the
    // open is asserted first.
    const FileDescriptor fd(::open((site / "photo.jpg").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.is_open());
    EXPECT_EQ(photo_capture_time_of_open_file(fd.get()), c.expected);
}

// A good time keeps its digits and only the date's colons become dashes. The blank and the zero
// text have the full 19 characters of a real one, so length alone cannot refuse them.
INSTANTIATE_TEST_SUITE_P(
    Exif, CaptureTime,
    testing::Values(
        CaptureCase{"time taken", EXIF_TAG_DATE_TIME_ORIGINAL, "2026:12:01 09:12:44",
                    "2026-12-01 09:12:44"},
        CaptureCase{"time changed when there is no time taken", EXIF_TAG_DATE_TIME,
                    "2025:03:04 17:05:00", "2025-03-04 17:05:00"},
        CaptureCase{"a camera without a clock writes blanks", EXIF_TAG_DATE_TIME_ORIGINAL,
                    "    :  :     :  :  ", std::nullopt},
        CaptureCase{"zeros", EXIF_TAG_DATE_TIME_ORIGINAL, "0000:00:00 00:00:00", std::nullopt},
        CaptureCase{"cut short", EXIF_TAG_DATE_TIME_ORIGINAL, "2026:12:01", std::nullopt}),
    [](const auto& info) { return test::case_name(info.param.what); });

TEST(CaptureTime, aPhotoWithoutExifHasNone) {
    TempSite site;
    write_photo(filled(64, 48, QColor(90, 90, 90)), site / "plain.png");
    const FileDescriptor fd(::open((site / "plain.png").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(photo_capture_time_of_open_file(fd.get()), std::nullopt);
}

// The review view keeps what the report shows of each photo between its
// checks: a photo rewritten, even to the same size, is made again.
TEST(ReportPhotoMemo, keepsAPhotosFactsUntilTheFileChanges) {
    TempSite site;
    write_photo(filled(64, 48, QColor(90, 90, 90)), site / "a.png");
    struct stat before {};
    ASSERT_EQ(::stat((site / "a.png").c_str(), &before), 0);
    ReportPhotoMemo memo;
    EXPECT_FALSE(memo.find(before));
    memo.store(before, {"thumb", "2026-12-01 09:12:44"});
    // Has to stop the test when nothing is found, because the next line dereferences the result.
    ASSERT_TRUE(memo.find(before));
    EXPECT_EQ(memo.find(before)->thumbnail, "thumb");

    struct stat after = before;
    // One nanosecond is enough to make the entry stale. The record is only a copy in memory, so
    // the file itself is not touched.
    after.st_mtim.tv_nsec += 1;
    EXPECT_FALSE(memo.find(after)) << "same size, other modification time";
    // Restores the modification time so that the inode number is the only difference in the next
    // lookup.
    after = before;
    after.st_ino += 1;
    EXPECT_FALSE(memo.find(after)) << "another file at the same name";
}

} // namespace
} // namespace plotwell::script_test
