// plotwell-run: the headless runner's arguments, output and exit status.

#include <gtest/gtest.h>

#include <algorithm>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "script_fixtures.h"

namespace plotwell::script_test {
namespace {

// Runs the real plotwell-run program as a child process and checks its exit status, its two output
// streams and the files it leaves behind. Most tests build a temporary site folder, start the
// program through run_runner and compare the returned Outcome with literal text or parsed JSON;
// two tests start their own QProcess because they need a working directory or an environment
// variable. The children inherit XDG_CACHE_HOME from this process, so tests that run in one
// process share one photo cache and must not assume it is empty. The statuses expected are 0 for
// work done, 1 for a site that could not be run, 2 for wrong usage and 3 for a finished run with
// failed items.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Collects the two streams separately, so a test can tell on which one a line was printed. It
// passes no working directory or environment of its own; the child gets those of this process.
Outcome run_runner(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(PLOTWELL_RUN), arguments);
    // A non-fatal check, because gtest's ASSERT macros need a function that returns void. After a
    // timeout the function still returns an Outcome, but the exit code in it then means nothing.
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// Every plotwell-run started here keeps its photo cache in a temporary
// folder, never in the user's own cache.
class CacheHome : public ::testing::Environment {
public:
    // gtest calls this before the first test, so the variable is set before a child can start. The
    // last argument 1 replaces a value the user already has, which would otherwise win.
    void SetUp() override { ::setenv("XDG_CACHE_HOME", home_.path().c_str(), 1); }
    // Reads the variable back instead of using home_, which a static function cannot reach. Call
    // it only from a running test: before SetUp the variable may be unset, and a path cannot be
    // built from a null pointer.
    static fs::path folder() { return fs::path(std::getenv("XDG_CACHE_HOME")) / "plotwell"; }

private:
    // Belongs to the environment object and not to a test, so one cache folder serves all tests of
    // the process.
    test::TempDir home_;
};
// The variable is there for its initializer, which registers the environment before main starts
// the tests. gtest takes ownership of the object, so nothing here may delete it.
const ::testing::Environment* const cache_home = ::testing::AddGlobalTestEnvironment(new CacheHome);

// Replaces each occurrence of the temporary folder, so outputs from two sites can be compared:
// with outer "/tmp/x", "/tmp/x/ABC/a.png" becomes "<outer>/ABC/a.png". The search restarts at the
// front each time and ends because the replacement does not contain the path. An empty outer would
// match forever, so it must not be empty.
std::string without_path(std::string text, const fs::path& outer) {
    for (std::size_t at; (at = text.find(outer.string())) != std::string::npos;)
        text.replace(at, outer.string().size(), "<outer>");
    return text;
}

// Parses the first line alone; if there is no newline, find gives npos and substr takes the whole
// text. Text that is not JSON, the empty string included, makes parse throw, which fails the test.
nlohmann::json json_summary(const std::string& out) {
    return nlohmann::json::parse(out.substr(0, out.find('\n')));
}

// One desk with two photos of codes.
void build_two_photo_site(const TempSite& site) {
    Json config = Json::object();
    config["office"] = pod_section("Open Office", "P1", "P1");
    // The size sets how many lettered desks each locator gets: P1 to P1 with size 1 plans P1A
    // alone, while size 2 adds P1B and size 3 adds P1C.
    config["office"]["max_pod_desk_size"] = 1;
    site.write_config(config);
    fs::create_directories(site / "Open Office" / "P1A");
    write_barcode_photo(site / "Open Office" / "P1A" / "a.png", "K-1");
    write_barcode_photo(site / "Open Office" / "P1A" / "b.png", "K-2");
}

// Runs one site five times against the same cache. Each step relies on the state the one before it
// left, so the steps cannot be reordered or dropped without changing the expected counts.
TEST(Runner, photoCacheCountsNoCacheAndClearCache) {
    struct Step {
        const char* name;
        QStringList options;
        // For the two photos of the site, read and from_cache add up to 2 in each step.
        int read;
        int from_cache;
    };
    // The first run reads both photos and stores them, so the rerun reads none. --no-cache reads
    // both although they are stored. --clear-cache beside a site empties the cache and then still
    // runs, which reads both and stores them again for the last step.
    const std::vector<Step> steps = {
        {"first run", {}, 2, 0},
        {"rerun", {}, 0, 2},
        {"rerun without the cache", {"--no-cache"}, 2, 0},
        {"rerun after emptying the cache", {"--clear-cache"}, 2, 0},
        {"rerun after that", {}, 0, 2},
    };
    TempSite site;
    build_two_photo_site(site);
    std::string manifest;
    for (const Step& step : steps) {
        const Outcome o =
            run_runner(QStringList{"--json"} + step.options + QStringList{q(site.dir())});
        // Fatal, because after a failed run the output may hold no JSON and json_summary would
        // throw without naming the step.
        ASSERT_EQ(o.status, 0) << step.name << o.err;
        const nlohmann::json summary = json_summary(o.out);
        EXPECT_EQ(summary.at("photos_read"), step.read) << step.name;
        EXPECT_EQ(summary.at("photos_from_cache"), step.from_cache) << step.name;
        EXPECT_EQ(o.err.find("Warning"), std::string::npos) << step.name;
        // The first step's manifest becomes the reference, so its own comparison below is
        // trivially true. From the second step on it proves that results from the cache give the
        // same bytes as freshly read photos.
        if (manifest.empty())
            manifest = read_bytes(site / "room_manifest.csv");
        EXPECT_EQ(read_bytes(site / "room_manifest.csv"), manifest) << step.name;
    }
    // The database belongs in the user's cache folder and must not appear among the site's own
    // files.
    EXPECT_TRUE(fs::exists(CacheHome::folder() / "photos.sqlite"));
    EXPECT_FALSE(fs::exists(site / "photos.sqlite"));

    // --clear-cache alone empties the cache and runs nothing.
    const Outcome cleared = run_runner({"--clear-cache"});
    EXPECT_EQ(cleared.status, 0);
    const Outcome after = run_runner({"--json", q(site.dir())});
    // The last step of the loop left both photos cached, so reading 2 again shows that the call
    // without a site did empty the cache.
    EXPECT_EQ(json_summary(after.out).at("photos_read"), 2);
}

// Compares a run over a damaged cache with a run that uses no cache. Each needs a fresh site,
// because a run changes the folder it works on and a second run there would print other lines.
TEST(Runner, damagedCacheGivesOneWarningAndTheSameRun) {
    TempSite site;
    build_two_photo_site(site);
    TempSite same;
    build_two_photo_site(same);
    // The reference run goes without the cache, so what earlier tests stored cannot influence its
    // output.
    const Outcome clean = run_runner({"--no-cache", q(site.dir())});
    // Makes the folder when this test is the first to need it, for example when it is run alone,
    // and does nothing when the folder exists.
    fs::create_directories(CacheHome::folder());
    // 8192 bytes of "x" lack the header a SQLite file starts with, so the file cannot be opened as
    // a database.
    write_bytes(CacheHome::folder() / "photos.sqlite", std::string(8192, 'x'));
    // An earlier test may have left these SQLite side files. They belong to the replaced database,
    // so they are removed to leave the damaged file as the one thing wrong. Removing a file that
    // is absent is no error.
    for (const char* suffix : {"-wal", "-shm"})
        fs::remove(CacheHome::folder() / ("photos.sqlite" + std::string(suffix)));
    const Outcome damaged = run_runner({q(same.dir())});
    EXPECT_EQ(damaged.status, 0);
    EXPECT_EQ(without_path(damaged.out, same.outer()), without_path(clean.out, site.outer()));
    // One newline in the whole stream means one line, so the warning is not repeated for each
    // photo or for each access to the cache.
    EXPECT_EQ(std::count(damaged.err.begin(), damaged.err.end(), '\n'), 1) << damaged.err;
    EXPECT_TRUE(damaged.err.starts_with("Warning: photo cache ")) << damaged.err;
    EXPECT_EQ(run_runner({"--clear-cache"}).status, 0);
    // Standard error is empty again after --clear-cache, so clearing also gets rid of a file that
    // is not a database.
    EXPECT_EQ(run_runner({q(site.dir())}).err, "");
}

TEST(Runner, helpSaysWhatItDoes) {
    const Outcome o = run_runner({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("Usage: plotwell-run [OPTIONS] SITE_FOLDER..."), std::string::npos);
    EXPECT_NE(o.out.find("room_manifest.csv"), std::string::npos);
    EXPECT_NE(o.out.find("site_report.html"), std::string::npos);
    // The line break is part of the expected text: wrapping the help differently breaks this check
    // even when the words stay the same.
    EXPECT_NE(o.out.find("3 when a run finished but some items\nfailed"), std::string::npos)
        << o.out;
}

TEST(Runner, versionPrintsNameAndVersion) {
    const Outcome o = run_runner({"--version"});
    EXPECT_EQ(o.status, 0);
    // Compares the full output, so this literal has to change together with the program's version.
    EXPECT_EQ(o.out, "plotwell-run 1.0.7\n");
    EXPECT_TRUE(o.err.empty());
}

TEST(Runner, wrongUsageGivesUsageOnStandardErrorAndStatusTwo) {
    // In order: no arguments, an unknown option before a folder, an unknown option after a folder,
    // an empty folder name, and an option with no folder. The folder "a" need not exist, since the
    // arguments are refused before a site is opened.
    for (const QStringList& args : {QStringList{}, QStringList{"--bogus", "a"},
                                    QStringList{"a", "-x"}, QStringList{""}, QStringList{"-q"}}) {
        const Outcome o = run_runner(args);
        EXPECT_EQ(o.status, 2) << args.join(' ').toStdString();
        EXPECT_EQ(o.err, "Usage: plotwell-run [OPTIONS] SITE_FOLDER...\n");
        EXPECT_TRUE(o.out.empty());
    }
}

// Pins the text of an ordinary run. It starts its own QProcess because run_runner cannot set a
// working directory.
TEST(Runner, normalRunPrintsTheLinesAndEndsWithStatusZero) {
    TempSite site;
    Json config = Json::object();
    config["office"] = pod_section("Open Office", "P1", "P1");
    config["office"]["max_pod_desk_size"] = 1;
    site.write_config(config);
    fs::create_directories(site / "Open Office" / "P1A");
    write_barcode_photo(site / "Open Office" / "P1A" / "a.webp", "W-1");
    // A relative folder with a trailing separator is made absolute.
    QProcess process;
    // The site folder ABC lies directly in outer, so "ABC/" names it from here. The expected lines
    // below use the absolute path, which shows that the argument was resolved.
    process.setWorkingDirectory(q(site.outer()));
    process.start(QStringLiteral(PLOTWELL_RUN), {"ABC/"});
    ASSERT_TRUE(process.waitForFinished(60000));
    const std::string out = process.readAllStandardOutput().toStdString();
    EXPECT_EQ(process.exitCode(), 0);
    const std::string office = (site / "Open Office").string();
    // Both folders were made by the test before the run, yet an ordinary run reports them as
    // created. The dry run test expects "(already there)" on the same lines.
    EXPECT_TRUE(out.starts_with("Created folder: " + office +
                                "\n  Created pod desk folder: " + office +
                                "/P1A\n\n[Barcode] Scanning desk folders for barcodes ...\n"
                                "  [Barcode] Found: W-1 in a.webp\n"))
        << out;
    // The name of the copy is built from site, room folder, desk and a number, and keeps the
    // photo's extension: a.webp becomes "ABC - Open Office - P1A - 1.webp".
    EXPECT_NE(out.find("\nCopied to All Photos: ABC - Open Office - P1A - 1.webp\n"),
              std::string::npos);
}

TEST(Runner, nothingDoneGivesStatusOneWithTheLineUnchanged) {
    struct Case {
        const char* what;
        const char* config; // nullptr: no config.json
        // Just the start of the line is compared, because the JSON parser's own message follows
        // the colon in the second case.
        std::string line_start;
    };
    TempSite site;
    const std::string config_path = (site / "config.json").string();
    for (const Case& c :
         {Case{"missing", nullptr, "Error: " + config_path + " not found.\n"},
          Case{"not JSON", "{\"a\": ", "Error parsing JSON in " + config_path + ": "}}) {
        // Clears what the previous case wrote. In the first pass there is no file, and remove then
        // simply returns false.
        fs::remove(site / "config.json");
        if (c.config != nullptr)
            write_bytes(site / "config.json", c.config);
        const Outcome o = run_runner({q(site.dir())});
        EXPECT_EQ(o.status, 1) << c.what;
        EXPECT_TRUE(o.out.starts_with(c.line_start)) << c.what << ": " << o.out;
        // The first newline must be the last character, so the output is exactly one line. For
        // empty output both sides would be the largest size_t and match; the starts_with check
        // above catches that case.
        EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << c.what << ": one line";
        EXPECT_TRUE(o.err.empty()) << c.what << ": " << o.err;
    }

    fs::remove(site / "config.json");
    // A folder in place of the file exists but cannot be read, which takes another path than a
    // missing file: the message goes to standard error and standard output stays empty.
    fs::create_directory(site / "config.json");
    // "--" ends the options, so what follows is taken as a site folder even if it begins with a
    // dash.
    const Outcome o = run_runner({"--", q(site.dir())});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.err.starts_with("Failed to run script: ")) << o.err;
    EXPECT_TRUE(o.out.empty());
}

// This process's name as the kernel keeps it.
std::string self_command() {
    // The file ends with a newline, which is cut off below. Linux keeps at most 15 characters of
    // the name, so it can be shorter than the name of the executable; reading it here gives the
    // same cut text that the program reports.
    std::string command = read_bytes("/proc/self/comm");
    // pop_back on an empty string is undefined, so an unreadable or empty file leaves the name
    // empty.
    if (!command.empty())
        command.pop_back();
    return command;
}

// The test itself plays the other run: it locks the site folder and expects the child to give up
// at once, name the holder and change nothing.
TEST(Runner, siteHeldByAnotherRunIsRefusedAtOnceWithStatusOne) {
    TempSite site;
    Json config = Json::object();
    config["office"] = pod_section("Open Office", "P1", "P1");
    site.write_config(config);
    // flock works on a descriptor of the folder itself, opened read-only. O_CLOEXEC closes the
    // child's copy when it starts the program; an inherited copy would share this lock.
    const int held = ::open(site.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // LOCK_NB makes the call fail instead of waiting, so an unexpected holder fails the test and
    // does not hang it.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // The descriptor must stay open until the child has ended, since closing it releases the lock.
    const Outcome o = run_runner({q(site.dir())});
    ::close(held);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Another run is in progress on this site folder.\n");
    // Said once, and the holder (this test) named.
    EXPECT_EQ(o.err, "Failed to run script: the site folder is locked by process " +
                         std::to_string(::getpid()) + " (" + self_command() + ")\n");
    // The plan has this room, so a missing folder shows that the refusal comes before the first
    // change to the site.
    EXPECT_FALSE(fs::exists(site / "Open Office"));
}

TEST(Runner, helpGivesTheExitStatuses) {
    const Outcome o = run_runner({"--help"});
    EXPECT_NE(o.out.find("Exit status: 0 when every run did its work"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("when config.json is missing, unreadable or not JSON"), std::string::npos);
}

// One desk with a barcode photo and one empty desk: one finding.
void one_finding_site(const TempSite& site) {
    Json config = Json::object();
    config["office"] = pod_section("Open Office", "P1", "P1");
    // Size 2 plans P1A and P1B. P1A gets a photo and P1B gets none, which is the one finding after
    // a full run.
    config["office"]["max_pod_desk_size"] = 2;
    site.write_config(config);
    fs::create_directories(site / "Open Office" / "P1A");
    write_barcode_photo(site / "Open Office" / "P1A" / "a.png", "W-1");
}

// Puts a site that works, one whose config cannot be read and one without a config into a single
// call. A failing site must not stop the ones after it, and the exit status covers them all.
TEST(Runner, severalSitesRunInOrderWithOneSummaryLineEachAndTheWorstStatus) {
    TempSite good("GOOD");
    one_finding_site(good);
    TempSite broken("BROKEN");
    fs::create_directory(broken / "config.json"); // unreadable: the run fails
    TempSite empty("EMPTY");
    const Outcome o = run_runner({q(good.dir()), q(broken.dir()), q(empty.dir())});
    EXPECT_EQ(o.status, 1);
    // This line does not adapt its nouns to the number ("1 codes"), unlike the "Site check" line,
    // which says "1 code".
    const std::string good_line = "Site " + good.dir().string() +
                                  ": finished, 1 of 2 desks documented, 1 codes, 1 findings\n";
    const std::string empty_line = "Error: " + (empty / "config.json").string() +
                                   " not found.\nSite " + empty.dir().string() +
                                   ": failed: config.json missing or not JSON\n";
    const std::size_t at_good = o.out.find(good_line);
    const std::size_t at_broken = o.out.find("Site " + broken.dir().string() + ": failed: ");
    ASSERT_NE(at_good, std::string::npos) << o.out;
    ASSERT_NE(at_broken, std::string::npos) << o.out;
    // The positions of the lines prove the order of the first two sites; ends_with below proves
    // that the third comes last.
    EXPECT_LT(at_good, at_broken);
    EXPECT_TRUE(o.out.ends_with(empty_line)) << o.out;
    EXPECT_TRUE(o.err.starts_with("Failed to run script: ")) << o.err;
    // The failures of the later sites leave the first one's report in place.
    EXPECT_TRUE(fs::exists(good / "site_report.html"));
}

// A photo that cannot be read is an item that failed: exit status 3.
TEST(Runner, failedItemGivesStatusThreeAndAFindingInTheJson) {
    TempSite site;
    one_finding_site(site);
    // A folder where the manifest goes: it cannot be written.
    fs::create_directory(site / "room_manifest.csv");
    const Outcome o = run_runner({"--json", q(site.dir())});
    EXPECT_EQ(o.status, 3) << o.err;
    // Parses all of standard output, so a stray text line there would make this throw.
    const nlohmann::json object = nlohmann::json::parse(o.out);
    EXPECT_EQ(object["status"], 3);
    EXPECT_EQ(object["failed_items"], 1);
    EXPECT_EQ(object["findings"][0]["kind"], "failed-item");
    EXPECT_EQ(object["findings"][0]["subject"], "room_manifest.csv");
    EXPECT_NE(o.err.find("Error writing manifest CSV: "), std::string::npos) << o.err;
}

// Checks that a room the program refuses to handle counts as a failed item, both in a full run and
// in a check alone.
TEST(Runner, roomLeftOutGivesStatusThreeAndIsCountedInTheJson) {
    TempSite site;
    one_finding_site(site);
    // Adds a room to the config the fixture wrote. The result of parse_json is dereferenced
    // without a test, which relies on that file being valid JSON.
    Json config = *parse_json(read_bytes(site / "config.json"));
    // The folder name climbs out of the site folder, so the room is left out while "Open Office"
    // is still processed.
    config["escaped"] = pod_section("../Escaped", "Q1", "Q1");
    site.write_config(config);
    // The full run comes first and the check follows on the same site; both must report the same
    // counts.
    for (const bool check_only : {false, true}) {
        SCOPED_TRACE(check_only ? "check only" : "run");
        const Outcome o = check_only ? run_runner({"--json", "--check-only", q(site.dir())})
                                     : run_runner({"--json", q(site.dir())});
        EXPECT_EQ(o.status, 3) << o.err;
        const nlohmann::json object = nlohmann::json::parse(o.out);
        EXPECT_EQ(object["rooms_left_out"], 1);
        // The left-out room is the one failed item, and a failed item turns the status into 3.
        EXPECT_EQ(object["failed_items"], 1);
        EXPECT_EQ(object["desks_documented"], 1);
        EXPECT_NE(object["summary"].get<std::string>().find(", 1 room left out."),
                  std::string::npos);
    }
    // The path "../Escaped" would have ended up here, beside the site folder.
    EXPECT_FALSE(fs::exists(site.outer() / "Escaped"));
}

TEST(Runner, quietKeepsOnlyErrorLinesAndSummaries) {
    TempSite site;
    one_finding_site(site);
    // The extension promises a photo but the bytes are none, which gives both an error line and a
    // failed item, hence status 3.
    write_bytes(site / "Open Office" / "P1A" / "z.jpg", "not a photo");
    const Outcome o = run_runner({"--quiet", q(site.dir())});
    EXPECT_EQ(o.status, 3);
    // Compares all of the output, so the "Found" line for a.png and the folder and copy lines must
    // be gone. The two findings are the empty desk P1B and the unreadable z.jpg.
    EXPECT_EQ(o.out, "  [Barcode] Error reading z.jpg: Unsupported image format\n"
                     "Site check: 1 of 2 desks documented, 1 code, 2 findings. Report: " +
                         (site / "site_report.html").string() + "\n")
        << o.out;
}

TEST(Runner, jsonPrintsOneObjectAndMovesTheLinesToStandardError) {
    TempSite site;
    one_finding_site(site);
    const Outcome o = run_runner({"--json", q(site.dir())});
    EXPECT_EQ(o.status, 0);
    // parse accepts nothing but blanks after the object, so this also proves that no progress line
    // reached standard output.
    const nlohmann::json object = nlohmann::json::parse(o.out);
    EXPECT_EQ(object["site"], site.dir().string());
    EXPECT_EQ(object["status"], 0);
    EXPECT_EQ(object["failed_items"], 0);
    EXPECT_EQ(object["desks"], 2);
    EXPECT_EQ(object["desks_documented"], 1);
    EXPECT_EQ(object["codes"], 1);
    // Fatal, because operator[] on a const JSON array does not check the range, and reading entry
    // 0 of an empty list would be undefined.
    ASSERT_EQ(object["findings"].size(), 1u);
    EXPECT_EQ(object["findings"][0]["kind"], "desk-without-photo");
    // The folder is given relative to the site, and the room is "Office" and not the folder name
    // "Open Office".
    EXPECT_EQ(object["findings"][0]["folder"], "Open Office/P1B");
    EXPECT_EQ(object["findings"][0]["room"], "Office");
    EXPECT_NE(o.err.find("  [Barcode] Found: W-1 in a.png\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("\nSite check: "), std::string::npos);
}

TEST(Runner, jsonSaysWhetherTheSiteIsCompleteAndCountsItsOpenItems) {
    TempSite site;
    one_finding_site(site);
    // A full run first, so the photo is copied and the empty desk P1B is the one item left open.
    const nlohmann::json open = nlohmann::json::parse(run_runner({"--json", q(site.dir())}).out);
    EXPECT_EQ(open["complete"], false);
    EXPECT_EQ(open["open_items"], 1);
    // The desk without photo typed by hand: nothing is left.
    write_bytes(site / "site_review.json",
                R"({"version": 1, "folders": {"Open Office/P1B": {"typed": ["W-2"]}}})");
    // --check-only reads the review just written. "W-2" typed for P1B documents that desk, so
    // open_items falls from 1 to 0 and complete becomes true.
    const Outcome o = run_runner({"--json", "--check-only", q(site.dir())});
    EXPECT_EQ(o.status, 0);
    const nlohmann::json done = nlohmann::json::parse(o.out);
    EXPECT_EQ(done["complete"], true);
    EXPECT_EQ(done["open_items"], 0);
    // Without a check nothing says the site is done.
    const nlohmann::json unchecked =
        nlohmann::json::parse(run_runner({"--json", "--no-check", q(site.dir())}).out);
    EXPECT_EQ(unchecked["complete"], false);
    // The key is absent instead of 0, because 0 would read as a finished site.
    EXPECT_FALSE(unchecked.contains("open_items"));
}

// Every entry under the folder with its kind, size and MD5 (links by target).
std::vector<std::string> listing_with_digests(const fs::path& folder) {
    std::vector<std::string> out;
    // By default the iterator does not descend into linked folders, so a link gives one row and
    // nothing from behind it.
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        std::string row = e.path().lexically_relative(folder).string();
        // Links are tested first because is_regular_file follows them: a link to a file would
        // otherwise be listed with the size and digest of its target.
        if (e.is_symlink()) {
            row += " -> " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            QFile file(QString::fromStdString(e.path().string()));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            row += " " + std::to_string(e.file_size()) + " " +
                   QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5)
                       .toHex()
                       .toStdString();
        } else {
            row += "/";
        }
        out.push_back(row);
    }
    // The order of directory iteration is unspecified, so two listings of the same tree compare
    // equal only once sorted.
    std::sort(out.begin(), out.end());
    return out;
}

// Prepares a site with something for a run to change in several places, then compares a listing of
// the whole outer folder from before and after the dry run.
TEST(Runner, dryRunChangesNothingAndSaysWhatARunWouldDo) {
    TempSite site;
    one_finding_site(site);
    Json config = Json::object();
    config["office"] = pod_section("Open Office", "P1", "P1");
    config["office"]["max_pod_desk_size"] = 3; // P1C is new
    site.write_config(config);
    fs::create_directories(site / "Open Office" / "P1B");
    write_bytes(site / "Open Office" / "P1B" / "z.jpg", "not a photo");
    fs::create_directories(site / "All Photos");
    // A real run would replace this text, so its digest reveals a manifest written by mistake.
    write_bytes(site / "room_manifest.csv", "old manifest");
    // Taken before tmp is made, because tmp lies in the same outer folder and would show up as a
    // difference.
    const std::vector<std::string> before = listing_with_digests(site.outer());
    const fs::path tmp = site.outer() / "tmp";
    fs::create_directory(tmp);

    QProcess process;
    // Starts from a copy of this process's environment, so the child keeps the XDG_CACHE_HOME set
    // by CacheHome; a new, empty environment would lose it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Sends the child's temporary files to a folder the test can inspect: it must be empty
    // afterwards, and its path must not appear in the output.
    env.insert("TMPDIR", q(tmp));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(PLOTWELL_RUN), {"--dry-run", q(site.dir())});
    ASSERT_TRUE(process.waitForFinished(60000));
    const std::string out = process.readAllStandardOutput().toStdString();
    EXPECT_EQ(process.exitCode(), 3); // z.jpg cannot be read

    EXPECT_TRUE(fs::is_empty(tmp)) << "the shadow is removed";
    // Has to go before the second listing, or the listings would differ by this folder.
    fs::remove(tmp);
    EXPECT_EQ(listing_with_digests(site.outer()), before);
    const std::string desk = (site / "Open Office" / "P1A").string();
    // The line names the real site's paths, although the listing above has shown that a.png kept
    // its name.
    EXPECT_NE(
        out.find("\nRenamed: " + desk + "/a.png -> " + desk + "/ABC - Open Office - P1A - 1.png\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("\nCopied to All Photos: ABC - Open Office - P1A - 1.png\n"),
              std::string::npos);
    EXPECT_NE(out.find("  [Barcode] Found: W-1 in a.png\n"), std::string::npos);
    // Folder lines say which folders a run would make and which are there.
    EXPECT_NE(out.find("  Created pod desk folder: " + (site / "Open Office" / "P1B").string() +
                       " (already there)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Created folder: " + (site / "Open Office").string() + " (already there)\n"),
              std::string::npos);
    // The newline in the search text matters: it matches only the bare line, which would pass an
    // existing folder off as made, and not the one ending in "(already there)".
    EXPECT_EQ(out.find("Created folder: " + (site / "Open Office").string() + "\n"),
              std::string::npos);
    EXPECT_NE(out.find("  Created pod desk folder: " + (site / "Open Office" / "P1C").string() +
                       " (new)\n"),
              std::string::npos);
    // There are 3 desks because P1C counts although its folder does not exist; P1A alone has a
    // readable photo.
    EXPECT_TRUE(out.ends_with("\nSite check: 1 of 3 desks documented, 1 code, 3 findings. "
                              "(dry run: no files written)\n"))
        << out;
    EXPECT_EQ(out.find(tmp.string()), std::string::npos) << "no shadow path shows";
}

// Without the check the run itself still succeeds; the JSON marks it as unchecked, so missing
// reports are not mistaken for a clean site.
TEST(Runner, noCheckWritesNeitherFileAndJsonSaysSo) {
    TempSite site;
    one_finding_site(site);
    const Outcome o = run_runner({"--json", "--no-check", q(site.dir())});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(nlohmann::json::parse(o.out)["checked"], false);
    EXPECT_EQ(o.err.find("Site check: "), std::string::npos);
    EXPECT_FALSE(fs::exists(site / "site_report.html"));
    EXPECT_FALSE(fs::exists(site / "site_codes.csv"));
}

TEST(Runner, checkOnlyWithADryRunOrWithoutTheCheckIsWrongUsage) {
    TempSite site;
    one_finding_site(site);
    for (const QStringList& args : {QStringList{"--check-only", "--dry-run", q(site.dir())},
                                    QStringList{"--no-check", "--check-only", q(site.dir())}}) {
        const Outcome o = run_runner(args);
        EXPECT_EQ(o.status, 2) << args.join(' ').toStdString();
        EXPECT_EQ(o.err, "Usage: plotwell-run [OPTIONS] SITE_FOLDER...\n");
    }
    // The folder still holds just what the fixture made, with no P1B and no report, so
    // contradictory options are refused before the site is touched.
    EXPECT_EQ(tree(site.dir()), (std::vector<std::string>{"Open Office/", "Open Office/P1A/",
                                                          "Open Office/P1A/a.png", "config.json"}));
}

TEST(Runner, labelsWriteThePageInsteadOfARunAndSayWhere) {
    TempSite site;
    Json config = Json::object();
    config["office"] = pod_section("Open Office", "P1", "P1");
    config["office"]["max_pod_desk_size"] = 2;
    site.write_config(config);
    const Outcome o = run_runner({"--labels", q(site.dir())});
    EXPECT_EQ(o.status, 0) << o.err;
    // The two labels are for P1A and P1B, the desks that P1 to P1 with size 2 plans.
    EXPECT_EQ(o.out, "Location labels written to: " + (site / "location_labels.html").string() +
                         " (2 labels)\n");
    // The page is the one new entry. No desk folders were made, so --labels does not also start a
    // run.
    EXPECT_EQ(tree(site.dir()), (std::vector<std::string>{"config.json", "location_labels.html"}));

    TempSite empty("EMPTY");
    // Without a config there is no plan to make labels from, which gives status 1 and a message on
    // standard error.
    const Outcome missing = run_runner({"--labels", q(empty.dir())});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Error: location labels not written for"), std::string::npos)
        << missing.err;
}

// Covers --needing-attention without --labels, --labels beside three options of a run, and
// --labels without a folder. The site has no config.json, so status 2 instead of 1 shows that the
// arguments are judged before the site is read.
TEST(Runner, labelsBesideARunsOptionsAreWrongUsage) {
    TempSite site;
    for (const QStringList& args :
         {QStringList{"--needing-attention", q(site.dir())},
          QStringList{"--labels", "--dry-run", q(site.dir())},
          QStringList{"--labels", "--check-only", q(site.dir())},
          QStringList{"--labels", "--no-check", q(site.dir())}, QStringList{"--labels"}}) {
        const Outcome o = run_runner(args);
        EXPECT_EQ(o.status, 2) << args.join(' ').toStdString();
        EXPECT_EQ(o.err, "Usage: plotwell-run [OPTIONS] SITE_FOLDER...\n");
    }
}

TEST(Runner, checkOnlyJsonCountsTheReviewAndNamesItsFindings) {
    TempSite site;
    one_finding_site(site);
    // A second photo in P1A, whose code the review below rejects.
    write_barcode_photo(site / "Open Office" / "P1A" / "b.png", "X-7");
    write_bytes(site / "site_review.json", R"({"version": 1, "folders": {
        "Open Office/P1B": {"typed": ["W-1"]},
        "Open Office/P1A": {"rejected": ["X-7"]},
        "Open Office/P9Z": {"no_label": "gone"}}})");
    const std::vector<std::string> before = tree(site.dir());
    const Outcome o = run_runner({"--json", "--check-only", q(site.dir())});
    EXPECT_EQ(o.status, 0) << o.err;
    const nlohmann::json object = nlohmann::json::parse(o.out);
    // Two desks are documented: P1A by its photo and P1B by the typed code, hence 1 read and 1
    // typed.
    EXPECT_EQ(object["desks_documented"], 2);
    EXPECT_EQ(object["desks_read"], 1);
    EXPECT_EQ(object["desks_typed"], 1);
    // The review's "no_label" entry is for P9Z, which the plan lacks, so it counts for no desk and
    // appears as a finding instead.
    EXPECT_EQ(object["desks_no_label"], 0);
    EXPECT_EQ(object["codes"], 2);
    EXPECT_EQ(object["codes_typed"], 1);
    ASSERT_EQ(object["findings"].size(), 4u) << object.dump(1);
    // Both photos not yet in "All Photos" (no run copied them); W-1 read in
    // one desk and typed in the other; the entry of a desk the plan lacks.
    EXPECT_EQ(object["findings"][0]["kind"], "photo-not-in-all-photos");
    // Entries 0 and 1 are the two photos that were not copied, so the duplicate code W-1 comes
    // third and the entry outside the plan fourth.
    EXPECT_EQ(object["findings"][2]["kind"], "duplicate-code");
    EXPECT_EQ(object["findings"][2]["typed"], true);
    EXPECT_EQ(object["findings"][2]["typed_in"], nlohmann::json::array({"Open Office/P1B"}));
    EXPECT_EQ(object["findings"][3]["kind"], "review-outside-plan");
    EXPECT_EQ(object["findings"][3]["folder"], "Open Office/P9Z");
    EXPECT_EQ(object["findings"][3]["review"], true);
    EXPECT_EQ(object["summary"], "Site check: 2 of 2 desks documented (1 read, 1 typed, 0 without "
                                 "label), 2 codes, 4 findings. Report: " +
                                     (site / "site_report.html").string());
    std::vector<std::string> after = tree(site.dir());
    // Takes out the two files a check may write before the trees are compared. std::erase does
    // nothing for a missing name, so this does not prove that they exist.
    std::erase(after, "site_codes.csv");
    std::erase(after, "site_report.html");
    EXPECT_EQ(after, before) << "no folder, manifest or copy made";
}

TEST(Runner, checkOnlyRunsSeveralSitesQuietlyWithTheWorstStatus) {
    TempSite good("GOOD");
    one_finding_site(good);
    TempSite missing("MISSING"); // no config.json
    const Outcome o = run_runner({"--quiet", "--check-only", q(good.dir()), q(missing.dir())});
    EXPECT_EQ(o.status, 1);
    // Here GOOD has 2 findings, against 1 after a full run: a check copies nothing, so a.png is
    // missing from "All Photos" besides the empty desk P1B.
    EXPECT_EQ(o.out, "Site " + good.dir().string() +
                         ": finished, 1 of 2 desks documented, 1 codes, 2 findings\n"
                         "Error: " +
                         (missing / "config.json").string() +
                         " not found.\n"
                         "Site " +
                         missing.dir().string() + ": failed: config.json missing or not JSON\n")
        << o.out;
    // A full run would have made this planned folder and the manifest.
    EXPECT_FALSE(fs::exists(good / "Open Office" / "P1B"));
    EXPECT_FALSE(fs::exists(good / "room_manifest.csv"));
}

} // namespace
} // namespace plotwell::script_test
