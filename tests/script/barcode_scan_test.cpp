// The barcode phase over real photos: formats, order, failures, threads.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <jpeglib.h>

#include "label_scene.h"
#include "scan_helpers.h"
#include "script_fixtures.h"
#include "support/case_name.h"

namespace plotwell::script_test {
namespace {

// Runs the barcode phase over desk folders in a TempSite and compares what comes back: the printed
// lines, the texts per desk, and the codes with their symbology and photo, indexed in the order
// the desks were passed. The byte builders at the top make hostile or unusual images, namely
// headers with huge sizes and a CMYK JPEG. Tests of real decoding write photos and scan them with
// the default readers. Tests of merging, order and threads write empty files and pass a fake
// reader factory that answers by file name, so their outcome rests on the scan logic alone.
std::vector<std::string> found_lines(const ScanRun& run) {
    return lines_starting(run.lines, "  [Barcode]");
}

std::string jpeg_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(90);
    // EXPECT and not ASSERT, because ASSERT macros need a function that returns void. After a
    // failed write the test is marked failed and the caller still gets the bytes written so far.
    EXPECT_TRUE(writer.write(image));
    return bytes.toStdString();
}

// A JPEG whose frame header claims 60000 x 60000 pixels.
std::string jpeg_bomb() {
    // Starts from a real, small JPEG so that only the claimed size is false and a reader gets as
    // far as the frame header.
    std::string bytes = jpeg_bytes(barcode_image("X1", Symbology::Code128, 64, 64));
    // The bound keeps the highest index used, i + 8, inside the string. The search stops at the
    // first frame header, baseline (FF C0) or progressive (FF C2).
    for (std::size_t i = 0; i + 9 < bytes.size(); ++i) {
        const auto marker = static_cast<unsigned char>(bytes[i + 1]);
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            // After the two marker bytes come two length bytes and one precision byte, so the
            // height starts at i + 5 and the width at i + 7. Both are big-endian: 0xEA60 is 60000.
            bytes[i + 5] = static_cast<char>(0xEA); // height 0xEA60
            bytes[i + 6] = static_cast<char>(0x60);
            bytes[i + 7] = static_cast<char>(0xEA); // width
            bytes[i + 8] = static_cast<char>(0x60);
            return bytes;
        }
    }
    // ADD_FAILURE does not leave the function, so the unchanged JPEG is still returned and the
    // test goes on, marked as failed.
    ADD_FAILURE() << "no frame header";
    return bytes;
}

// The CRC-32 that PNG chunks carry, computed bit by bit without a table. A wrong checksum could
// make a reader reject the file before it looks at the claimed size.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    // The unsigned type matters: a byte such as 0x89 in a signed char would be sign-extended to
    // 0xFFFFFF89 and spoil the upper bits of the sum.
    for (unsigned char c : bytes) {
        crc ^= c;
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims 60000 x 60000 pixels, with almost no image data.
std::string png_bomb() {
    auto be32 = [](std::uint32_t v) {
        std::string s;
        // Takes the highest byte first, as PNG stores its integers: 60000 becomes 00 00 EA 60.
        for (int i = 3; i >= 0; --i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    // The length field counts the data alone, while the checksum covers type and data. For IEND
    // the data is empty: length 0 and a checksum over the four type letters.
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(static_cast<std::uint32_t>(data.size())) + type + data +
               be32(crc32(type + data));
    };
    // The explicit length 5 keeps the zero bytes, at which a plain C string would end. With the
    // two 4-byte sizes the header comes to the 13 bytes that IHDR must have.
    const std::string header = be32(60000) + be32(60000) + std::string("\x08\x00\x00\x00\x00", 5);
    // A little deflate data, so that readers get past the header.
    const std::string data("\x78\x9c\x63\x60\xa0\x3d\x00\x00\x00\x64\x00\x01", 12);
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", data) + chunk("IEND", "");
}

// The image as a CMYK JPEG in Adobe's inverted form (255 = no ink), the ink
// all in K.
std::string cmyk_jpeg_bytes(const QImage& image) {
    // One grey byte per pixel can serve directly as inverted K: white 255 means no ink, black 0
    // means full ink.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error manager must be in place before jpeg_create_compress, which can already report
    // errors through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer itself and may replace it as it grows, so `out` and
    // `size` are final only after jpeg_finish_compress. The buffer then belongs to this function.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(grey.width());
    cinfo.image_height = static_cast<JDIMENSION>(grey.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so that is set first. They also reset the quality, so
    // jpeg_set_quality has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(grey.width()) * 4);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        // Each line is fetched through QImage because its rows are padded to a multiple of four
        // bytes; stepping by the width would drift.
        const uchar* line = grey.constScanLine(static_cast<int>(cinfo.next_scanline));
        for (int x = 0; x < grey.width(); ++x) {
            // A black bar pixel becomes 255, 255, 255, 0 and a white one 255, 255, 255, 255. The
            // picture is therefore in the fourth channel only, and a reader that ignores K sees a
            // blank page.
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 255;
            row[4 * x + 3] = line[x];
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied before the buffer is freed; jpeg_destroy_compress does not release a
    // memory destination's buffer.
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

// One desk's photos in one format and the codes they must give. `write`
// makes the photos in the desk folder; false when this machine cannot.
struct FormatCase {
    // Names the case in the test name, in the skip message and in gtest's printout of the
    // parameter.
    const char* what;
    std::function<bool(const fs::path& folder)> write;
    std::vector<std::string> codes;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of FormatCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.what;
}

// A photo of a Code 128 label in the format that the name's extension gives.
FormatCase labelled(const char* what, const std::string& name) {
    // The file name is part of the code's text, so a code from another case cannot pass for this
    // one. The lambda captures `name` by value because it runs long after this function has
    // returned.
    return {what,
            [name](const fs::path& folder) {
                write_barcode_photo(folder / name, "SN-" + name);
                return true;
            },
            {"SN-" + name}};
}

class FormatTable : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, photoIsReadWithItsBarcodes) {
    const FormatCase& c = GetParam();
    TempSite site;
    const fs::path folder = site / "desk";
    fs::create_directory(folder);
    // GTEST_SKIP returns from the test body, so nothing is scanned when the photo could not be
    // made.
    if (!c.write(folder))
        GTEST_SKIP() << "this machine cannot make " << c.what << " photos";
    const ScanRun run = scan_desks({desk_at(folder)});
    EXPECT_EQ(run.results[0], c.codes) << joined(run.lines);
}

INSTANTIATE_TEST_SUITE_P(
    EveryListedFormat, FormatTable,
    testing::Values(
        labelled("jpg", "a.jpg"), labelled("upper case JPEG", "b.JPEG"), labelled("png", "c.png"),
        labelled("bmp", "d.bmp"), labelled("gif", "e.gif"), labelled("tif", "f.tif"),
        labelled("tiff", "g.tiff"),
        FormatCase{"webp with a QR code in a second photo",
                   [](const fs::path& folder) {
                       // Two photos in one folder: their codes must come in file name order, h
                       // before i.
                       write_barcode_photo(folder / "h.webp", "SN-h.webp");
                       write_barcode_photo(folder / "i.webp", "QR-9", Symbology::QrCode);
                       return true;
                   },
                   {"SN-h.webp", "QR-9"}},
        FormatCase{"heic",
                   [](const fs::path& folder) {
                       // Passes on whether the photo could be written, so a machine without a HEIC
                       // encoder skips this case and does not fail it.
                       return write_photo(barcode_image("HEIC-1", Symbology::QrCode, 320, 240),
                                          folder / "p.heic");
                   },
                   {"HEIC-1"}},
        // The JPEG reader goes straight to grey, which CMYK cannot; such a
        // photo goes to the general reader instead of failing.
        FormatCase{"cmyk jpeg",
                   [](const fs::path& folder) {
                       write_bytes(folder / "print.jpg", cmyk_jpeg_bytes(barcode_image("CMYK-1")));
                       return true;
                   },
                   {"CMYK-1"}}),
    [](const testing::TestParamInfo<FormatCase>& info) {
        // gtest allows only letters, digits and underscores in these names, while several `what`
        // texts contain spaces.
        return test::case_name(info.param.what);
    });

TEST(PhotoFormats, contentDecidesTheReaderNotTheName) {
    TempSite site;
    const fs::path folder = site / "desk";
    fs::create_directory(folder);
    // The extension picks the format written, so each photo is made under its true name and
    // renamed afterwards. In the end named.jpg holds PNG data and named.png holds JPEG data, and
    // name order gives P-1 before J-1.
    write_barcode_photo(folder / "real-png.png", "P-1");
    fs::rename(folder / "real-png.png", folder / "named.jpg");
    write_barcode_photo(folder / "real-jpg.jpg", "J-1");
    fs::rename(folder / "real-jpg.jpg", folder / "named.png");
    const ScanRun run = scan_desks({desk_at(folder)});
    EXPECT_EQ(run.results[0], (std::vector<std::string>{"P-1", "J-1"})) << joined(run.lines);
}

TEST(BarcodeScan, namesInCharacterCodeOrderDistinctTextsPhotosOnly) {
    TempSite site;
    const fs::path desk = site / "ABC.01.E.41A";
    const fs::path other = site / "ABC.01.E.41B";
    fs::create_directories(desk / "close-ups");
    fs::create_directory(other);
    write_barcode_photo(desk / "a.jpg", "A-1");
    write_barcode_photo(desk / "B.jpg", "B-1");
    write_barcode_photo(desk / "IMG_1.JPG", "I-1");
    write_barcode_photo(desk / "c.png", "B-1");               // same text again
    write_barcode_photo(desk / "close-ups" / "d.jpg", "D-1"); // not directly in the folder
    // Written under a photo name first, since the extension chooses the format, and renamed only
    // then.
    write_barcode_photo(desk / "e.jpg", "E-1");
    fs::rename(desk / "e.jpg", desk / "e.jpg.txt"); // not a photo name
    write_barcode_photo(desk / "f.jpg", "F-1");
    // std::filesystem treats a leading dot as part of the stem, so the extension of ".jpg" is
    // empty.
    fs::rename(desk / "f.jpg", desk / ".jpg"); // no extension at all
    write_barcode_photo(other / "x.jpg", "B-1");

    const ScanRun run = scan_desks({desk_at(desk), desk_at(other)});
    // Capitals sort before small letters, so B.jpg and IMG_1.JPG precede a.jpg. The B-1 of c.png
    // gets no line because B.jpg gave it already, yet x.jpg's does: repeats are dropped per desk,
    // not across desks.
    EXPECT_EQ(found_lines(run), (std::vector<std::string>{
                                    "  [Barcode] Found: B-1 in B.jpg",
                                    "  [Barcode] Found: I-1 in IMG_1.JPG",
                                    "  [Barcode] Found: A-1 in a.jpg",
                                    "  [Barcode] Found: B-1 in x.jpg",
                                }));
    EXPECT_EQ(run.results[0], (std::vector<std::string>{"B-1", "I-1", "A-1"}));
    EXPECT_EQ(run.results[1], std::vector<std::string>{"B-1"});
    EXPECT_EQ(run.lines.front(), "\n[Barcode] Scanning desk folders for barcodes ...");
}

TEST(BarcodeScan, unreadablePhotosGiveOneErrorLineEachAndTheScanGoesOn) {
    TempSite site;
    const fs::path desk = site / "desk";
    // A folder named like a photo must get an error line as well. The call also creates the desk
    // folder itself. The leading digits in these names fix the order of the lines checked below.
    fs::create_directories(desk / "4folder.png");
    const std::string good = jpeg_bytes(barcode_image("OK-1"));
    write_bytes(desk / "0junk.jpg", "this is no photo");
    write_bytes(desk / "1truncated.jpg", good.substr(0, good.size() / 2));
    write_bytes(desk / "2bomb.jpg", jpeg_bomb());
    write_bytes(desk / "3bomb.png", png_bomb());
    write_bytes(desk / "5empty.png", "");
    write_bytes(desk / "6truncated.png", [] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        barcode_image("PNG-1").save(&buffer, "png");
        return png.left(png.size() / 2).toStdString();
    }());
    write_bytes(desk / "9good.jpg", good);

    const ScanRun run = scan_desks({desk_at(desk)});
    const auto lines = found_lines(run);
    // ASSERT, because the checks below index up to lines[7]: seven errors and one found code.
    ASSERT_EQ(lines.size(), 8u) << joined(run.lines);
    const char* files[] = {"0junk.jpg",   "1truncated.jpg", "2bomb.jpg",     "3bomb.png",
                           "4folder.png", "5empty.png",     "6truncated.png"};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_TRUE(
            lines[i].starts_with("  [Barcode] Error reading " + std::string(files[i]) + ": "))
            << lines[i];
    // The two bombs must be refused for their claimed size; any other read error would also pass
    // the prefix check above.
    EXPECT_NE(lines[2].find("exceeds"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("exceeds"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[7], "  [Barcode] Found: OK-1 in 9good.jpg");
    EXPECT_EQ(run.results[0], std::vector<std::string>{"OK-1"});
}

TEST(BarcodeScan, missingFolderIsSilentAndUnlistableFolderGivesOneLine) {
    TempSite site;
    write_bytes(site / "not-a-folder", "x");
    // The first folder does not exist and gives no line; the second path is a regular file and
    // gives one. Both desks still get their own, empty, entry in the results.
    const ScanRun run = scan_desks({desk_at(site / "gone"), desk_at(site / "not-a-folder")});
    EXPECT_EQ(found_lines(run),
              std::vector<std::string>{"  [Barcode] Error scanning folder: Not a directory: '" +
                                       (site / "not-a-folder").string() + "'"});
    EXPECT_TRUE(run.results[0].empty());
    EXPECT_TRUE(run.results[1].empty());
}

TEST(BarcodeScan, invalidUtf8EndsThatPhotoAndKeepsWhatCameBefore) {
    TempSite site;
    const fs::path desk = site / "desk";
    fs::create_directory(desk);
    // Empty files are enough, because the fake reader looks only at the name.
    write_bytes(desk / "a.jpg", "");
    write_bytes(desk / "b.jpg", "");
    const PhotoScannerFactory fake = [] {
        return [](const fs::path& photo) {
            if (photo.filename() == "a.jpg")
                return scanned({"ok-1", "bad-\xff", "after"}, {"added-a"});
            return scanned({"ok-2"});
        };
    };
    const ScanRun run = scan_desks({desk_at(desk)}, 1, &fake);
    // The bad byte follows the four characters "bad-", hence position 4. It ends a.jpg altogether:
    // neither "after" nor the added "added-a" appears, but "ok-1" stays and b.jpg is still read.
    EXPECT_EQ(found_lines(run),
              (std::vector<std::string>{
                  "  [Barcode] Found: ok-1 in a.jpg",
                  "  [Barcode] Error reading a.jpg: 'utf-8' codec can't decode byte 0xff in "
                  "position 4: invalid start byte",
                  "  [Barcode] Found: ok-2 in b.jpg",
              }));
    EXPECT_EQ(run.results[0], (std::vector<std::string>{"ok-1", "ok-2"}));
}

TEST(BarcodeScan, linesAndResultsAreThoseOfAOneByOneScanWhateverTheThreads) {
    TempSite site;
    std::vector<DeskRecord> desks;
    for (int d = 0; d < 6; ++d) {
        const fs::path desk = site / ("desk" + std::to_string(d));
        fs::create_directory(desk);
        for (int p = 0; p < 5; ++p)
            write_bytes(desk / ("p" + std::to_string(p) + ".jpg"), "");
        desks.push_back(desk_at(desk));
    }
    desks.push_back(desks[2]); // the same folder twice gives two rows
    // Photos finish out of order: later ones are quicker.
    const PhotoScannerFactory fake = [] {
        return [](const fs::path& photo) {
            // The folder is part of the name so that photos of different desks give different
            // texts, while the repeated desk gives the same ones again.
            const std::string name =
                photo.parent_path().filename().string() + "/" + photo.filename().string();
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (name.size() % 7)));
            // One photo in each desk fails, so error lines too must land in the same place with
            // one thread and with four.
            if (name.ends_with("p3.jpg"))
                return PhotoScan(Error{"broken"});
            // For desk0 the texts are desk0/p0.jpg, shared, then p1, p2 and p4, then the four
            // names with a plus sign. The later repeats of "shared" are dropped.
            return scanned({name, "shared"}, {name + "+"});
        };
    };
    const ScanRun one = scan_desks(desks, 1, &fake);
    const ScanRun four = scan_desks(desks, 4, &fake);
    EXPECT_EQ(one.lines, four.lines);
    EXPECT_EQ(one.results, four.results);
    EXPECT_EQ(one.results[6], one.results[2]);
    EXPECT_EQ(one.results[0].size(), 9u); // four names, "shared", four added
}

// Per desk folder: every photo's full-size codes in photo order, then every
// photo's added codes in photo order; symbols without data are no codes.
TEST(BarcodeScan, fullSizeCodesOfEveryPhotoComeBeforeAddedOnesAndEmptyOnesAreLeftOut) {
    TempSite site;
    const fs::path desk = site / "desk";
    fs::create_directory(desk);
    for (const char* name : {"A.png", "B.png", "C.png"})
        write_bytes(desk / name, "");
    const PhotoScannerFactory fake = [] {
        return [](const fs::path& photo) {
            if (photo.filename() == "A.png")
                return scanned({"", "A-1"}, {"A-TILT", "B-1"});
            if (photo.filename() == "B.png")
                return scanned({"B-1"}, {"", "B-DM"});
            // A photo whose only symbol is empty leaves no line and no code.
            return scanned({""});
        };
    };
    const ScanRun run = scan_desks({desk_at(desk)}, 2, &fake);
    EXPECT_EQ(found_lines(run), (std::vector<std::string>{
                                    "  [Barcode] Found: A-1 in A.png",
                                    "  [Barcode] Found: B-1 in B.png",
                                    "  [Barcode] Found: A-TILT in A.png",
                                    "  [Barcode] Found: B-DM in B.png",
                                }));
    EXPECT_EQ(run.results[0], (std::vector<std::string>{"A-1", "B-1", "A-TILT", "B-DM"}));
    // B-1 was also among A.png's added codes, but B.png read it at full size. Full-size codes are
    // merged first, so the credit goes to B.png, although A.png comes earlier by name.
    EXPECT_EQ(run.codes[0][1].photo, desk / "B.png");
    EXPECT_EQ(run.codes[0][2].photo, desk / "A.png");
}

// A full-size read that the cross-check of the two readers settled against
// (a wrong serial) is neither printed nor written; the rest of the photo is.
TEST(BarcodeScan, fullSizeCodesTheCrossCheckOverruledAreLeftOut) {
    TempSite site;
    const fs::path desk = site / "desk";
    fs::create_directory(desk);
    write_bytes(desk / "A.png", "");
    const PhotoScannerFactory fake = [] {
        return [](const fs::path&) {
            PhotoScan scan = scanned({"9074932437075", "SN-1"}, {"9074932437068"});
            // Holds positions in the full-size list: 0 drops the first text there, while SN-1 and
            // the added code remain.
            scan->overruled = {0};
            return scan;
        };
    };
    const ScanRun run = scan_desks({desk_at(desk)}, 1, &fake);
    EXPECT_EQ(run.results[0], (std::vector<std::string>{"SN-1", "9074932437068"}));
    EXPECT_EQ(found_lines(run), (std::vector<std::string>{
                                    "  [Barcode] Found: SN-1 in A.png",
                                    "  [Barcode] Found: 9074932437068 in A.png",
                                }));
}

// Each code keeps the symbology its reader gave it and its photo; the
// manifest gets the texts only.
// A tilted code in a.jpg, that only an extra pass reads, must not push b.jpg's
// straight code out of the first column: the folder's full-size codes come
// first, then what the extra passes added, photo by photo.
TEST(BarcodeScanPasses, deskFolderListsEveryFullSizeCodeBeforeTheExtraPassesOnes) {
    TempSite site;
    const fs::path desk = site / "ABC.01.E.41A";
    fs::create_directory(desk);
    // The lambda returns nothing, as ASSERT_TRUE requires; a failed save leaves only the lambda,
    // not the test.
    const auto jpeg = [](const test::Photo& photo, const fs::path& path) {
        // QImage uses the pixel buffer without copying it, so `photo` must outlive `image`. The
        // width is given again as the row length because the rows have no padding, which QImage
        // would otherwise assume.
        const QImage image(photo.pixels.data(), photo.width, photo.height, photo.width,
                           QImage::Format_Grayscale8);
        ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "jpg", 95));
    };
    // a.jpg: a tilted label only; b.jpg: that label again, and an upright one.
    jpeg(test::scene({{"TILT-1", BARCODE_CODE128, 4, 30}}), desk / "a.jpg");
    jpeg(test::scene({{"TILT-1", BARCODE_CODE128, 4, 30, 0.5, 0.3},
                      {"UP-1", BARCODE_CODE128, 4, 0, 0.5, 0.75}}),
         desk / "b.jpg");
    const ScanRun run = scan_desks({desk_at(desk)}, 2);
    EXPECT_EQ(lines_starting(run.lines, "  [Barcode]"),
              (std::vector<std::string>{"  [Barcode] Found: UP-1 in b.jpg",
                                        "  [Barcode] Found: TILT-1 in a.jpg"}));
    // TILT-1 is in both photos but is listed once, credited to a.jpg, the first by name. UP-1
    // leads although its photo comes second.
    EXPECT_EQ(run.codes[0], (DeskCodes{{"UP-1", "CODE-128", desk / "b.jpg"},
                                       {"TILT-1", "CODE-128", desk / "a.jpg"}}));
}

TEST(BarcodeScan, eachCodeKeepsItsSymbologyAndPhoto) {
    TempSite site;
    const fs::path desk = site / "desk";
    fs::create_directory(desk);
    write_barcode_photo(desk / "a.png", "QR-77", Symbology::QrCode);
    write_barcode_photo(desk / "b.jpg", "SN-12");
    const ScanRun run = scan_desks({desk_at(desk)});
    EXPECT_EQ(run.codes[0], (DeskCodes{{"QR-77", "QR-Code", desk / "a.png"},
                                       {"SN-12", "CODE-128", desk / "b.jpg"}}));
}

TEST(BarcodeScan, withoutTheDecoderEveryDeskGetsItsSkipLine) {
    TempSite site;
    fs::create_directory(site / "ABC.01.E.41A");
    // The photo holds a readable code, so the empty result below shows that the folder was not
    // read.
    write_barcode_photo(site / "ABC.01.E.41A" / "a.jpg", "A-1");
    const ScanRun run =
        scan_desks({desk_at(site / "ABC.01.E.41A"), desk_at(site / "Desk 1")}, 0, nullptr, false);
    // "Desk 1" was never created and still gets its line, whereas a scan with the decoder passes
    // over a missing folder silently.
    EXPECT_EQ(found_lines(run), (std::vector<std::string>{
                                    "  [Barcode] Skipped ABC.01.E.41A: Library not available.",
                                    "  [Barcode] Skipped Desk 1: Library not available.",
                                }));
    EXPECT_TRUE(run.results[0].empty());
}

} // namespace
} // namespace plotwell::script_test
