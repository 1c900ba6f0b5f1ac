// A photo's reading as the cache keeps it: encoded and decoded back equal,
// damaged bytes refused; and the fingerprint that the readings are kept
// under, which follows every parameter of the reading and its sources.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "barcodes/reading_codec.h"
#include "barcodes/reading_fingerprint.h"
#include "support/case_name.h"

namespace plotwell {
namespace {

PhotoSymbols two_symbols() {
    return PhotoSymbols{
        {{128, "A-1", "CODE-128"}, {64, "", "QR-Code"}}, {{0, "Z:9\n", "DataMatrix"}}, {}};
}

TEST(ReadingCodec, storedFormComesBackEqual) {
    const std::vector<CachedReading> readings = {CachedReading{two_symbols()},
                                                 CachedReading{PhotoSymbols{}},
                                                 CachedReading{Error{"not a JPEG: 12:34"}}};
    for (const CachedReading& reading : readings) {
        const std::optional<CachedReading> back = decode_reading(encode_reading(reading));
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(static_cast<bool>(*back), static_cast<bool>(reading));
        if (!reading) {
            EXPECT_EQ(back->error(), reading.error());
            continue;
        }
        ASSERT_EQ((*back)->full_size.size(), reading->full_size.size());
        for (std::size_t i = 0; i < reading->full_size.size(); ++i) {
            EXPECT_EQ((*back)->full_size[i].type, reading->full_size[i].type);
            EXPECT_EQ((*back)->full_size[i].data, reading->full_size[i].data);
            EXPECT_EQ((*back)->full_size[i].symbology, reading->full_size[i].symbology);
        }
        ASSERT_EQ((*back)->added.size(), reading->added.size());
    }
}

TEST(ReadingCodec, damagedStoredFormIsAMiss) {
    const std::string good = encode_reading(CachedReading{two_symbols()});
    for (const std::string& bad : {std::string(), std::string("X"), good.substr(0, good.size() - 1),
                                   good + "1", std::string("S99999999:"), std::string("S1:9")})
        EXPECT_FALSE(decode_reading(bad).has_value()) << bad;
}

TEST(ReadingFingerprint, followsTheReadersOptionsAndIsStable) {
    EXPECT_EQ(reading_fingerprint(true), reading_fingerprint(true));
    EXPECT_NE(reading_fingerprint(true), reading_fingerprint(false));
}

// One field of the reading's parameters or its source hash changed.
struct FingerprintChange {
    const char* name;
    std::function<void(std::vector<ScanPass>&, ReaderOptions&, std::string&)> change;
};

class FingerprintFollows : public ::testing::TestWithParam<FingerprintChange> {};

TEST_P(FingerprintFollows, everyFieldOfTheParametersAndTheSources) {
    const std::vector<ScanPass> passes = extra_scan_passes(true);
    ASSERT_GE(passes.size(), 2u);
    const std::string hash(reading_source_hash());
    const std::string before =
        reading_fingerprint_of(passes, ReaderOptions{}, hash, kReadingCodecFormat);
    EXPECT_EQ(before, reading_fingerprint(true)) << "the build's own parameters and sources";
    std::vector<ScanPass> changed_passes = passes;
    ReaderOptions changed_options;
    std::string changed_hash = hash;
    GetParam().change(changed_passes, changed_options, changed_hash);
    EXPECT_NE(
        reading_fingerprint_of(changed_passes, changed_options, changed_hash, kReadingCodecFormat),
        before);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FingerprintFollows,
    ::testing::Values(
        FingerprintChange{"a pass's shrink", [](auto& p, auto&, auto&) { p[1].shrink += 1; }},
        FingerprintChange{"a pass's degrees by a hundredth",
                          [](auto& p, auto&, auto&) { p[1].degrees += 0.01; }},
        FingerprintChange{"a pass's cut outs",
                          [](auto& p, auto&, auto&) { p[1].cut_outs = !p[1].cut_outs; }},
        FingerprintChange{"a pass's reader",
                          [](auto& p, auto&, auto&) {
                              p[1].reader = p[1].reader == PassReader::ZBar ? PassReader::Zxing
                                                                            : PassReader::ZBar;
                          }},
        FingerprintChange{"a pass's candidates",
                          [](auto& p, auto&, auto&) {
                              p[1].candidates = p[1].candidates == Candidates::Bars
                                                    ? Candidates::Squares
                                                    : Candidates::Bars;
                          }},
        FingerprintChange{"two passes swapped",
                          [](auto& p, auto&, auto&) { std::swap(p[0], p.back()); }},
        FingerprintChange{"a pass left out", [](auto& p, auto&, auto&) { p.pop_back(); }},
        FingerprintChange{"the cross check",
                          [](auto&, auto& o, auto&) { o.cross_check = !o.cross_check; }},
        FingerprintChange{"the small retries",
                          [](auto&, auto& o, auto&) { o.small_retries = !o.small_retries; }},
        FingerprintChange{"the large retries",
                          [](auto&, auto& o, auto&) { o.large_retries = !o.large_retries; }},
        FingerprintChange{"the straightening",
                          [](auto&, auto& o, auto&) { o.straighten = !o.straighten; }},
        FingerprintChange{"the whitening", [](auto&, auto& o, auto&) { o.whiten = !o.whiten; }},
        FingerprintChange{"the small side", [](auto&, auto& o, auto&) { o.small_side = 321; }},
        FingerprintChange{"the small photo side",
                          [](auto&, auto& o, auto&) { o.small_photo_side = 321; }},
        FingerprintChange{"the source hash", [](auto&, auto&, auto& h) { h.back() ^= 1; }}),
    [](const auto& info) { return test::case_name(info.param.name); });

TEST(ReadingFingerprint, sourceHashIsTakenAtBuildTime) {
    const std::string_view hash = reading_source_hash();
    EXPECT_EQ(hash.size(), 64u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string_view::npos);
}

} // namespace
} // namespace plotwell
