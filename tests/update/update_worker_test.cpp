// The background worker and its hand-over to the user-interface thread.
#include <QDialog>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <future>
#include <memory>
#include <optional>

#include "editor/update_ui.h"
#include "editor/update_worker.h"
#include "support/line_recorder.h"
#include "support/qt_test_registry.h"
#include "test_https_server.h"

namespace plotwell {

using test::LineRecorder;
using test::TestHttpsServer;

namespace {

// Collects what the found callback is given, for the tests to inspect on the main thread. The
// callback keeps a pointer to this object, so the object must stay in place and outlive any call
// that may still arrive.
struct FoundCalls {
    QList<std::pair<std::string, std::string>> offers;
    bool on_ui_thread = true;

    UpdateFound callback() {
        return [this](const std::string& version, const std::string& notes) {
            // Once false, the flag stays false, so a single call on a wrong thread is still seen
            // after later correct ones.
            on_ui_thread = on_ui_thread && QThread::currentThread() == qApp->thread();
            offers.append({version, notes});
        };
    }
};

// Counts QObject descendants at any depth. The windows tested this way are given no children of
// their own, so 0 means that nothing the launch attached to the window remains.
int receivers_of(QWidget* window) {
    return int(window->findChildren<QObject*>().size());
}

} // namespace

// One HTTPS server serves all the tests. Tests that need a listing write it to a folder of their
// own, so they don't see each other's files.
class UpdateWorkerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHttpsServer> server_;

    // Compared as text, 1.0.10 would sort before 1.0.6 and 1.0.7; the tests expect it to be found
    // as the latest, which needs numeric parts.
    static constexpr std::string_view kNewerListing = "<a href=\"1.0.6/\">1.0.6/</a>\n"
                                                      "<a href=\"1.0.7/\">1.0.7/</a>\n"
                                                      "<a href=\"1.0.10/\">1.0.10/</a>\n";

    // The folder name must end in a slash, because file names are appended to it directly. Patch
    // notes exist for 1.0.10 only, the version that should be offered.
    void write_newer_listing(const std::string& folder) {
        server_->write_file(folder + "index.html", kNewerListing);
        server_->write_file(folder + "1.0.10/patch_notes.txt", "- faster\n");
    }

private slots:
    void initTestCase() { server_ = std::make_unique<TestHttpsServer>(); }
    void cleanupTestCase() { server_.reset(); }

    void handOver_runsFoundOnceOnUiThread() {
        QWidget window;
        FoundCalls found;
        // Starts as an error so that a task that never runs fails the check below with "not
        // called".
        Result<void> handed = Error{"not called"};
        std::thread worker =
            launch_update_worker(&window, found.callback(), [&](const OfferHandOver& hand_over) {
                handed = hand_over({"1.2.3", "notes"});
            });
        // Joining first makes it safe to read the result the worker wrote. No event loop has run
        // yet, so a posted callback must still be pending.
        worker.join();
        QVERIFY2(handed.ok(), handed.error().c_str());
        QVERIFY(found.offers.isEmpty()); // posted, not run on the worker
        // This wait runs the event loop, which delivers the posted call.
        QTRY_COMPARE(found.offers.size(), 1);
        QCOMPARE(found.offers[0], std::make_pair(std::string("1.2.3"), std::string("notes")));
        QVERIFY(found.on_ui_thread);
        QTRY_COMPARE(receivers_of(&window), 0);
    }

    // A task that ends without an offer must still have its helper objects on the window removed,
    // as the count of 0 shows.
    void noOffer_leavesNothingBehind() {
        QWidget window;
        FoundCalls found;
        launch_update_worker(&window, found.callback(), [](const OfferHandOver&) {}).join();
        QTRY_COMPARE(receivers_of(&window), 0);
        QVERIFY(found.offers.isEmpty());
    }

    void windowDestroyedBeforeHandOver_checkFails() {
        write_newer_listing("gone/");
        auto window = std::make_unique<QWidget>();
        FoundCalls found;
        LineRecorder lines;
        // Holds the worker back until the window is gone. The shared future can be copied, which
        // keeps the task that captures it copyable too.
        std::promise<void> window_gone;
        const UpdateSettings settings = server_->settings("gone/");
        std::thread worker = launch_update_worker(
            window.get(), found.callback(),
            [&, gone = window_gone.get_future().share()](const OfferHandOver& hand_over) {
                gone.wait();
                perform_update_check(settings, lines.sink(), hand_over);
            });
        // The order matters: the window is destroyed before the promise is set, so the hand-over
        // is certain to meet a missing window. The join then makes the recorded lines complete.
        window.reset();
        window_gone.set_value();
        worker.join();
        QCOMPARE(lines.lines().back(),
                 std::string("Update check failed: main window no longer exists"));
        // Gives the event loop a moment in which a wrongly posted call would show up.
        QTest::qWait(20);
        QVERIFY(found.offers.isEmpty());
    }

    void windowDestroyedWhileTaskIsQueued_taskIsDropped() {
        auto window = std::make_unique<QWidget>();
        FoundCalls found;
        bool posted = false;
        launch_update_worker(window.get(), found.callback(), [&](const OfferHandOver& hand_over) {
            posted = hand_over({"1.2.3", "notes"}).ok();
        }).join();
        // The hand-over succeeded while the window existed, but its call is still queued because
        // no event loop has run since. Destroying the window now must discard it.
        QVERIFY(posted);
        window.reset();
        QTest::qWait(20);
        QVERIFY(found.offers.isEmpty());
    }

    void startUpdateCheck_printsLinesInOrderAndHandsOverOnUiThread() {
        write_newer_listing("gui/");
        QWidget window;
        FoundCalls found;
        LineRecorder lines;
        const UpdateSettings settings = server_->settings("gui/");
        start_update_check(&window, settings, lines.sink(), found.callback());
        // Read without waiting, so this line has to be written before start_update_check returns.
        QCOMPARE(lines.lines().front(),
                 std::string("[Update] Starting background update check..."));
        QTRY_COMPARE_WITH_TIMEOUT(found.offers.size(), 1, 10000);
        QCOMPARE(found.offers[0], std::make_pair(std::string("1.0.10"), std::string("- faster\n")));
        QVERIFY(found.on_ui_thread);
        // The lines are compared as soon as the offer arrives, so all eight must be written before
        // the callback runs. The byte count is taken from the listing and follows any edit to it,
        // while the version numbers are spelled out.
        const std::vector<std::string> expected = {
            "[Update] Starting background update check...",
            "[Update] Checking URL: " + settings.base_url,
            "[Update] Manifest fetched (" + std::to_string(kNewerListing.size()) +
                " bytes). Parsing versions...",
            "[Update] Found versions: ['1.0.6', '1.0.7', '1.0.10']",
            "[Update] Latest version on server: 1.0.10 (Current: 1.0.7)",
            "[Update] Update available: 1.0.10",
            "[Update] Fetching patch notes for 1.0.10...",
            "[Update] Patch notes fetched successfully.",
        };
        QCOMPARE(lines.lines(), expected);
    }

    void startUpdateCheck_withoutCallback_opensDialogOnWindow() {
        write_newer_listing("dialog/");
        QWidget window;
        window.show();
        LineRecorder lines;
        // The empty callback selects the built-in dialog, which has to be a child of the window
        // for findChild to see it.
        start_update_check(&window, server_->settings("dialog/"), lines.sink(), {});
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QDialog*>() != nullptr, 10000);
        auto* dialog = window.findChild<QDialog*>();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Update Available"));
        QVERIFY(dialog->isVisible());
    }

    void silentServer_uiKeepsRunningUntilTimeout() {
        QWidget window;
        FoundCalls found;
        LineRecorder lines;
        UpdateSettings settings = server_->settings("");
        settings.base_url = server_->url("silent/gui/");
        // One second leaves ample room for the 50 ms timer below and ends well within the 10 s
        // wait.
        settings.timeout_seconds = 1;
        start_update_check(&window, settings, lines.sink(), found.callback());
        bool timer_ran = false;
        QTimer::singleShot(50, &window, [&] { timer_ran = true; });
        QTRY_VERIFY(timer_ran);
        // The timer has fired and no failure is recorded yet, so the event loop was running while
        // the request was still waiting.
        QVERIFY(!lines.has_line_starting("Update check failed"));
        QTRY_VERIFY_WITH_TIMEOUT(
            lines.has_line_starting("Update check failed: Timeout was reached"), 10000);
        QVERIFY(found.offers.isEmpty());
    }

    // The program ends as soon as its window closes, while the worker still
    // waits on a silent server; it neither waits for the worker nor crashes.
    void closingWindowDuringCheck_exitsAtOnce() {
        // Only "return" runs static destructors while the worker may still be busy, so both
        // endings are tried.
        for (const char* mode : {"exit", "return"}) {
            QProcess probe;
            probe.setProcessChannelMode(QProcess::SeparateChannels);
            probe.start(QStringLiteral(UPDATE_EXIT_PROBE),
                        {QString::fromStdString(server_->url("silent/probe/")),
                         QString::fromStdString(server_->ca_file().string()),
                         QString::fromLatin1(mode)});
            // The 30 s only guard against a hang; the missing time-out line below is what shows a
            // prompt end.
            QVERIFY(probe.waitForFinished(30000));
            const QString out = QString::fromUtf8(probe.readAllStandardOutput());
            QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
            QCOMPARE(probe.exitCode(), 0);
            QVERIFY2(out.contains("[Update] Checking URL: "), qPrintable(out));
            QVERIFY2(out.contains("event loop ended"), qPrintable(out));
            // The worker's time-out line would come 5 s later.
            QVERIFY2(!out.contains("Update check failed"), qPrintable(out));
        }
    }
};

} // namespace plotwell

namespace {
// Initializing this constant registers the test class; nothing here reads its value.
const int registered = plotwell::testing::add_qt_test(
    "UpdateWorkerTest", &plotwell::testing::make_qt_test<plotwell::UpdateWorkerTest>);
} // namespace
#include "update_worker_test.moc"
