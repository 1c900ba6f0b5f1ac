// The profile down a cut-out's bars: glare over part of their height drops
// out, and blur that merged the narrow bars is undone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "barcodes/bar_profile.h"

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

// The widths of the bars and spaces from the first bar to the last.
std::vector<int> runs(const std::vector<bool>& bars) {
    std::vector<int> widths;
    const auto first = std::find(bars.begin(), bars.end(), true);
    const auto last = std::find(bars.rbegin(), bars.rend(), true).base();
    for (auto it = first; it < last;) {
        const auto end = std::find(it, last, !*it);
        widths.push_back(static_cast<int>(end - it));
        it = end;
    }
    return widths;
}

// Whether every bar and space is there, each within `slack` pixels of its
// width.
testing::AssertionResult same_bars(const std::vector<bool>& drawn, const std::vector<bool>& truth,
                                   int slack) {
    const std::vector<int> got = runs(drawn), want = runs(truth);
    if (got.size() != want.size())
        return testing::AssertionFailure()
               << got.size() << " bars and spaces drawn, " << want.size() << " wanted";
    for (std::size_t i = 0; i < want.size(); ++i)
        if (std::abs(got[i] - want[i]) > slack)
            return testing::AssertionFailure()
                   << "bar or space " << i << " is " << got[i] << " wide, " << want[i] << " wanted";
    return testing::AssertionSuccess();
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
    ASSERT_EQ(drawn.height, 10);
    EXPECT_TRUE(same_bars(drawn_bars(drawn), truth, 1));
}

TEST(BarProfile, blurThatMergedTheNarrowBarsIsUndone) {
    const std::vector<bool> truth = bar_columns();
    for (const double sigma : {3.5, 3.75}) {
        const Cut cut = cut_of(truth, sigma, 60, 15);
        BarProfile profile;
        profile.take(cut.image());
        ByteBuffer out;
        // As it is, the narrow bars and spaces are lost.
        EXPECT_LT(runs(drawn_bars(profile.drawn(10, out))).size(), runs(truth).size()) << sigma;
        // Undone (taken a little narrower than it is, which rings less),
        // every bar and space is back, each within two pixels of its width.
        EXPECT_TRUE(same_bars(drawn_bars(profile.deblurred(0.85 * sigma, 60, 10, out)), truth, 2))
            << sigma;
    }
}

// The bars of bar_columns() (without their quiet zones) as a camera sees
// them squeezed: each image column of the bars' stretch shows the label at
// the share `seen(x)` of its length (x: the column's share of the stretch),
// with 30 columns of paper each side.
template <typename Seen> Cut squeezed_cut(Seen seen, int stretch) {
    std::vector<bool> label = bar_columns();
    label.erase(label.begin(), label.begin() + kQuiet * kModule);
    label.erase(label.end() - kQuiet * kModule, label.end());
    std::vector<bool> image(30, false);
    for (int x = 0; x < stretch; ++x) {
        const double at = seen((x + 0.5) / stretch) * static_cast<double>(label.size());
        image.push_back(label[std::min(label.size() - 1, static_cast<std::size_t>(at))]);
    }
    image.insert(image.end(), 30, false);
    return cut_of(image, 0, 40, 0);
}

TEST(BarProfile, barsSqueezedByACurveOrASlantGetTheirWidthsBack) {
    const std::vector<bool> truth = bar_columns();
    const double reach = 70 * std::numbers::pi / 180, ratio = 2.0, r = std::sqrt(ratio);
    // Round a tube reaching 70 degrees either side: image share x shows the
    // arc at angle asin((2x - 1) sin(reach)).
    const Cut tube = squeezed_cut(
        [&](double x) { return 0.5 + std::asin((2 * x - 1) * std::sin(reach)) / (2 * reach); },
        160);
    // At a slant, the bars at the right twice as wide as at the left.
    const Cut slant = squeezed_cut([&](double x) { return r * x / (1 - (1 - r) * x); }, 180);
    BarProfile profile;
    ByteBuffer out;
    profile.take(tube.image());
    EXPECT_FALSE(same_bars(drawn_bars(profile.drawn(10, out)), truth, 1)) << "tube as seen";
    // Unrolled, the bars take the stretch's length along the arc: each of
    // the 35 modules 160 * reach / sin(reach) / 35 = 5.9 pixels.
    const std::vector<int> unrolled = runs(drawn_bars(profile.unrolled(70, 10, out)));
    const std::vector<int> modules = runs(truth);
    const double tube_module = 160 * reach / std::sin(reach) / 35;
    ASSERT_EQ(unrolled.size(), modules.size()) << "tube unrolled";
    for (std::size_t i = 0; i < modules.size(); ++i)
        EXPECT_NEAR(unrolled[i], modules[i] / kModule * tube_module, 1.5)
            << "tube unrolled, run " << i;
    profile.take(slant.image());
    const std::vector<int> evened = runs(drawn_bars(profile.evened(ratio, 10, out)));
    ASSERT_EQ(evened.size(), modules.size()) << "slant evened";
    // Evened, each module 180 / 35 = 5.1 pixels.
    for (std::size_t i = 0; i < modules.size(); ++i)
        EXPECT_NEAR(evened[i], modules[i] / kModule * 180.0 / 35, 1.5) << "slant evened, run " << i;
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

TEST(BarProfile, theLimitsGivenSetTheLeastCutOutAndThePaperDrawn) {
    const Cut cut = cut_of(bar_columns(), 0, 60, 0);
    ProfileLimits limits = bar_profile_limits();
    BarProfile profile;
    ByteBuffer out;
    profile.take(cut.image(), limits);
    const int width = profile.drawn(10, out).width;
    ASSERT_GT(width, 2 * limits.margin);
    limits.margin += 10;
    profile.take(cut.image(), limits);
    EXPECT_EQ(profile.drawn(10, out).width, width + 20);
    limits.min_columns = cut.width + 1;
    profile.take(cut.image(), limits);
    EXPECT_TRUE(profile.empty());
}

} // namespace
} // namespace plotwell
