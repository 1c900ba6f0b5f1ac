// plotwell-run: the headless runner's arguments, output and exit status.

#include <gtest/gtest.h>

#include <QProcess>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "script_fixtures.h"

namespace plotwell::script_test {
namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

Outcome run_runner(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(PLOTWELL_RUN), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

TEST(Runner, helpSaysWhatItDoes) {
    const Outcome o = run_runner({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("Usage: plotwell-run SITE_FOLDER"), std::string::npos);
    EXPECT_NE(o.out.find("room_manifest.csv"), std::string::npos);
}

TEST(Runner, wrongUsageGivesUsageOnStandardErrorAndStatusTwo) {
    for (const QStringList& args :
         {QStringList{}, QStringList{"a", "b"}, QStringList{"--bogus"}, QStringList{""}}) {
        const Outcome o = run_runner(args);
        EXPECT_EQ(o.status, 2) << args.join(' ').toStdString();
        EXPECT_EQ(o.err, "Usage: plotwell-run SITE_FOLDER\n");
        EXPECT_TRUE(o.out.empty());
    }
}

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
    process.setWorkingDirectory(q(site.outer()));
    process.start(QStringLiteral(PLOTWELL_RUN), {"ABC/"});
    ASSERT_TRUE(process.waitForFinished(60000));
    const std::string out = process.readAllStandardOutput().toStdString();
    EXPECT_EQ(process.exitCode(), 0);
    const std::string office = (site / "Open Office").string();
    EXPECT_TRUE(out.starts_with("Created folder: " + office +
                                "\n  Created pod desk folder: " + office +
                                "/P1A\n\n[Barcode] Scanning desk folders for barcodes ...\n"
                                "  [Barcode] Found: W-1 in a.webp\n"))
        << out;
    EXPECT_NE(out.find("\nCopied to All Photos: ABC - Open Office - P1A - 1.webp\n"),
              std::string::npos);
}

TEST(Runner, nothingDoneGivesStatusOneWithTheLineUnchanged) {
    struct Case {
        const char* what;
        const char* config; // nullptr: no config.json
        std::string line_start;
    };
    TempSite site;
    const std::string config_path = (site / "config.json").string();
    for (const Case& c : {Case{"missing", nullptr, "Error: " + config_path + " not found.\n"},
                          Case{"not JSON", "{\"a\": ", "Error parsing JSON in " + config_path + ": "}}) {
        fs::remove(site / "config.json");
        if (c.config != nullptr)
            write_bytes(site / "config.json", c.config);
        const Outcome o = run_runner({q(site.dir())});
        EXPECT_EQ(o.status, 1) << c.what;
        EXPECT_TRUE(o.out.starts_with(c.line_start)) << c.what << ": " << o.out;
        EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << c.what << ": one line";
        EXPECT_TRUE(o.err.empty()) << c.what << ": " << o.err;
    }

    fs::remove(site / "config.json");
    fs::create_directory(site / "config.json");
    const Outcome o = run_runner({"--", q(site.dir())});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.err.starts_with("Failed to run script: ")) << o.err;
    EXPECT_TRUE(o.out.empty());
}

TEST(Runner, siteHeldByAnotherRunIsRefusedAtOnceWithStatusOne) {
    TempSite site;
    Json config = Json::object();
    config["office"] = pod_section("Open Office", "P1", "P1");
    site.write_config(config);
    const int held = ::open(site.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const Outcome o = run_runner({q(site.dir())});
    ::close(held);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Another run is in progress on this site folder.\n");
    EXPECT_EQ(o.err, "Failed to run script: Another run is in progress on this site folder.\n");
    EXPECT_FALSE(fs::exists(site / "Open Office"));
}

TEST(Runner, helpGivesTheExitStatuses) {
    const Outcome o = run_runner({"--help"});
    EXPECT_NE(o.out.find("Exit status: 0 when the run did its work; 1 when the run fails"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("config.json is missing,\nunreadable or not JSON"), std::string::npos);
}

} // namespace
} // namespace plotwell::script_test
