// The built program, started for real in a site folder.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace plotwell {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status;
    QString out;
    QString err;
};

// Starts `exe` with `args` and no display at all.
ProgramRun run_program(const fs::path& exe, const QStringList& args = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(exe.string()), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Starts a copy of the program placed in `site` with no display at all. The
// copy is written anew each time: once the program has ended, no process of
// it (its photo readers' launcher included) may still be executing the file,
// or writing over it fails (ETXTBSY), as an upgrade in place would.
ProgramRun run_without_display(const fs::path& site) {
    const fs::path exe = site / "plotwell";
    fs::copy_file(PLOTWELL_BIN, exe, fs::copy_options::overwrite_existing);
    return run_program(exe);
}

const QString kLastStartupLine = "Configuration updated with new site prefix: ABC";

TEST(ProgramTest, withoutDisplayStartupRunsThenReportsOnStandardError) {
    test::TempDir tmp;
    const fs::path site = tmp.folder("ABC");
    const ProgramRun run = run_without_display(site);
    EXPECT_EQ(run.status, 1);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 14) << run.out.toStdString();
    EXPECT_TRUE(lines[0].endsWith("config.json' not found. Creating with default values."));
    EXPECT_EQ(lines[2], "Updated cmcc_lite.room_locator: 'X.01.B.09' -> 'ABC.01.B.09'");
    EXPECT_EQ(lines[13], "Configuration updated with new site prefix: ABC");
    EXPECT_TRUE(run.err.contains("could not connect to display")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("Aborted"));

    // A second start prints nothing from start-up.
    const std::string bytes = test::read_bytes(site / "config.json");
    const ProgramRun again = run_without_display(site);
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.out.isEmpty()) << again.out.toStdString();
    EXPECT_EQ(test::read_bytes(site / "config.json"), bytes);
}

TEST(ProgramTest, nonJsonConfigIsReportedAndKept) {
    test::TempDir tmp;
    const fs::path site = tmp.folder("ABC");
    test::write_bytes(site / "config.json", "{oops");
    const ProgramRun run = run_without_display(site);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.startsWith("Error checking/updating config locators: "))
        << run.out.toStdString();
    EXPECT_EQ(test::read_bytes(site / "config.json"), "{oops");
}

TEST(ProgramTest, versionAndHelpNeedNoDisplay) {
    const ProgramRun version = run_program(PLOTWELL_BIN, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "plotwell " PLOTWELL_VERSION "\n");
    EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();

    const ProgramRun help = run_program(PLOTWELL_BIN, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: plotwell [SITE_FOLDER]\n")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--review")) << help.out.toStdString();

    const ProgramRun wrong = run_program(PLOTWELL_BIN, {"--bogus"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.out.isEmpty());
    EXPECT_TRUE(wrong.err.startsWith("plotwell: unknown option '--bogus'\nUsage: plotwell"))
        << wrong.err.toStdString();
}

// A site named on the command line or served through a link: start-up runs
// there, and nothing is written beside the executable.
TEST(ProgramTest, siteFromArgumentOrLinkNotFromExecutableFolder) {
    const fs::path exe_config = fs::path(PLOTWELL_BIN).parent_path() / "config.json";
    const bool exe_config_before = fs::exists(exe_config);
    struct Start {
        const char* name;
        bool by_link;
    };
    for (const Start start : {Start{"argument", false}, Start{"link", true}}) {
        SCOPED_TRACE(start.name);
        test::TempDir tmp;
        const fs::path site = tmp.folder("ABC");
        ProgramRun run;
        if (start.by_link) {
            fs::create_symlink(PLOTWELL_BIN, site / "plotwell");
            run = run_program(site / "plotwell");
        } else {
            run = run_program(PLOTWELL_BIN, {QString::fromStdString((site / "").string())});
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.trimmed().endsWith(kLastStartupLine)) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains("could not connect to display")) << run.err.toStdString();
        EXPECT_TRUE(fs::is_regular_file(site / "config.json"));
    }
    EXPECT_EQ(fs::exists(exe_config), exe_config_before);
}

// The review view alone is opened on the site named, after the same start-up.
TEST(ProgramTest, reviewOptionStartsOnTheSiteNamed) {
    test::TempDir tmp;
    const fs::path site = tmp.folder("ABC");
    const ProgramRun run =
        run_program(PLOTWELL_BIN, {"--review", QString::fromStdString(site.string())});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.trimmed().endsWith(kLastStartupLine)) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("could not connect to display")) << run.err.toStdString();
}

TEST(ProgramTest, siteArgumentThatIsNoFolderIsRefused) {
    test::TempDir tmp;
    const ProgramRun run =
        run_program(PLOTWELL_BIN, {QString::fromStdString((tmp.path() / "none").string())});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.startsWith("plotwell: not a folder: '")) << run.err.toStdString();
    EXPECT_FALSE(fs::exists(tmp.path() / "none"));
}

} // namespace
} // namespace plotwell
