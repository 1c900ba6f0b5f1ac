// Makes a phone-like set of label photos, one folder per cause of a missed
// read, each cause a sweep of three levels from mild to hard, each format in
// each level, with the expected texts beside them:
//   small        2.4, 1.9 and 1.5 pixels per module
//   perspective  the label plane turned 30, 40 and 50 degrees away from a
//                phone camera (wide lens), about both axes
//   blur         out of focus (Gaussian, 0.45, 0.6 and 0.75 modules)
//   cylinder     wrapped round a bottle or tube (bars along its axis), the
//                label reaching 60, 70 and 80 degrees round either side
//   glare        a bright patch over a quarter to two fifths of the symbol,
//                strength 0.8, 0.9 and 0.97
//   contrast     faint print: 40, 28 and 18 grey levels between ink and paper
//   cutoff       quiet zones cut to 2, 1 and 0.5 modules, a patterned desk
//                right beside
//   traps        partial symbols and glare over bars: nothing may be read but
//                the true text (which need not be read), and bar-like desk
//                patterns with no code at all
//   phone12      12-megapixel photos (4032x3024) of two labels each, for the
//                time per photo
// The other folders hold 1600x1200 photos. Grey JPEG at quality 90, the same
// set on every run (fixed seeds).
//
// Usage: bench_barcode_make_cause_photos FOLDER [PER_CELL [--hard]]
// PER_CELL photos per cause, level and format (default 2: 54 per cause).
// --hard: the hard set instead (make_hard_set below).
// Writes FOLDER/CAUSE/NAME.jpg and FOLDER/CAUSE/expected.txt, one line per
// label: name <TAB> format <TAB> text as ZBar writes it <TAB> "must" or
// "may" (a trap's true text: reading it is no false read, and not needed)
// <TAB> level (1 mild to 3 hard; 0 outside the sweep). A photo with nothing
// to read has one line with format "-" and text "-".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <turbojpeg.h>
#include <zint.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Format {
    const char* name; // as the readers write it after bringing it to ZBar's form
    int symbology;
    bool linear;
};

const Format kFormats[] = {
    {"EAN-13", BARCODE_EANX, true},
    {"UPC-A", BARCODE_UPCA, true},
    {"UPC-E", BARCODE_UPCE, true},
    {"CODE-128", BARCODE_CODE128, true},
    {"CODABAR", BARCODE_CODABAR, true},
    {"QR-Code", BARCODE_QRCODE, false},
    {"DataMatrix", BARCODE_DATAMATRIX, false},
    {"Aztec", BARCODE_AZTEC, false},
    {"PDF417", BARCODE_PDF417, false},
};

enum class Cause { Small, Perspective, Blur, Cylinder, Glare, Contrast, Cutoff };
const char* kCauseNames[] = {"small", "perspective", "blur",  "cylinder",
                             "glare", "contrast",    "cutoff"};

char ean_check(const std::string& digits) {
    int sum = 0;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i)
        sum += (digits[n - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The data given to zint, and the text ZBar writes for it.
struct Text {
    std::string data, expected;
};

Text make_text(const Format& f, std::mt19937& rng) {
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('0' + rng() % 10);
        return s;
    };
    auto alnum = [&](int n) {
        static const char set[] = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789";
        std::string s;
        for (int i = 0; i < n; ++i)
            s += set[rng() % (sizeof set - 1)];
        return s;
    };
    const std::string name = f.name;
    if (name == "EAN-13") {
        const std::string t = std::to_string(1 + rng() % 9) + digits(11);
        return {t, t + ean_check(t)};
    }
    if (name == "UPC-A") {
        const std::string t = "0" + digits(10);
        return {t, "0" + t + ean_check(t)};
    }
    if (name == "UPC-E") {
        // Number system 0, last digit 5 to 9 (the fifth then not 0): UPC-A is
        // the first five digits, four zeros and the sixth.
        const std::string six =
            digits(4) + static_cast<char>('1' + rng() % 9) + static_cast<char>('5' + rng() % 5);
        const std::string upc_a = "0" + six.substr(0, 5) + "0000" + six[5];
        return {"0" + six, "0" + upc_a + ean_check(upc_a)};
    }
    if (name == "CODE-128")
        return {"SN-" + alnum(7), ""};
    if (name == "CODABAR")
        return {"A" + digits(8) + "B", ""};
    if (name == "QR-Code")
        return {"PW:ASSET:" + digits(6) + ":" + alnum(4), ""};
    if (name == "DataMatrix")
        return {"SN:" + alnum(10), ""};
    if (name == "Aztec")
        return {"AZ-" + alnum(8), ""};
    return {"ASSET " + digits(10), ""};
}

struct Modules {
    int w = 0, h = 0;
    std::vector<unsigned char> ink;
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < w && y < h && ink[static_cast<size_t>(y) * w + x] != 0;
    }
};

// `size`: zint's option_2 (DataMatrix and Aztec: the symbol size; 0 = the
// smallest that holds the data).
Modules encode(const Format& f, const std::string& data, int size = 0) {
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s(ZBarcode_Create(), ZBarcode_Delete);
    s->symbology = f.symbology;
    s->option_2 = size;
    s->scale = 0.5f; // one pixel per module
    s->show_hrt = 0;
    if (f.linear && f.symbology != BARCODE_EANX && f.symbology != BARCODE_UPCA &&
        f.symbology != BARCODE_UPCE)
        s->height = 30.0f;
    if (ZBarcode_Encode_and_Buffer(s.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                   static_cast<int>(data.size()), 0) >= ZINT_ERROR) {
        std::fprintf(stderr, "zint: %s (%s)\n", s->errtxt, data.c_str());
        std::exit(1);
    }
    Modules m;
    m.w = s->bitmap_width;
    m.h = s->bitmap_height;
    m.ink.resize(static_cast<size_t>(m.w) * m.h);
    for (size_t i = 0; i < m.ink.size(); ++i)
        m.ink[i] = s->bitmap[3 * i] < 128 ? 1 : 0;
    return m;
}

struct Frame {
    int w, h;
    std::vector<float> v;
    float& at(int x, int y) { return v[static_cast<size_t>(y) * w + x]; }
};

// A desk: mid grey, smooth shading, papers and a few dark cables.
void draw_desk(Frame& f, std::mt19937& rng, bool stripes) {
    std::uniform_real_distribution<double> u(0, 1);
    const double base = 95 + 40 * u(rng), gx = 30 * (u(rng) - 0.5), gy = 30 * (u(rng) - 0.5);
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
            f.at(x, y) = static_cast<float>(base + gx * x / f.w + gy * y / f.h);
    for (int k = 0; k < 3; ++k) {
        const int x0 = static_cast<int>(u(rng) * f.w), y0 = static_cast<int>(u(rng) * f.h);
        const int x1 = std::min(f.w, x0 + static_cast<int>(f.w * (0.1 + 0.2 * u(rng))));
        const int y1 = std::min(f.h, y0 + static_cast<int>(f.h * (0.1 + 0.2 * u(rng))));
        const float paper = static_cast<float>(190 + 40 * u(rng));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                f.at(x, y) = paper;
    }
    // A keyboard grille or radiator: regular dark stripes, a trap for bar
    // readers.
    if (stripes) {
        const int x0 = static_cast<int>(f.w * 0.1), x1 = static_cast<int>(f.w * 0.9);
        const int y0 = static_cast<int>(f.h * 0.3), y1 = static_cast<int>(f.h * 0.7);
        const double period = 5 + 6 * u(rng);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                f.at(x, y) = std::fmod(x + 0.3 * y, period) < period * 0.45 ? 40.f : 200.f;
    }
}

// How a label is drawn: where its centre is, pixels per module, turn, and the
// cause's distortion.
struct Shot {
    double cx, cy, module_px, tilt_deg;
    double persp_deg = 0;  // plane turned about its vertical axis
    double pitch_deg = 0;  // and about its horizontal axis
    double cylinder_r = 0; // radius in pixels (0 = flat)
    double quiet = 10;     // modules of quiet zone (linear), matrix uses quiet / 2.5
    float ink = 30, paper = 225;
    double cover_from = 2; // share of the label width from which a paper covers it
    // Ink spread (positive: dark modules grow by this many modules each way,
    // as on absorbent paper) or thin bars (negative: dark bars narrower by
    // twice this much across).
    double spread = 0;
};

// The pixels a label's ink reached, [x0, x1) x [y0, y1).
struct InkBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = 0, y1 = 0;
};

// Draws the label: each pixel is the mean of 3x3 samples mapped back into the
// label's module grid.
InkBox draw_label(Frame& f, const Modules& m, const Format& fmt, const Shot& s) {
    InkBox box;
    // Whether the label is dark at (u, v) in module units, ink spread or
    // bars thinned.
    auto dark_at = [&](double u, double v) {
        const double d = std::abs(s.spread);
        auto at = [&](double a, double b) {
            return m.at(static_cast<int>(std::floor(a)), static_cast<int>(std::floor(b)));
        };
        if (s.spread > 0)
            return at(u, v) || at(u - d, v - d) || at(u + d, v - d) || at(u - d, v + d) ||
                   at(u + d, v + d);
        if (s.spread < 0)
            return at(u - d, v) && at(u + d, v);
        return at(u, v);
    };
    const double quiet = fmt.linear ? s.quiet : std::max(0.5, s.quiet / 2.5);
    const double lw = m.w + 2 * quiet, lh = m.h + 2 * (fmt.linear ? std::min(quiet, 4.0) : quiet);
    const double top = (lh - m.h) / 2;
    const double mp = s.module_px;
    const double a = s.tilt_deg * kPi / 180, ca = std::cos(a), sa = std::sin(a);
    // The plane turned by yaw and pitch, at the distance where its centre
    // keeps `module_px`: image point = H * label point, H = K [r1 r2 t].
    // Its inverse maps image points back onto the plane. A phone's wide lens:
    // the focal length is about 0.8 of the frame's width.
    const bool plane_turned = s.persp_deg != 0 || s.pitch_deg != 0;
    double inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (plane_turned) {
        const double yaw = s.persp_deg * kPi / 180, pitch = s.pitch_deg * kPi / 180;
        const double focal = 0.8 * f.w;
        const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch),
                     sp = std::sin(pitch);
        // R = Rx(pitch) * Ry(yaw); columns r1, r2.
        const double r1[3] = {cy, sp * sy, -cp * sy};
        const double r2[3] = {0, cp, sp};
        const double h[9] = {focal * r1[0], focal * r2[0], 0,    focal * r1[1], focal * r2[1], 0,
                             r1[2],         r2[2],         focal};
        const double det = h[0] * (h[4] * h[8] - h[5] * h[7]) - h[1] * (h[3] * h[8] - h[5] * h[6]) +
                           h[2] * (h[3] * h[7] - h[4] * h[6]);
        inv[0] = (h[4] * h[8] - h[5] * h[7]) / det;
        inv[1] = (h[2] * h[7] - h[1] * h[8]) / det;
        inv[2] = (h[1] * h[5] - h[2] * h[4]) / det;
        inv[3] = (h[5] * h[6] - h[3] * h[8]) / det;
        inv[4] = (h[0] * h[8] - h[2] * h[6]) / det;
        inv[5] = (h[2] * h[3] - h[0] * h[5]) / det;
        inv[6] = (h[3] * h[7] - h[4] * h[6]) / det;
        inv[7] = (h[1] * h[6] - h[0] * h[7]) / det;
        inv[8] = (h[0] * h[4] - h[1] * h[3]) / det;
    }
    const double reach = std::hypot(lw, lh) * mp * (plane_turned ? 1.2 : 0.75) + 4;
    const int x0 = std::max(0, static_cast<int>(s.cx - reach));
    const int x1 = std::min(f.w, static_cast<int>(s.cx + reach));
    const int y0 = std::max(0, static_cast<int>(s.cy - reach));
    const int y1 = std::min(f.h, static_cast<int>(s.cy + reach));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            int inside = 0, dark = 0;
            for (int sy = 0; sy < 3; ++sy)
                for (int sx = 0; sx < 3; ++sx) {
                    // Image point from the centre, turned back into the
                    // label's axes.
                    const double dx = x + (sx + 0.5) / 3 - s.cx, dy = y + (sy + 0.5) / 3 - s.cy;
                    double px = ca * dx + sa * dy, py = -sa * dx + ca * dy;
                    if (plane_turned) {
                        const double w = inv[6] * px + inv[7] * py + inv[8];
                        if (w <= 0)
                            continue;
                        const double u = (inv[0] * px + inv[1] * py + inv[2]) / w;
                        py = (inv[3] * px + inv[4] * py + inv[5]) / w;
                        px = u;
                    }
                    if (s.cylinder_r > 0) { // wrapped round a cylinder
                        if (std::abs(px) >= s.cylinder_r)
                            continue;
                        px = s.cylinder_r * std::asin(px / s.cylinder_r);
                    }
                    const double lu = px / mp + lw / 2, lv = py / mp + lh / 2;
                    if (lu < 0 || lv < 0 || lu >= lw || lv >= lh)
                        continue;
                    if (lu >= s.cover_from * lw)
                        continue; // under the covering paper
                    ++inside;
                    dark += dark_at(lu - quiet, lv - top) ? 1 : 0;
                }
            if (inside == 0)
                continue;
            if (dark > 0) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x + 1);
                box.y1 = std::max(box.y1, y + 1);
            }
            float& v = f.at(x, y);
            const float label = s.paper + (s.ink - s.paper) * static_cast<float>(dark) / inside;
            v += (label - v) * static_cast<float>(inside) / 9;
        }
    return box;
}

void blur(Frame& f, double sigma) {
    const int r = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> k(2 * r + 1), tmp(f.v.size());
    float sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[i + r] = static_cast<float>(std::exp(-i * i / (2 * sigma * sigma)));
    for (float& v : k)
        v /= sum;
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i)
                acc += k[i + r] * f.v[static_cast<size_t>(y) * f.w + std::clamp(x + i, 0, f.w - 1)];
            tmp[static_cast<size_t>(y) * f.w + x] = acc;
        }
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i)
                acc += k[i + r] * tmp[static_cast<size_t>(std::clamp(y + i, 0, f.h - 1)) * f.w + x];
            f.at(x, y) = acc;
        }
}

// Bright elliptical patches, as light on plastic wrap.
void glare(Frame& f, double cx, double cy, double rx, double ry, double strength) {
    for (int y = std::max(0, static_cast<int>(cy - ry));
         y < std::min(f.h, static_cast<int>(cy + ry)); ++y)
        for (int x = std::max(0, static_cast<int>(cx - rx));
             x < std::min(f.w, static_cast<int>(cx + rx)); ++x) {
            const double d = std::hypot((x - cx) / rx, (y - cy) / ry);
            if (d >= 1)
                continue;
            const double w = strength * (1 - d * d);
            float& v = f.at(x, y);
            v = static_cast<float>(v + (250 - v) * w);
        }
}

bool write_jpeg(const Frame& f, std::mt19937& rng, double noise, const std::string& path) {
    std::normal_distribution<float> n(0.f, static_cast<float>(noise));
    std::vector<unsigned char> grey(f.v.size());
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<unsigned char>(std::clamp(f.v[i] + n(rng), 0.f, 255.f));
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const bool ok =
        tjCompress2(tj, grey.data(), f.w, 0, f.h, TJPF_GRAY, &jpeg, &size, TJSAMP_GRAY, 90, 0) == 0;
    tjDestroy(tj);
    if (!ok)
        return false;
    FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out != nullptr && std::fwrite(jpeg, 1, size, out) == size;
    if (out != nullptr)
        std::fclose(out);
    tjFree(jpeg);
    return written;
}

// The sweep: three levels per cause, mild to hard.
constexpr int kLevels = 3;
constexpr double kSmallModules[kLevels] = {2.4, 1.9, 1.5};    // pixels per module
constexpr double kPerspectiveDegrees[kLevels] = {40, 50, 60}; // plane turned away
constexpr double kBlurModules[kLevels] = {0.45, 0.6, 0.75};   // Gaussian sigma
constexpr double kCylinderDegrees[kLevels] = {60, 70, 80};    // reach round either side
constexpr double kGlareStrength[kLevels] = {0.8, 0.9, 0.97};  // of the way to white
constexpr double kContrastLevels[kLevels] = {40, 28, 18};     // grey levels, ink to paper
constexpr double kCutoffModules[kLevels] = {2, 1, 0.5};       // quiet zone left

// Pixels per module that give a label about `share` of the frame wide.
double module_for(const Modules& m, const Format& fmt, int frame_w, double share) {
    return share * frame_w / (m.w + (fmt.linear ? 20 : 8));
}

// The part of `f` in [x0, x1) x [y0, y1), clamped to it.
Frame crop(const Frame& f, int x0, int y0, int x1, int y1) {
    x0 = std::clamp(x0, 0, f.w - 1);
    y0 = std::clamp(y0, 0, f.h - 1);
    x1 = std::clamp(x1, x0 + 1, f.w);
    y1 = std::clamp(y1, y0 + 1, f.h);
    Frame out{x1 - x0, y1 - y0, {}};
    out.v.reserve(static_cast<size_t>(out.w) * out.h);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            out.v.push_back(f.v[static_cast<size_t>(y) * f.w + x]);
    return out;
}

// The hard set (--hard): what the readers still miss or read wrong on real
// shots. Aztec and DataMatrix (small ones, and DataMatrix of 2x2 data regions)
//   matrix_slant   seen at a slant, the plane turned 20, 35 and 50 degrees
//                  about both axes, and turned in the frame up to 25
//   matrix_tight   the photo cropped to the symbol, no quiet zone, at a
//                  slant of 20, 30 and 40 degrees
//   matrix_blur    at a slant of 25 degrees, out of focus by 0.3, 0.45 and
//                  0.6 modules
//   matrix_spread  at a slant of 20 degrees, the ink spread by 0.12, 0.2 and
//                  0.28 modules each way
//   matrix_curved  on a vial or tube reaching 35, 50 and 65 degrees round
//                  either side, at a slant of 15 degrees
// and
//   pdf417_turned  PDF417 labels 960 pixels wide on 2000x1500 photos, turned
//                  by 0, 8, 20 and 35 degrees
//   upc_thin       UPC-A printed with thin bars (each 0.3, 0.44 and 0.6
//                  modules narrower), small and a little blurred
//   ean_addon_cut  EAN-13 with a 2- or 5-digit add-on that the photo's right
//                  edge cuts through (a third, half and four fifths of it
//                  gone); the EAN-13 text is expected, nothing else
// 3 * PER_CELL photos per cause, level and format (pdf417_turned: 4 *
// PER_CELL per turn). Same files as the cause set.
int make_hard_set(const std::filesystem::path& root, int per_cell) {
    namespace fs = std::filesystem;
    int failures = 0;
    const Format& aztec = kFormats[7];
    const Format& data_matrix = kFormats[6];
    const Format& pdf417 = kFormats[8];
    const Format& upc_a = kFormats[1];
    const Format& ean13 = kFormats[0];
    auto alnum = [](std::mt19937& rng, int n) {
        static const char set[] = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789";
        std::string s;
        for (int i = 0; i < n; ++i)
            s += set[rng() % (sizeof set - 1)];
        return s;
    };
    struct Cause {
        const char* name;
        double levels[4];
        int level_count;
    };
    const Cause matrix_causes[] = {{"matrix_slant", {20, 35, 50}, 3},
                                   {"matrix_tight", {20, 30, 40}, 3},
                                   {"matrix_blur", {0.3, 0.45, 0.6}, 3},
                                   {"matrix_spread", {0.12, 0.2, 0.28}, 3},
                                   {"matrix_curved", {35, 50, 65}, 3}};
    constexpr int kW = 1600, kH = 1200;
    for (int c = 0; c < static_cast<int>(std::size(matrix_causes)); ++c) {
        const Cause& cause = matrix_causes[c];
        fs::create_directories(root / cause.name);
        FILE* expected = std::fopen((root / cause.name / "expected.txt").c_str(), "w");
        for (int level = 0; level < cause.level_count; ++level)
            for (const Format* fmt : {&aztec, &data_matrix})
                for (int k = 0; k < 3 * per_cell; ++k) {
                    std::mt19937 rng(700000 + 10000 * c + 1000 * level + (fmt == &aztec ? 0 : 500) +
                                     k);
                    std::uniform_real_distribution<double> u(0, 1);
                    // Odd photos: larger symbols (full-range Aztec,
                    // DataMatrix of 2x2 data regions).
                    const bool large = k % 2 == 1;
                    std::string data =
                        fmt == &aztec ? "AZ-" + alnum(rng, large ? 30 : 8) : "SN:" + alnum(rng, 10);
                    const Modules m =
                        encode(*fmt, data, fmt == &data_matrix && large ? 10 + (k / 2) % 4 : 0);
                    Frame frame{kW, kH, std::vector<float>(static_cast<size_t>(kW) * kH)};
                    draw_desk(frame, rng, false);
                    const double sign = k % 2 ? -1 : 1;
                    const double width_share = 0.08 + 0.14 * u(rng);
                    Shot s{kW * (0.35 + 0.3 * u(rng)), kH * (0.35 + 0.3 * u(rng)),
                           std::clamp(width_share * kW / m.w, 2.5, 9.0), 30 * (u(rng) - 0.5)};
                    if (k % 3 == 2)
                        s.tilt_deg = sign * (20 + 5 * u(rng));
                    // The slant of the plane, about both axes: one turned by
                    // the whole angle, the other by 40 to 100 percent of it.
                    double slant = 25;
                    if (c == 0 || c == 1)
                        slant = cause.levels[level];
                    else if (c == 3)
                        slant = 20;
                    else if (c == 4)
                        slant = 15;
                    const double other = slant * (0.4 + 0.6 * u(rng)) * (u(rng) < 0.5 ? -1 : 1);
                    s.persp_deg = (k / 2) % 2 ? sign * slant : other;
                    s.pitch_deg = (k / 2) % 2 ? other : sign * slant;
                    double sigma = 0.8;
                    if (c == 1)
                        s.quiet = 0;
                    if (c == 2)
                        sigma = std::max(0.8, s.module_px * cause.levels[level]);
                    if (c == 3) {
                        s.spread = cause.levels[level];
                        s.module_px = std::clamp(s.module_px * 0.6, 2.5, 5.0);
                    }
                    if (c == 4) {
                        const double half = (m.w + 2) * s.module_px / 2;
                        s.cylinder_r = half / (cause.levels[level] * kPi / 180);
                        s.tilt_deg = 0;
                    }
                    const InkBox ink = draw_label(frame, m, *fmt, s);
                    blur(frame, sigma);
                    const Frame shot =
                        c == 1 ? crop(frame, ink.x0 - 1, ink.y0 - 1, ink.x1 + 1, ink.y1 + 1)
                               : std::move(frame);
                    const std::string name = std::string(fmt->name) + "_L" +
                                             std::to_string(level + 1) + "_" +
                                             std::to_string(k + 1);
                    if (!write_jpeg(shot, rng, 3 + 2 * u(rng),
                                    (root / cause.name / (name + ".jpg")).string()))
                        ++failures;
                    std::fprintf(expected, "%s\t%s\t%s\tmust\t%d\n", name.c_str(), fmt->name,
                                 data.c_str(), level + 1);
                }
        std::fclose(expected);
    }

    {
        constexpr int kBigW = 2000, kBigH = 1500;
        constexpr double kTurns[] = {0, 8, 20, 35};
        fs::create_directories(root / "pdf417_turned");
        FILE* expected = std::fopen((root / "pdf417_turned" / "expected.txt").c_str(), "w");
        for (int level = 0; level < 4; ++level)
            for (int k = 0; k < 4 * per_cell; ++k) {
                std::mt19937 rng(800000 + 1000 * level + k);
                std::uniform_real_distribution<double> u(0, 1);
                std::string data = "ASSET " + std::to_string(1000000000 + rng() % 900000000);
                if (k % 2 == 1)
                    data += " LOC " + alnum(rng, 12);
                const Modules m = encode(pdf417, data);
                Frame frame{kBigW, kBigH, std::vector<float>(static_cast<size_t>(kBigW) * kBigH)};
                draw_desk(frame, rng, false);
                const double sign = k % 2 ? -1 : 1;
                Shot s{kBigW * (0.45 + 0.1 * u(rng)), kBigH * (0.45 + 0.1 * u(rng)),
                       (900 + 120 * u(rng)) / (m.w + 8), sign * (kTurns[level] + u(rng))};
                draw_label(frame, m, pdf417, s);
                blur(frame, 0.9);
                const std::string name = "PDF417_T" +
                                         std::to_string(static_cast<int>(kTurns[level])) + "_" +
                                         std::to_string(k + 1);
                if (!write_jpeg(frame, rng, 3 + 2 * u(rng),
                                (root / "pdf417_turned" / (name + ".jpg")).string()))
                    ++failures;
                std::fprintf(expected, "%s\t%s\t%s\tmust\t%d\n", name.c_str(), pdf417.name,
                             data.c_str(), level + 1);
            }
        std::fclose(expected);
    }

    {
        constexpr double kThinning[] = {0.15, 0.22, 0.3};
        fs::create_directories(root / "upc_thin");
        FILE* expected = std::fopen((root / "upc_thin" / "expected.txt").c_str(), "w");
        for (int level = 0; level < 3; ++level)
            for (int k = 0; k < 6 * per_cell; ++k) {
                std::mt19937 rng(810000 + 1000 * level + k);
                std::uniform_real_distribution<double> u(0, 1);
                const Text text = make_text(upc_a, rng);
                const Modules m = encode(upc_a, text.data);
                Frame frame{kW, kH, std::vector<float>(static_cast<size_t>(kW) * kH)};
                draw_desk(frame, rng, false);
                Shot s{kW * (0.4 + 0.2 * u(rng)), kH * (0.4 + 0.2 * u(rng)), 1.8 + 1.4 * u(rng),
                       10 * (u(rng) - 0.5)};
                s.spread = -kThinning[level];
                draw_label(frame, m, upc_a, s);
                blur(frame, std::max(0.7, 0.35 * s.module_px));
                const std::string name =
                    "UPC-A_L" + std::to_string(level + 1) + "_" + std::to_string(k + 1);
                if (!write_jpeg(frame, rng, 3 + 3 * u(rng),
                                (root / "upc_thin" / (name + ".jpg")).string()))
                    ++failures;
                std::fprintf(expected, "%s\t%s\t%s\tmust\t%d\n", name.c_str(), upc_a.name,
                             text.expected.c_str(), level + 1);
            }
        std::fclose(expected);
    }

    {
        constexpr double kCutShare[] = {0.35, 0.5, 0.8};
        fs::create_directories(root / "ean_addon_cut");
        FILE* expected = std::fopen((root / "ean_addon_cut" / "expected.txt").c_str(), "w");
        for (int level = 0; level < 3; ++level)
            for (int k = 0; k < 6 * per_cell; ++k) {
                std::mt19937 rng(820000 + 1000 * level + k);
                std::uniform_real_distribution<double> u(0, 1);
                const Text text = make_text(ean13, rng);
                const bool five = k % 2 == 1;
                const std::string addon =
                    five ? std::to_string(10000 + rng() % 90000) : std::to_string(10 + rng() % 90);
                const Modules m = encode(ean13, text.data + "+" + addon);
                // The add-on's bars (2 digits: 20 modules, 5: 47) end the
                // symbol; the photo's edge cuts through them.
                const double addon_modules = five ? 47 : 20;
                Frame frame{kW, kH, std::vector<float>(static_cast<size_t>(kW) * kH)};
                draw_desk(frame, rng, false);
                Shot s{kW * (0.55 + 0.1 * u(rng)), kH * (0.4 + 0.2 * u(rng)), 2.5 + 1.5 * u(rng),
                       4 * (u(rng) - 0.5)};
                draw_label(frame, m, ean13, s);
                blur(frame, 0.9);
                const double cut_u = m.w / 2.0 - kCutShare[level] * addon_modules;
                const int cut_x = static_cast<int>(s.cx + cut_u * s.module_px);
                const Frame shot = crop(frame, 0, 0, cut_x, kH);
                const std::string name =
                    "EAN-13_L" + std::to_string(level + 1) + "_" + std::to_string(k + 1);
                if (!write_jpeg(shot, rng, 3 + 2 * u(rng),
                                (root / "ean_addon_cut" / (name + ".jpg")).string()))
                    ++failures;
                std::fprintf(expected, "%s\t%s\t%s\tmust\t%d\n", name.c_str(), ean13.name,
                             text.expected.c_str(), level + 1);
            }
        std::fclose(expected);
    }
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [PER_CELL]\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root = argv[1];
    const int per_cell = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    if (argc > 3 && std::string(argv[3]) == "--hard")
        return make_hard_set(root, per_cell) == 0 ? 0 : 1;
    constexpr int kW = 1600, kH = 1200;
    int failures = 0;
    auto open_expected = [&](const std::string& folder) {
        fs::create_directories(root / folder);
        return std::fopen((root / folder / "expected.txt").c_str(), "w");
    };

    for (int c = 0; c <= static_cast<int>(Cause::Cutoff); ++c) {
        const Cause cause = static_cast<Cause>(c);
        FILE* expected = open_expected(kCauseNames[c]);
        for (int level = 0; level < kLevels; ++level)
            for (size_t fi = 0; fi < std::size(kFormats); ++fi) {
                const Format& fmt = kFormats[fi];
                for (int k = 0; k < per_cell; ++k) {
                    std::mt19937 rng(100000 * c + 1000 * level + 10 * static_cast<unsigned>(fi) +
                                     k + 7);
                    std::uniform_real_distribution<double> u(0, 1);
                    const Text text = make_text(fmt, rng);
                    const Modules m = encode(fmt, text.data);
                    Frame frame{kW, kH, std::vector<float>(static_cast<size_t>(kW) * kH)};
                    draw_desk(frame, rng, false);
                    // A small spread inside the level, so that photos of one
                    // level differ.
                    const double jitter = u(rng) - 0.5;
                    const double sign = k % 2 ? -1 : 1;
                    Shot s{kW * (0.4 + 0.2 * u(rng)), kH * (0.4 + 0.2 * u(rng)),
                           module_for(m, fmt, kW, fmt.linear ? 0.3 : 0.2), 8 * (u(rng) - 0.5)};
                    s.module_px = std::clamp(s.module_px, 2.8, 7.0);
                    double sigma = 0.8, noise = 3 + 2 * u(rng);
                    switch (cause) {
                    case Cause::Small:
                        s.module_px = kSmallModules[level] + 0.1 * jitter;
                        sigma = 0.6;
                        break;
                    case Cause::Perspective:
                        s.persp_deg = (kPerspectiveDegrees[level] + 4 * jitter) * sign;
                        s.pitch_deg = 0.4 * kPerspectiveDegrees[level] * (u(rng) - 0.5);
                        s.tilt_deg = 15 * (u(rng) - 0.5);
                        break;
                    case Cause::Blur:
                        sigma = s.module_px * (kBlurModules[level] + 0.04 * jitter);
                        break;
                    case Cause::Cylinder: {
                        // The label's half width reaches this far round.
                        const double reach_deg = kCylinderDegrees[level] + 4 * jitter;
                        const double half = (m.w + (fmt.linear ? 20 : 8)) * s.module_px / 2;
                        s.cylinder_r = half / (reach_deg * kPi / 180);
                        s.tilt_deg = 0;
                        break;
                    }
                    case Cause::Glare:
                        break;
                    case Cause::Contrast:
                        s.paper = static_cast<float>(150 + 20 * u(rng));
                        s.ink = s.paper - static_cast<float>(kContrastLevels[level] + 4 * jitter);
                        break;
                    case Cause::Cutoff:
                        s.quiet = kCutoffModules[level];
                        break;
                    }
                    if (cause == Cause::Cutoff)
                        for (int y = 0; y < kH; ++y)
                            for (int x = 0; x < kW; ++x)
                                frame.at(x, y) = ((x / 7 + y / 9) % 2) ? 60.f : 120.f;
                    draw_label(frame, m, fmt, s);
                    if (cause == Cause::Glare) {
                        const double span = m.w * s.module_px;
                        glare(frame, s.cx + span * (u(rng) - 0.5) * 0.6, s.cy,
                              span * (0.12 + 0.08 * u(rng)), span * 0.3,
                              kGlareStrength[level] + 0.04 * jitter);
                    }
                    blur(frame, sigma);
                    const std::string name = std::string(fmt.name) + "_L" +
                                             std::to_string(level + 1) + "_" +
                                             std::to_string(k + 1);
                    if (!write_jpeg(frame, rng, noise,
                                    (root / kCauseNames[c] / (name + ".jpg")).string()))
                        ++failures;
                    std::fprintf(expected, "%s\t%s\t%s\tmust\t%d\n", name.c_str(), fmt.name,
                                 (text.expected.empty() ? text.data : text.expected).c_str(),
                                 level + 1);
                }
            }
        std::fclose(expected);
    }

    // Traps: partial symbols (a paper covers the rest), glare over bars, and
    // bar-like desk patterns with no code.
    {
        FILE* expected = open_expected("traps");
        const int kinds[] = {0, 1, 2, 3, 5, 8, 0, 1}; // format per trap
        for (int i = 0; i < 16; ++i) {
            std::mt19937 rng(90000 + i);
            std::uniform_real_distribution<double> u(0, 1);
            const std::string name = "trap_" + std::to_string(i + 1);
            Frame frame{kW, kH, std::vector<float>(static_cast<size_t>(kW) * kH)};
            if (i >= 12) { // stripes only
                draw_desk(frame, rng, true);
                blur(frame, 1.0);
                if (!write_jpeg(frame, rng, 4, (root / "traps" / (name + ".jpg")).string()))
                    ++failures;
                std::fprintf(expected, "%s\t-\t-\tmust\t0\n", name.c_str());
                continue;
            }
            const Format& fmt = kFormats[kinds[i % 8]];
            const Text text = make_text(fmt, rng);
            const Modules m = encode(fmt, text.data);
            draw_desk(frame, rng, false);
            Shot s{kW * 0.5, kH * 0.5, module_for(m, fmt, kW, fmt.linear ? 0.3 : 0.2),
                   6 * (u(rng) - 0.5)};
            s.module_px = std::clamp(s.module_px, 2.5, 7.0);
            if (i < 8)
                s.cover_from = 0.45 + 0.2 * u(rng); // partial symbol
            draw_label(frame, m, fmt, s);
            if (i >= 8) { // strong glare over a third of the bars
                const double span = m.w * s.module_px;
                glare(frame, s.cx + span * 0.15, s.cy, span * 0.2, span * 0.4, 0.95);
            }
            blur(frame, 0.9);
            if (!write_jpeg(frame, rng, 4, (root / "traps" / (name + ".jpg")).string()))
                ++failures;
            std::fprintf(expected, "%s\t%s\t%s\tmay\t0\n", name.c_str(), fmt.name,
                         (text.expected.empty() ? text.data : text.expected).c_str());
        }
        std::fclose(expected);
    }

    // 12-megapixel photos, two labels each, for the time per photo.
    {
        constexpr int kBigW = 4032, kBigH = 3024;
        FILE* expected = open_expected("phone12");
        for (int i = 0; i < 6; ++i) {
            std::mt19937 rng(50000 + i);
            std::uniform_real_distribution<double> u(0, 1);
            Frame frame{kBigW, kBigH, std::vector<float>(static_cast<size_t>(kBigW) * kBigH)};
            draw_desk(frame, rng, false);
            const std::string name = "IMG_" + std::to_string(i + 1);
            for (int k = 0; k < 2; ++k) {
                const Format& fmt = kFormats[(2 * i + k) % std::size(kFormats)];
                const Text text = make_text(fmt, rng);
                const Modules m = encode(fmt, text.data);
                Shot s{kBigW * (0.27 + 0.46 * k), kBigH * (0.35 + 0.3 * u(rng)),
                       module_for(m, fmt, kBigW, fmt.linear ? 0.18 : 0.12), 30 * (u(rng) - 0.5)};
                s.module_px = std::clamp(s.module_px, 3.0, 12.0);
                draw_label(frame, m, fmt, s);
                std::fprintf(expected, "%s\t%s\t%s\tmust\t0\n", name.c_str(), fmt.name,
                             (text.expected.empty() ? text.data : text.expected).c_str());
            }
            blur(frame, 1.2);
            if (!write_jpeg(frame, rng, 5, (root / "phone12" / (name + ".jpg")).string()))
                ++failures;
        }
        std::fclose(expected);
    }
    return failures == 0 ? 0 : 1;
}
