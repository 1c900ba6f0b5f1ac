// plotwell-run: the headless runner's arguments, output and exit status.

#include <gtest/gtest.h>

#include <QProcess>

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

TEST(Runner, missingConfigIsANormalEndAndAFailureGivesStatusOne) {
    TempSite site;
    Outcome o = run_runner({q(site.dir())});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "Error: " + (site / "config.json").string() + " not found.\n");

    fs::create_directory(site / "config.json");
    o = run_runner({"--", q(site.dir())});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.err.starts_with("Failed to run script: ")) << o.err;
    EXPECT_TRUE(o.out.empty());
}

} // namespace
} // namespace plotwell::script_test
