/*
 * Checks how run_guarded() turns a thrown exception into an exit status and a report, and when
 * show_fatal_dialog() declines to show one. Lambdas stand in for the presenter: they record the
 * report and return whether it was shown.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/fatal_error.h"
#include "base/exit_request.h"
#include "widgets/dialogs.h"

namespace plotwell {
namespace {

// The presenter's assignment also serves as its return value, so one call would be enough to set
// the flag. The last check returns normally, with a null presenter.
TEST(FatalErrorTest, exitRequestPassesThroughWithoutReport) {
    bool presented = false;
    const int status = run_guarded([]() -> int { throw ExitRequest{1}; },
                                   [&](const std::string&) { return presented = true; });
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(presented);
    EXPECT_EQ(run_guarded([] { return 0; }, nullptr), 0);
}

TEST(FatalErrorTest, errorIsPresentedWithKindAndMessage) {
    std::string shown;
    const int status = run_guarded([]() -> int { throw std::invalid_argument("bad section"); },
                                   [&](const std::string& report) {
                                       shown = report;
                                       return true;
                                   });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(shown, "std::invalid_argument: bad section\n");
}

// A presenter that returns false and one that throws must end alike: status 1 and the first error
// on standard error, without "dialog failed". The expected text has one newline more than the
// report itself.
TEST(FatalErrorTest, reportGoesToStandardErrorWhenNoDialogCanBeShown) {
    for (bool presenter_throws : {false, true}) {
        testing::internal::CaptureStderr();
        const int status = run_guarded([]() -> int { throw std::runtime_error("no display"); },
                                       [&](const std::string&) -> bool {
                                           if (presenter_throws)
                                               throw std::runtime_error("dialog failed");
                                           return false;
                                       });
        EXPECT_EQ(status, 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "std::runtime_error: no display\n\n");
    }
}

// Each override raises the same counter, so zero proves that no kind of dialog was asked for. The
// test creates no application object.
TEST(FatalErrorTest, dialogNeedsAnApplication) {
    struct : Dialogs {
        int shown = 0;
        void information(QWidget*, const QString&, const QString&) override { ++shown; }
        void error(QWidget*, const QString&, const QString&) override { ++shown; }
        bool question(QWidget*, const QString&, const QString&) override { return ++shown; }
    } dialogs;
    EXPECT_FALSE(show_fatal_dialog(dialogs, "x\n"));
    EXPECT_EQ(dialogs.shown, 0);
}

} // namespace
} // namespace plotwell
