// The profile down a cut-out's bars: glare over part of their height drops
// out, and blur that merged the narrow bars is undone.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "photos/bar_profile.h"

namespace plotwell {
namespace {

// Bars and spaces of 1 to 4 modules, 4 pixels a module, with 12 modules of
// paper each side: the widths of an EAN-13 label's first digits.
const int kWidths[] = {1, 1, 1, 3, 2, 1, 1, 2, 2, 2, 1, 1, 4, 1, 1, 1, 2, 3, 1, 1, 1, 1, 1};
constexpr int kModule = 4;
constexpr int kQuiet = 12;

// The label's columns: true where a bar is.
std::vector<bool> bar_columns() {
    std::vector<bool> bars(kQuiet * kModule, false);
    bool bar = true;
    for (const int w : kWidths) {
        bars.insert(bars.end(), static_cast<std::size_t>(w * kModule), bar);
        bar = !bar;
    }
    bars.insert(bars.end(), kQuiet * kModule, false);
    return bars;
}

// An upright cut-out of those bars, `rows` high: ink 40 on paper 210, blurred
// across the bars by `sigma` pixels, a glare patch (paper-white, bars
// included) over the top `glare_rows` rows of the middle third, then noise.
struct Cut {
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    GreyImage image() const { return {pixels.data(), width, height}; }
};

Cut cut_of(const std::vector<bool>& bars, double sigma, int rows, int glare_rows) {
    const int w = static_cast<int>(bars.size());
    std::vector<double> line(bars.size());
    for (int x = 0; x < w; ++x) {
        double sum = 0, weight = 0;
        const int reach = sigma > 0 ? static_cast<int>(std::ceil(3 * sigma)) : 0;
        for (int k = -reach; k <= reach; ++k) {
            const double g = sigma > 0 ? std::exp(-k * k / (2 * sigma * sigma)) : 1;
            const int at = std::clamp(x + k, 0, w - 1);
            sum += g * (bars[static_cast<std::size_t>(at)] ? 40 : 210);
            weight += g;
        }
        line[static_cast<std::size_t>(x)] = sum / weight;
    }
    Cut cut{std::vector<std::uint8_t>(static_cast<std::size_t>(w) * rows), w, rows};
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 4);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
            double v = line[static_cast<std::size_t>(x)] + noise(rng);
            if (y < glare_rows && x > w / 3 && x < 2 * w / 3)
                v = 250;
            cut.pixels[static_cast<std::size_t>(y) * w + x] =
                static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
    return cut;
}

// The drawn copy's first row as bar columns.
std::vector<bool> drawn_bars(const GreyImage& drawn) {
    std::vector<bool> bars(static_cast<std::size_t>(drawn.width));
    for (int x = 0; x < drawn.width; ++x)
        bars[static_cast<std::size_t>(x)] = drawn.pixels[x] < 128;
    return bars;
}

int edges(const std::vector<bool>& bars) {
    int count = 0;
    for (std::size_t x = 1; x < bars.size(); ++x)
        count += bars[x] != bars[x - 1] ? 1 : 0;
    return count;
}

// Columns where the drawn bars differ from the true ones.
int wrong_columns(const std::vector<bool>& drawn, const std::vector<bool>& truth) {
    int wrong = 0;
    for (std::size_t x = 0; x < truth.size(); ++x)
        wrong += drawn[x] != truth[x] ? 1 : 0;
    return wrong;
}

TEST(BarProfile, glareOverPartOfTheBarsHeightDropsOut) {
    const std::vector<bool> truth = bar_columns();
    // Glare over the top two fifths of the rows: the median of each column
    // is still a bar's or a space's own level.
    const Cut cut = cut_of(truth, 0, 100, 40);
    BarProfile profile;
    profile.take(cut.image());
    ByteBuffer out;
    const GreyImage drawn = profile.drawn(10, out);
    ASSERT_EQ(drawn.width, cut.width);
    ASSERT_EQ(drawn.height, 10);
    EXPECT_EQ(wrong_columns(drawn_bars(drawn), truth), 0);
}

TEST(BarProfile, blurThatMergedTheNarrowBarsIsUndone) {
    const std::vector<bool> truth = bar_columns();
    for (const double sigma : {3.5, 4.0}) {
        const Cut cut = cut_of(truth, sigma, 60, 15);
        BarProfile profile;
        profile.take(cut.image());
        ByteBuffer out;
        // As it is, the narrow bars and spaces are lost.
        EXPECT_LT(edges(drawn_bars(profile.drawn(10, out))), edges(truth)) << sigma;
        // Undone (taken a little narrower than it is, which rings less),
        // every edge is back, each within a pixel or so of its place.
        const std::vector<bool> sharp = drawn_bars(profile.deblurred(0.85 * sigma, 60, 10, out));
        EXPECT_EQ(edges(sharp), edges(truth)) << sigma;
        EXPECT_LE(wrong_columns(sharp, truth), edges(truth)) << sigma;
    }
}

TEST(BarProfile, aCutOutTooSmallForBarsGivesNoProfile) {
    const std::vector<std::uint8_t> pixels(20 * 60, 128);
    BarProfile profile;
    profile.take({pixels.data(), 20, 60});
    EXPECT_TRUE(profile.empty());
    ByteBuffer out;
    EXPECT_EQ(profile.deblurred(2, 30, 10, out).width, 0);
    const std::vector<std::uint8_t> flat(200 * 4, 128);
    profile.take({flat.data(), 200, 4});
    EXPECT_TRUE(profile.empty());
}

} // namespace
} // namespace plotwell
