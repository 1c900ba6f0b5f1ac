// "Save & Run Script": the save, the run off the user-interface thread behind
// a modal progress dialog, the result message and update dialogs held back.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QDialog>
#include <QImage>
#include <QProgressBar>
#include <QSignalSpy>
#include <QThread>

#include "base/failure.h"
#include "config/startup.h"
#include "editor/run_progress_dialog.h"
#include "editor/script_run.h"
#include "editor_fixture.h"
#include "script/photo_cache.h"
#include "support/qt_test_registry.h"

using namespace plotwell;
using namespace plotwell::test;

namespace {

// A site script the test releases by hand.
struct Gate {
    // Guards open; cv is only ever waited on with this mutex held.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // The flag is set under the lock, so a waiter that has just found it false cannot miss the
    // notification. The gate never closes again: a wait() that comes after release() returns at
    // once.
    void release() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
    // The predicate makes a spurious wake-up go back to sleep and lets a late caller straight
    // through.
    void wait() {
        std::unique_lock lock(m);
        cv.wait(lock, [this] { return open; });
    }
};

// The smallest site the tests need: one room under the key "r", already available, whose folder
// name "R" differs in case from the key.
Json one_room() {
    return Json::parse(R"({"r": {"room_available": true, "folder_name": "R"}})");
}

} // namespace

// Qt Test runs each private slot as a test. Each one builds its own EditorSite and window, swaps
// in a script runner where it needs control, clicks "run_script_button" and then waits for
// scriptFinished.
class RunScriptTest : public QObject {
    Q_OBJECT
private slots:
    void run_savesFirstRunsOffUiThreadAndReportsSuccess() {
        EditorSite s(one_room());
        auto ui = s.open();
        Gate gate;
        // Starts as true so that the later check fails if the runner was never called, not only if
        // it ran on the wrong thread.
        std::atomic<bool> on_ui_thread{true};
        Json seen_on_disk;
        QThread* ui_thread = QThread::currentThread();
        // Called on the run's thread and captures the test's locals by reference. seen_on_disk has
        // no lock; the test reads it only after scriptFinished has arrived.
        ui->set_script_runner([&](const SiteContext& site, const ScriptOptions& o) -> RunOutcome {
            on_ui_thread = QThread::currentThread() == ui_thread;
            // Reading the file from inside the run shows that the save was complete before the
            // script started, which a look at the file afterwards could not tell.
            if (ConfigRead read = read_config(site.config_path))
                seen_on_disk = *read;
            o.out(LineKind::Information, "Creating folder: R");
            o.on_progress(RunProgress{ScriptPhase::Barcodes, 7, 40, "/site/R/Desk 7"});
            // Holds the run in the middle, so that the checks on the progress dialog and on
            // closing cannot race with its end.
            gate.wait();
            return {};
        });
        // The spy has to exist before the click, or an early signal would go uncounted.
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        // The new name is only typed here, not saved, so it can reach the disk only through the
        // button's own save.
        retype(field(*ui, "folder_name"), "Renamed");
        click(footer_button(*ui, "run_script_button"));

        // The runner is still held at the gate or has not reached it, so getting here at all shows
        // that the click does not block until the run ends.
        QVERIFY(ui->script_running());
        RunProgressDialog* progress = ui->findChild<RunProgressDialog*>();
        QVERIFY(progress && progress->isVisible());
        QCOMPARE(progress->windowModality(), Qt::ApplicationModal);
        // The report comes from another thread and needs the event loop to arrive, hence the
        // retrying compare. The values after it belong to the same report and can be compared
        // directly.
        QTRY_COMPARE(progress->count_text(), QString("7 of 40 photos read"));
        QCOMPARE(progress->phase_text(), QString("Scanning barcodes..."));
        QCOMPARE(progress->bar()->maximum(), 1000);
        // 7 of 40 photos on a bar of 1000 steps: 7 / 40 * 1000 = 175.
        QCOMPARE(progress->bar()->value(), 175);
        QCOMPARE(progress->folder_text(), QString("/site/R/Desk 7"));
        // The prefix leaves the last digit open, so anything from 0:00 to 0:09 passes on a slow
        // machine.
        QVERIFY(progress->elapsed_text().startsWith("Elapsed 0:0"));
        // Neither the progress dialog nor the window can be closed while the
        // run lasts.
        progress->close();
        // Escape reaches a dialog by its reject path, not by close(), so both ways out are tried.
        QTest::keyClick(progress, Qt::Key_Escape);
        QVERIFY(progress->isVisible());
        ui->show();
        QVERIFY(!ui->close());
        QVERIFY(ui->isVisible());
        QCOMPARE(finished.count(), 0);

        gate.release();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QVERIFY(!on_ui_thread);
        QVERIFY(!ui->script_running());
        QCOMPARE_JSON(seen_on_disk["r"]["folder_name"], Json("Renamed"));
        // Exactly two boxes, in this order: the save's confirmation, then the run's result.
        QCOMPARE(s.dialogs.shown.size(), std::size_t(2));
        QCOMPARE(s.dialogs.shown[0].text, QString("Configuration saved!"));
        QCOMPARE(s.dialogs.shown[1].kind, QString("information"));
        QCOMPARE(s.dialogs.shown[1].title, QString("Success"));
        QCOMPARE(s.dialogs.shown[1].text, QString("Script finished successfully!"));
        QCOMPARE(s.lines.lines, std::vector<std::string>({"Creating folder: R"}));
        // Once the run has ended, the window closes.
        QVERIFY(ui->close());
    }

    void run_failureReportsItsDescription() {
        EditorSite s(one_room());
        auto ui = s.open();
        ui->set_script_runner([](const SiteContext&, const ScriptOptions&) -> RunOutcome {
            // The exception leaves the runner on the run's thread and must come back as a message
            // box. The characters <, > and & show that the description arrives unchanged, neither
            // escaped nor taken as markup.
            throw ScriptFailure("disk <full> & gone");
            return {};
        });
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(s.dialogs.shown.back().kind, QString("error"));
        QCOMPARE(s.dialogs.shown.back().title, QString("Error"));
        QCOMPARE(s.dialogs.shown.back().text, QString("Failed to run script: disk <full> & gone"));
    }

    void updateFoundDuringRun_waitsUntilRunEnds() {
        EditorSite s(one_room());
        auto ui = s.open();
        Gate gate;
        ui->set_script_runner([&](const SiteContext&, const ScriptOptions&) -> RunOutcome {
            gate.wait();
            return {};
        });
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        // Dialogs are counted as children of the window: the count must stay level while the run
        // holds the update back, and exceed this starting value once it has ended.
        const auto dialogs_before = ui->findChildren<QDialog*>().size();
        click(footer_button(*ui, "run_script_button"));
        const auto during = ui->findChildren<QDialog*>().size(); // the progress dialog
        ui->on_update_found("9.9.9", "Notes");
        QCOMPARE(ui->findChildren<QDialog*>().size(), during);
        gate.release();
        QTRY_COMPARE(finished.count(), 1);
        s.settle();
        QVERIFY(ui->findChildren<QDialog*>().size() > dialogs_before);
    }

    // The whole path with the real site script: a new site ABC, Open Office
    // switched on, "Save & Run Script".
    void typicalUse_openOfficeGetsItsDeskFolders() {
        EditorSite s(Json::object());
        // Clears any config at this path, so that ensure_config_exists() has to create the new
        // site's file itself.
        std::filesystem::remove(s.site.config_path);
        QVERIFY(ensure_config_exists(s.site, s.lines.sink()).ok());
        update_locators(s.site, s.lines.sink());
        auto ui = s.open();
        user_select(*ui, "open_office");
        s.settle();
        click(available_toggle(*ui));
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        // The real script runs here, so the wait is a minute instead of the macro's default five
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(s.dialogs.shown.size(), std::size_t(2));
        QCOMPARE(s.dialogs.shown[0].text, QString("Configuration saved!"));
        QCOMPARE(s.dialogs.shown[1].text, QString("Script finished successfully!"));
        QStringList desks;
        for (const auto& e : std::filesystem::recursive_directory_iterator(s.base / "Open Office"))
            if (e.is_directory() && e.path().filename().string().rfind("ABC.01.E.4", 0) == 0)
                desks << qs(e.path().filename().string());
        // Directory iteration has no fixed order; sorting gives front() and back() their meaning.
        desks.sort();
        // Fits the numbers 41 to 44 with the letters A to H: 4 * 8 = 32.
        QCOMPARE(desks.size(), 32);
        QCOMPARE(desks.front(), QString("ABC.01.E.41A"));
        QCOMPARE(desks.back(), QString("ABC.01.E.44H"));
        QCOMPARE(tree_item(*ui, "open_office")->text(0), QString::fromUtf8("\u2705"));
    }

    // A run that ended with failed items ends in a warning box; a clean run
    // in "Success"; a run that failed in an error box.
    void runEnd_boxFollowsFailedItems_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addRow("clean run") << QStringList{"Created folder: R"} << false << "information"
                                   << "Success"
                                   << "Script finished successfully!";
        QTest::addRow("one failed item")
            << QStringList{"Created folder: R", "  [Barcode] Error reading a.jpg: truncated"}
            << false << "warning"
            << "Finished with errors"
            << "Script finished, but 1 item failed.";
        // Four lines but three errors: the "Renamed" line must not be counted, and the text
        // changes to the plural.
        QTest::addRow("three failed items")
            << QStringList{"Error copying a.jpg: No space left on device",
                           "Error copying b.jpg: No space left on device",
                           "Error renaming c.jpg: Permission denied", "Renamed: d.jpg -> R_1.jpg"}
            << false << "warning"
            << "Finished with errors"
            << "Script finished, but 3 items failed.";
        // An item has already failed when the run itself fails; the error box must win over the
        // warning.
        QTest::addRow("run that failed")
            << QStringList{"Error copying a.jpg: No space left on device"} << true << "error"
            << "Error"
            << "Failed to run script: disk full";
    }
    void runEnd_boxFollowsFailedItems() {
        QFETCH(QStringList, lines);
        QFETCH(bool, fails);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        EditorSite s(one_room());
        auto ui = s.open();
        ui->set_script_runner([&](const SiteContext&, const ScriptOptions& o) -> RunOutcome {
            // The table's error lines are the run's failed items.
            for (const QString& line : lines)
                o.out(line.contains("Error") ? LineKind::ItemError : LineKind::Information,
                      line.toStdString());
            if (fails)
                throw ScriptFailure("disk full");
            return {};
        });
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        QTRY_COMPARE(finished.count(), 1);
        // The save's own box comes first, so the result is the last one shown.
        QCOMPARE(s.dialogs.shown.back().kind, kind);
        QCOMPARE(s.dialogs.shown.back().title, title);
        QCOMPARE(s.dialogs.shown.back().text, text);
    }

    // The window hands its photo cache to every run: the second run on an
    // unchanged site takes the photo's reading from the cache. The cache of
    // the tests lives under their own XDG_CACHE_HOME.
    void run_usesTheWindowsPhotoCache() {
        EditorSite s(Json::parse(R"({"r": {"room_available": true, "folder_name": "R",
            "desk_count": 1}})"));
        // Must come before default_folder() is asked for, so that the cache opens under the tests'
        // own home; the next check confirms it by path prefix.
        const std::filesystem::path home = EditorSite::use_own_cache_home();
        QVERIFY(PhotoCache::default_folder().string().rfind(home.string(), 0) == 0);
        // Declared before the window, so it is destroyed after it and the pointer given to open()
        // stays valid for the window's life.
        PhotoCache cache(PhotoCache::default_folder());
        QVERIFY(cache.usable());
        auto ui = s.open(&cache);
        std::vector<RunOutcome> outcomes;
        std::vector<PhotoCache*> handed;
        // Wraps the real script logic, noting which cache each run was handed and what it
        // returned.
        ui->set_script_runner([&](const SiteContext& site, const ScriptOptions& o) {
            handed.push_back(o.cache);
            RunOutcome outcome = run_script_logic(site, o);
            outcomes.push_back(outcome);
            return outcome;
        });
        std::filesystem::create_directories(s.base / "R" / "Desk 1");
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QVERIFY(photo.save(qs((s.base / "R" / "Desk 1" / "photo.jpg").string()), "JPEG"));
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        for (int run = 1; run <= 2; ++run) {
            click(footer_button(*ui, "run_script_button"));
            // The spy's count adds up over the runs, so waiting for 1 and then 2 also keeps the
            // second click from coming before the first run has ended.
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), run, 60000);
        }
        QCOMPARE(handed, std::vector<PhotoCache*>({&cache, &cache}));
        QCOMPARE(outcomes.size(), std::size_t(2));
        QVERIFY(outcomes[0].photos_read >= 1);
        QCOMPARE(outcomes[0].photos_from_cache, std::size_t(0));
        QCOMPARE(outcomes[1].photos_read, std::size_t(0));
        // Whatever the first run read, the second must take from the cache: 1 read and 0 cached
        // becomes 0 read and 1 cached.
        QCOMPARE(outcomes[1].photos_from_cache, outcomes[0].photos_read);
        QVERIFY(std::filesystem::is_regular_file(cache.database()));
    }
};

namespace {
// The initialiser is there for its effect: it registers the class under its name during static
// initialisation.
const int registered = plotwell::testing::add_qt_test(
    "RunScriptTest", &plotwell::testing::make_qt_test<RunScriptTest>);
} // namespace
#include "run_script_test.moc"
