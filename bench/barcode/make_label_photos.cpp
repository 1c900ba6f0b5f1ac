// Makes a set of phone-size photos of barcode labels, as people photograph
// desks: 4032x3024 JPEG at quality 88, a textured desk with papers, a
// keyboard and cables, and one or two labels per photo in Code 128, QR,
// EAN-13 and Code 39, from 8% to 35% of the frame wide, tilted 0 to 40
// degrees either way, then blurred, unevenly lit and given sensor noise.
// The set is the same on every run (fixed seeds).
//
// Usage: bench_barcode_make_photos FOLDER [LABELS [PHOTOS [NOISE [SET]]]]
// NOISE is the top of the range of sensor noise (grey levels, from 1.5;
// default 6, as phones deliver in room light; 14 is a dim room). SET is
// "linear" (default: the symbologies above) or "matrix": DataMatrix, PDF417,
// Aztec, Micro QR and MaxiCode labels from 10% to 35% of the frame wide,
// tilted 0 to 35 degrees either way, in the same scenes.
// Writes FOLDER/IMG_0001.jpg ... and FOLDER/truth.txt, one line per label:
//   file <TAB> symbology <TAB> text <TAB> width % <TAB> tilt deg <TAB> blur px <TAB> noise
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <turbojpeg.h>
#include <zint.h>

namespace {

constexpr int W = 4032, H = 3024;
constexpr double kPi = 3.14159265358979323846;

enum class Kind { Code128, Qr, Ean13, Code39, DataMatrix, Pdf417, Aztec, MicroQr, MaxiCode };
bool is_linear(Kind k) {
    return k == Kind::Code128 || k == Kind::Ean13 || k == Kind::Code39;
}
// Names as the readers give them (ZBar's for ZBar's formats, zxing-cpp's for
// the matrix formats).
const char* kind_name(Kind k) {
    switch (k) {
    case Kind::DataMatrix:
        return "DataMatrix";
    case Kind::Pdf417:
        return "PDF417";
    case Kind::Aztec:
        return "Aztec";
    case Kind::MicroQr:
        return "MicroQRCode";
    case Kind::MaxiCode:
        return "MaxiCode";
    case Kind::Code128:
        return "CODE-128";
    case Kind::Qr:
        return "QR-Code";
    case Kind::Ean13:
        return "EAN-13";
    case Kind::Code39:
        return "CODE-39";
    }
    return "?";
}

struct Label {
    Kind kind;
    std::string text;
    double width_frac; // of the frame width, quiet zones included
    double tilt_deg;
    double cx = 0, cy = 0;
};

// The symbol as a module grid (1 = ink), from libzint's raster at one pixel
// per module.
struct Modules {
    int w = 0, h = 0;
    std::vector<unsigned char> ink;
    bool at(int x, int y) const { return ink[static_cast<size_t>(y) * w + x] != 0; }
};

Modules encode(const Label& label) {
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s(ZBarcode_Create(), ZBarcode_Delete);
    switch (label.kind) {
    case Kind::Code128:
        s->symbology = BARCODE_CODE128;
        break;
    case Kind::Qr:
        s->symbology = BARCODE_QRCODE;
        break;
    case Kind::Ean13:
        s->symbology = BARCODE_EANX;
        break;
    case Kind::Code39:
        s->symbology = BARCODE_CODE39;
        break;
    case Kind::DataMatrix:
        s->symbology = BARCODE_DATAMATRIX;
        break;
    case Kind::Pdf417:
        s->symbology = BARCODE_PDF417;
        break;
    case Kind::Aztec:
        s->symbology = BARCODE_AZTEC;
        break;
    case Kind::MicroQr:
        s->symbology = BARCODE_MICROQR;
        break;
    case Kind::MaxiCode:
        s->symbology = BARCODE_MAXICODE;
        break;
    }
    // One pixel per module; MaxiCode's hexagons need a finer raster.
    s->scale = label.kind == Kind::MaxiCode ? 2.0f : 0.5f;
    s->show_hrt = 0;
    s->whitespace_width = 0;
    s->whitespace_height = 0;
    if (label.kind == Kind::Code128 || label.kind == Kind::Code39)
        s->height = 40.0f;
    std::string data = label.text;
    if (label.kind == Kind::Ean13)
        data = data.substr(0, 12); // zint adds the check digit
    if (ZBarcode_Encode_and_Buffer(s.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                   static_cast<int>(data.size()), 0) >= ZINT_ERROR) {
        std::fprintf(stderr, "zint: %s\n", s->errtxt);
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

char ean_check(const std::string& twelve) {
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string make_text(Kind kind, std::mt19937& rng) {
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
    switch (kind) {
    case Kind::Code128:
        return (rng() % 2 ? "SN-" : "AT-") + alnum(static_cast<int>(6 + rng() % 4));
    case Kind::Qr:
        return "PW:ASSET:" + digits(6) + ":" + alnum(4);
    case Kind::Ean13: {
        std::string t = std::to_string(1 + rng() % 9) + digits(11);
        return t + ean_check(t);
    }
    case Kind::Code39:
        return "DSK-" + digits(static_cast<int>(4 + rng() % 3));
    case Kind::DataMatrix:
        return "SN:" + alnum(static_cast<int>(8 + rng() % 6));
    case Kind::Pdf417:
        return "ASSET " + digits(10);
    case Kind::Aztec:
        return "AZ-" + alnum(8);
    case Kind::MicroQr:
        return "MQ" + digits(6);
    case Kind::MaxiCode:
        return "MAXI " + alnum(8);
    }
    return {};
}

// Smooth random field in [-1, 1]: a random grid at `cell` pixels,
// interpolated with a smoothstep.
class ValueNoise {
public:
    ValueNoise(int cell, std::mt19937& rng) : cell_(cell), gw_(W / cell + 2), gh_(H / cell + 2) {
        std::uniform_real_distribution<float> u(-1.f, 1.f);
        grid_.resize(static_cast<size_t>(gw_) * gh_);
        for (float& v : grid_)
            v = u(rng);
    }
    float at(int x, int y) const {
        const float fx = static_cast<float>(x) / cell_, fy = static_cast<float>(y) / cell_;
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        float tx = fx - ix, ty = fy - iy;
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        const float* r0 = &grid_[static_cast<size_t>(iy) * gw_ + ix];
        const float* r1 = r0 + gw_;
        const float a = r0[0] + (r0[1] - r0[0]) * tx;
        const float b = r1[0] + (r1[1] - r1[0]) * tx;
        return a + (b - a) * ty;
    }

private:
    int cell_, gw_, gh_;
    std::vector<float> grid_;
};

using Plane = std::vector<float>;
float& px(Plane& p, int x, int y) {
    return p[static_cast<size_t>(y) * W + x];
}

void fill_rect(Plane& p, double x0, double y0, double x1, double y1, float value) {
    const int ax = std::clamp(static_cast<int>(x0), 0, W),
              bx = std::clamp(static_cast<int>(x1), 0, W);
    const int ay = std::clamp(static_cast<int>(y0), 0, H),
              by = std::clamp(static_cast<int>(y1), 0, H);
    for (int y = ay; y < by; ++y)
        for (int x = ax; x < bx; ++x)
            px(p, x, y) = value;
}

// Rows of word-like dark blobs, as printed text seen from a distance.
void draw_text_block(Plane& p, double x0, double y0, double width, double line_h, int lines,
                     float ink, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0, 1);
    for (int l = 0; l < lines; ++l) {
        double x = x0;
        const double y = y0 + l * line_h * 1.6;
        while (x < x0 + width * (0.6 + 0.4 * u(rng))) {
            const double word = line_h * (1.5 + 5 * u(rng));
            // letters: thin vertical strokes with gaps
            for (double lx = x; lx < x + word; lx += line_h * (0.35 + 0.3 * u(rng)))
                fill_rect(p, lx, y + line_h * 0.2 * u(rng), lx + line_h * (0.12 + 0.15 * u(rng)),
                          y + line_h, ink);
            x += word + line_h * 0.8;
        }
    }
}

void draw_background(Plane& p, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0, 1);
    const ValueNoise coarse(600, rng), mid(120, rng), fine(9, rng), grain(260, rng);
    const float base = static_cast<float>(95 + 60 * u(rng));
    const double grain_period = 14 + 20 * u(rng);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double g = std::sin(2 * kPi * (y + 60 * grain.at(x, y)) / grain_period);
            px(p, x, y) = base + 35 * coarse.at(x, y) + 12 * mid.at(x, y) + 4 * fine.at(x, y) +
                          static_cast<float>(6 * g);
        }
    // A sheet of paper with text, a keyboard, a cable.
    const double sx = u(rng) * W * 0.6, sy = u(rng) * H * 0.5;
    fill_rect(p, sx, sy, sx + 900, sy + 1200, 225);
    draw_text_block(p, sx + 80, sy + 100, 740, 16 + 10 * u(rng), 22, 60, rng);
    const double kx = u(rng) * W * 0.5, ky = H * (0.55 + 0.3 * u(rng));
    fill_rect(p, kx, ky, kx + 1800, ky + 560, 45);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 15; ++c)
            fill_rect(p, kx + 30 + c * 116, ky + 30 + r * 104, kx + 130 + c * 116,
                      ky + 118 + r * 104, 70);
    const double cy0 = u(rng) * H, phase = 2 * kPi * u(rng);
    for (int x = 0; x < W; ++x) {
        const int y = static_cast<int>(cy0 + 300 * std::sin(x / 500.0 + phase));
        for (int t = -9; t <= 9; ++t)
            if (y + t >= 0 && y + t < H)
                px(p, x, y + t) = 25;
    }
}

// Paints the label: the symbol on white paper with its quiet zone, a line of
// text under 1D symbols, rotated about its centre. Each pixel is the mean of
// 4x4 samples.
void draw_label(Plane& p, const Label& label, std::mt19937& rng) {
    const Modules m = encode(label);
    const bool is2d = !is_linear(label.kind);
    const int quiet = is2d ? 4 : 12;
    const int top = is2d ? 4 : 6;
    const int text_rows = is2d ? 0 : 14;
    const double lw = m.w + 2 * quiet;           // label width in modules
    const double lh = m.h + 2 * top + text_rows; // label height in modules
    const double module_px = label.width_frac * W / lw;
    const double a = label.tilt_deg * kPi / 180, ca = std::cos(a), sa = std::sin(a);
    const double hw = lw * module_px / 2, hh = lh * module_px / 2;
    const double bw = std::abs(ca) * hw + std::abs(sa) * hh,
                 bh = std::abs(sa) * hw + std::abs(ca) * hh;
    std::uniform_real_distribution<double> u(0, 1);
    const float paper = static_cast<float>(215 + 25 * u(rng));
    const float ink = static_cast<float>(25 + 30 * u(rng));
    // Text under the code, in module units, as dark strokes.
    std::vector<std::pair<double, double>> strokes;
    for (double x = quiet; x < quiet + m.w * 0.7; x += 1.2 + 1.5 * u(rng))
        strokes.emplace_back(x, x + 0.5 + 0.6 * u(rng));
    const int x0 = std::max(0, static_cast<int>(label.cx - bw) - 1);
    const int x1 = std::min(W, static_cast<int>(label.cx + bw) + 2);
    const int y0 = std::max(0, static_cast<int>(label.cy - bh) - 1);
    const int y1 = std::min(H, static_cast<int>(label.cy + bh) + 2);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            int inside = 0, dark = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double dx = x + (sx + 0.5) / 4 - label.cx;
                    const double dy = y + (sy + 0.5) / 4 - label.cy;
                    // into label coordinates (modules, origin top left)
                    const double lu = (ca * dx + sa * dy) / module_px + lw / 2;
                    const double lv = (-sa * dx + ca * dy) / module_px + lh / 2;
                    if (lu < 0 || lv < 0 || lu >= lw || lv >= lh)
                        continue;
                    ++inside;
                    const int mu = static_cast<int>(lu) - quiet;
                    const int mv = static_cast<int>(lv) - top;
                    if (mu >= 0 && mv >= 0 && mu < m.w && mv < m.h) {
                        dark += m.at(mu, mv);
                    } else if (text_rows > 0 && lv > top + m.h + 4 && lv < top + m.h + 10) {
                        for (const auto& [s0, s1] : strokes)
                            if (lu >= s0 && lu < s1) {
                                ++dark;
                                break;
                            }
                    }
                }
            if (inside == 0)
                continue;
            float& v = px(p, x, y);
            const float label_v = paper + (ink - paper) * static_cast<float>(dark) / inside;
            v += (label_v - v) * static_cast<float>(inside) / 16;
        }
}

void gaussian_blur(Plane& p, double sigma) {
    const int r = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> k(2 * r + 1);
    float sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[i + r] = static_cast<float>(std::exp(-i * i / (2 * sigma * sigma)));
    for (float& v : k)
        v /= sum;
    Plane tmp(p.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i)
                acc += k[i + r] * p[static_cast<size_t>(y) * W + std::clamp(x + i, 0, W - 1)];
            tmp[static_cast<size_t>(y) * W + x] = acc;
        }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i)
                acc += k[i + r] * tmp[static_cast<size_t>(std::clamp(y + i, 0, H - 1)) * W + x];
            p[static_cast<size_t>(y) * W + x] = acc;
        }
}

// Tilts, widths, symbologies and noise levels spread evenly over their
// ranges, then shuffled, so that any set size covers them all.
std::vector<Label> make_labels(int count, bool matrix, std::mt19937& rng) {
    std::vector<double> widths(count), tilts(count);
    const double min_width = matrix ? 0.10 : 0.08, max_tilt = matrix ? 35.0 : 40.0;
    for (int i = 0; i < count; ++i) {
        widths[i] = min_width + (0.35 - min_width) * (i + 0.5) / count;
        tilts[i] = max_tilt * (i + 0.5) / count * (i % 2 ? -1 : 1);
    }
    std::shuffle(widths.begin(), widths.end(), rng);
    std::shuffle(tilts.begin(), tilts.end(), rng);
    std::vector<Label> labels;
    for (int i = 0; i < count; ++i) {
        const Kind kind = matrix ? static_cast<Kind>(static_cast<int>(Kind::DataMatrix) + i % 5)
                                 : static_cast<Kind>(i % 4);
        labels.push_back({kind, make_text(kind, rng), widths[i], tilts[i]});
    }
    return labels;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [LABELS [PHOTOS [NOISE]]]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int label_count = argc > 2 ? std::atoi(argv[2]) : 32;
    const int photo_count = argc > 3 ? std::atoi(argv[3]) : (label_count * 5 + 7) / 8;
    const double noise_top = argc > 4 ? std::atof(argv[4]) : 6.0;
    const bool matrix = argc > 5 && std::string(argv[5]) == "matrix";
    if (label_count < 1 || photo_count < 1 || label_count > 2 * photo_count) {
        std::fprintf(stderr, "need 1 to 2 labels per photo\n");
        return 2;
    }
    std::mt19937 set_rng(20240607);
    std::vector<Label> labels = make_labels(label_count, matrix, set_rng);
    // Photos with two labels first, then those with one.
    const int doubles = label_count - photo_count;

    FILE* truth = std::fopen((folder + "/truth.txt").c_str(), "w");
    if (truth == nullptr) {
        std::perror("truth.txt");
        return 1;
    }
    tjhandle tj = tjInitCompress();
    Plane plane(static_cast<size_t>(W) * H);
    std::vector<unsigned char> rgb(static_cast<size_t>(W) * H * 3);
    std::size_t next = 0;
    for (int i = 0; i < photo_count; ++i) {
        std::mt19937 rng(777 + 31 * i);
        std::uniform_real_distribution<double> u(0, 1);
        const double blur = 0.6 + 1.4 * ((i * 7) % photo_count + 0.5) / photo_count;
        const double noise =
            1.5 + (noise_top - 1.5) * ((i * 11 + 3) % photo_count + 0.5) / photo_count;
        draw_background(plane, rng);
        const int here = i < doubles ? 2 : 1;
        for (int k = 0; k < here && next < labels.size(); ++k, ++next) {
            Label& label = labels[next];
            // Each label in its own half of the frame (or anywhere when alone).
            const double span = here == 2 ? W / 2.0 : W;
            const double half = std::max(label.width_frac * W * 0.72, 500.0);
            const double lo = k * span + half, hi = (k + 1) * span - half;
            label.cx = lo < hi ? lo + (hi - lo) * u(rng) : (lo + hi) / 2;
            label.cy = H / 2.0 + (H / 2.0 - half) * (2 * u(rng) - 1) * 0.8;
            draw_label(plane, label, rng);
        }
        gaussian_blur(plane, blur);
        // Uneven light, a colour cast, and per-channel sensor noise.
        const ValueNoise light(900, rng);
        std::normal_distribution<float> n(0.f, static_cast<float>(noise));
        const float cast[3] = {static_cast<float>(1.0 + 0.08 * u(rng)), 1.0f,
                               static_cast<float>(0.9 + 0.08 * u(rng))};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float v = px(plane, x, y) * (0.85f + 0.2f * light.at(x, y));
                for (int c = 0; c < 3; ++c)
                    rgb[3 * (static_cast<size_t>(y) * W + x) + c] =
                        static_cast<unsigned char>(std::clamp(v * cast[c] + n(rng), 0.f, 255.f));
            }
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        if (tjCompress2(tj, rgb.data(), W, 0, H, TJPF_RGB, &jpeg, &size, TJSAMP_420, 88, 0) != 0) {
            std::fprintf(stderr, "%s\n", tjGetErrorStr2(tj));
            return 1;
        }
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i + 1);
        FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
        if (f == nullptr || std::fwrite(jpeg, 1, size, f) != size || std::fclose(f) != 0) {
            std::perror(name);
            return 1;
        }
        tjFree(jpeg);
        for (std::size_t j = next - here; j < next; ++j)
            std::fprintf(truth, "%s\t%s\t%s\t%.1f\t%.1f\t%.2f\t%.1f\n", name,
                         kind_name(labels[j].kind), labels[j].text.c_str(),
                         100 * labels[j].width_frac, labels[j].tilt_deg, blur, noise);
    }
    tjDestroy(tj);
    std::fclose(truth);
    return 0;
}
