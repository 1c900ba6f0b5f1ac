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

// Starts a copy of the program placed in `site` with no display at all.
ProgramRun run_without_display(const fs::path& site) {
    const fs::path exe = site / "plotwell";
    fs::copy_file(PLOTWELL_BIN, exe, fs::copy_options::overwrite_existing);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(exe.string()), {});
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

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

} // namespace
} // namespace plotwell
