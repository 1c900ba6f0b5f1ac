// Runs with the photo cache: what a run prints and writes is the same in
// every state of the cache, and a photo changed in place is read again.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include "barcodes/reading_codec.h"
#include "base/console.h"
#include "script/file_hash.h"
#include "script/photo_cache.h"
#include "script_fixtures.h"

namespace plotwell::script_test {
namespace {

// One pod of four desks: a code, a QR code and a copy of the first photo, a
// photo cut short, a photo without code.
void build_site(const TempSite& site) {
    Json config = Json::object();
    config["office"] = pod_section("Open Office", "P1", "P1");
    config["office"]["max_pod_desk_size"] = 4;
    site.write_config(config);
    const fs::path office = site / "Open Office";
    for (const char* folder : {"P1A", "P1B", "P1C", "P1D"})
        fs::create_directories(office / folder);
    write_barcode_photo(office / "P1A" / "a.png", "A-1");
    fs::copy_file(office / "P1A" / "a.png", office / "P1B" / "copy.png");
    write_barcode_photo(office / "P1B" / "b.jpg", "B-2", Symbology::QrCode);
    write_barcode_photo(office / "P1C" / "whole.jpg", "C-3");
    const std::string jpeg = read_bytes(office / "P1C" / "whole.jpg");
    fs::remove(office / "P1C" / "whole.jpg");
    write_bytes(office / "P1C" / "cut.jpg", jpeg.substr(0, jpeg.size() / 3));
    QImage blank(200, 100, QImage::Format_RGB888);
    blank.fill(Qt::white);
    ASSERT_TRUE(write_photo(blank, office / "P1D" / "blank.jpg"));
}
constexpr std::size_t kScans = 5;

// What a run printed and left on disk, with the temporary folder's path and
// the report's run and survey times taken out.
struct Taken {
    std::vector<std::string> lines;
    std::vector<std::string> tree;
    std::map<std::string, std::string> files;
    std::size_t read = 0;
    std::size_t from_cache = 0;
};

std::string without(std::string text, const std::string& part) {
    for (std::size_t at; (at = text.find(part)) != std::string::npos;)
        text.replace(at, part.size(), "<site>");
    return text;
}

Taken run_and_take(const TempSite& site, PhotoCache* cache) {
    LineCollector lines;
    ScriptOptions options;
    options.out = lines.sink();
    options.threads = 1;
    options.cache = cache;
    const RunOutcome outcome = run_script_logic(site_context_for(site.dir()), options);
    Taken taken;
    const std::string outer = site.outer().string();
    for (const std::string& line : lines.lines)
        taken.lines.push_back(without(line, outer));
    taken.tree = tree(site.dir());
    for (const char* file : {"room_manifest.csv", "site_codes.csv", "site_report.html"})
        taken.files[file] = without(read_bytes(site / file), outer);
    // The run's time, and the survey's (from the photos' file times: each
    // case makes its photos anew, perhaps in the next minute).
    taken.files["site_report.html"] =
        std::regex_replace(taken.files["site_report.html"],
                           std::regex("<p class=\"meta\">(Run|Surveyed:) [^<]*</p>"), "");
    taken.read = outcome.photos_read;
    taken.from_cache = outcome.photos_from_cache;
    return taken;
}

void expect_same(const Taken& got, const Taken& want, const std::string& what) {
    EXPECT_EQ(got.lines, want.lines) << what;
    EXPECT_EQ(got.tree, want.tree) << what;
    for (const auto& [name, bytes] : want.files)
        EXPECT_EQ(got.files.at(name), bytes) << what << ": " << name;
}

enum class State { Cold, Warm, OlderPasses, Damaged, Unwritable };

struct CacheCase {
    const char* name;
    State state;
    std::size_t first_read; // photos read by the first run (one thread)
    std::size_t rerun_read; // and by a second run on the same site
    std::size_t warnings;
};

// Makes the cache folder of a state for `site` (already built).
fs::path prepare(State state, const TempSite& site, const fs::path& folder) {
    switch (state) {
    case State::Cold:
        return folder;
    case State::Warm: {
        TempSite earlier;
        build_site(earlier);
        PhotoCache cache(folder);
        run_and_take(earlier, &cache);
        return folder;
    }
    case State::OlderPasses: {
        // Readings of these very photos, wrong ones, under another fingerprint.
        PhotoCache cache(folder);
        for (const auto& entry : fs::recursive_directory_iterator(site / "Open Office"))
            if (entry.is_regular_file())
                cache.store_reading(*get_file_hash(entry.path()),
                                    static_cast<std::int64_t>(entry.file_size()), "older passes",
                                    encode_reading(CachedReading{
                                        PhotoSymbols{{{128, "STALE", "CODE-128"}}, {}, {}}}));
        return folder;
    }
    case State::Damaged:
        write_bytes(folder / "photos.sqlite", std::string(8192, '\x5a'));
        return folder;
    case State::Unwritable:
        write_bytes(folder / "file", "x");
        return folder / "file" / "plotwell";
    }
    return folder;
}

TEST(CachedRun, outputsAreTheSameInEveryStateOfTheCache) {
    TempSite reference_site;
    build_site(reference_site);
    const Taken first = run_and_take(reference_site, nullptr);
    const Taken rerun = run_and_take(reference_site, nullptr);
    EXPECT_EQ(first.read, kScans);
    EXPECT_EQ(first.from_cache, 0u);

    const std::vector<CacheCase> cases = {
        // a.png's copy is found in the cache already in the first run
        {"cold cache", State::Cold, kScans - 1, 0, 0},
        {"warm cache from an identical site", State::Warm, 0, 0, 0},
        {"cache from an older pass table", State::OlderPasses, kScans - 1, 0, 0},
        {"damaged database file", State::Damaged, kScans, kScans, 1},
        {"cache folder that cannot be made", State::Unwritable, kScans, kScans, 1},
    };
    for (const CacheCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempSite site;
        build_site(site);
        test::TempDir cache_home;
        const fs::path folder = prepare(c.state, site, cache_home.path());
        std::vector<std::string> warnings;
        PhotoCache cache(folder, [&warnings](std::string_view w) { warnings.emplace_back(w); });
        const Taken got_first = run_and_take(site, &cache);
        const Taken got_rerun = run_and_take(site, &cache);
        expect_same(got_first, first, "first run");
        expect_same(got_rerun, rerun, "rerun");
        EXPECT_EQ(got_first.read, c.first_read);
        EXPECT_EQ(got_first.read + got_first.from_cache, kScans);
        EXPECT_EQ(got_rerun.read, c.rerun_read);
        EXPECT_EQ(warnings.size(), c.warnings);
    }
}

// Same size, same inode, contents changed: a BMP of the same dimensions
// holding another code of the same length. The stat data the cache trusts
// must not hide it, whether the photo was rewritten at once or seconds
// later with its mtime set back.
TEST(CachedRun, photoRewrittenInPlaceWithTheSameSizeIsReadAgain) {
    struct Case {
        const char* name;
        bool wait_past_racy_window;
    };
    for (const Case c :
         {Case{"rewritten at once", false}, Case{"rewritten later, mtime set back", true}}) {
        SCOPED_TRACE(c.name);
        TempSite site;
        Json config = Json::object();
        config["office"] = pod_section("Open Office", "P1", "P1");
        config["office"]["max_pod_desk_size"] = 1;
        site.write_config(config);
        const fs::path desk = site / "Open Office" / "P1A";
        fs::create_directories(desk);
        write_barcode_photo(desk / "a.bmp", "OLD-1111");
        write_barcode_photo(site.outer() / "new.bmp", "NEW-2222");
        const std::string new_bytes = read_bytes(site.outer() / "new.bmp");
        ASSERT_EQ(new_bytes.size(), fs::file_size(desk / "a.bmp"));
        if (c.wait_past_racy_window)
            std::this_thread::sleep_for(std::chrono::milliseconds(2100));

        test::TempDir cache_home;
        PhotoCache cache(cache_home.path());
        run_and_take(site, &cache);
        const Taken warm = run_and_take(site, &cache);
        ASSERT_EQ(warm.read, 0u);
        ASSERT_NE(warm.files.at("room_manifest.csv").find("OLD-1111"), std::string::npos);

        fs::path photo;
        for (const auto& entry : fs::directory_iterator(desk))
            photo = entry.path();
        struct stat before;
        ASSERT_EQ(::stat(photo.c_str(), &before), 0);
        write_bytes(photo, new_bytes);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
        struct stat after;
        ASSERT_EQ(::stat(photo.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_size, before.st_size);

        const Taken changed = run_and_take(site, &cache);
        EXPECT_EQ(changed.read, 1u);
        EXPECT_NE(changed.files.at("room_manifest.csv").find("NEW-2222"), std::string::npos);
        EXPECT_EQ(changed.files.at("room_manifest.csv").find("OLD-1111"), std::string::npos);
    }
}

} // namespace
} // namespace plotwell::script_test
