// Inputs found by fuzzing the photo decoder, kept as regressions. Each one
// also lies in fuzz/regressions/photo_decoder/.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <QTemporaryDir>

#include "script/photo_decoder.h"

namespace plotwell {
namespace {

std::filesystem::path write_file(const QTemporaryDir& dir, const char* name,
                                 const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(dir.path().toStdString()) / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// An MNG signature followed by nothing that makes an image: Qt's MNG reader
// reports success and hands back a null image. The decoder must call that a
// failure, so the scan prints its error line instead of an empty result.
TEST(PhotoDecoderFuzzRegressions, mngWithoutImage_isReadError) {
    const std::string bytes("\x8aMNG\r\n\x1a\n\0\0\0\0\0\0\0\0\0\x82@`", 20);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PhotoDecoder decoder;
    const DecodeStatus status = decoder.decode(write_file(dir, "IMG_1.png", bytes));
    EXPECT_FALSE(status.ok);
    EXPECT_FALSE(status.error.empty());
}

} // namespace
} // namespace plotwell
