// The editor as people use it: dialogs that follow their section, one flag
// reading, keyboard, narrow windows, a run that can be seen and stopped, and
// a result box that tells failures.

#include <atomic>
#include <filesystem>
#include <fstream>

#include <QDialog>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>

#include "editor/add_attributes_dialog.h"
#include "editor/run_progress_dialog.h"
#include "editor/run_summary.h"
#include "editor/script_run.h"
#include "editor_fixture.h"
#include "script/site_check.h"
#include "support/qt_test_registry.h"

using namespace plotwell;
using namespace plotwell::test;

namespace {

// Dialogs that also keep the result box's summary.
class ResultDialogs : public Dialogs {
public:
    // Wraps the scripted dialogs so that their prepared answers and recorded boxes keep working,
    // while the structured summary of each run is kept as well.
    explicit ResultDialogs(ScriptedDialogs& inner) : inner_(inner) {}
    void information(QWidget* p, const QString& t, const QString& x) override {
        inner_.information(p, t, x);
    }
    void error(QWidget* p, const QString& t, const QString& x) override { inner_.error(p, t, x); }
    bool question(QWidget* p, const QString& t, const QString& x) override {
        return inner_.question(p, t, x);
    }
    void run_result(QWidget* p, const RunSummary& summary) override {
        results.push_back(summary);
        // Calls the base version rather than inner_.run_result(). The base turns the summary into
        // a plain box through the overrides above, so its text also ends up in the scripted
        // dialogs' shown list.
        Dialogs::run_result(p, summary);
    }
    // One entry per finished run, in order, so back() is the latest.
    std::vector<RunSummary> results;

private:
    // Not owned; the wrapped dialogs must live longer than this object.
    ScriptedDialogs& inner_;
};

// Does what EditorSite::open() does, but with the caller's dialogs and no photo cache. The dialogs
// must outlive the returned window, so tests declare them before it.
std::unique_ptr<ConfigUI> open_with(EditorSite& s, Dialogs& dialogs) {
    EditorOptions options;
    options.update_delay_ms = -1;
    options.out = s.lines.sink();
    auto ui = std::make_unique<ConfigUI>(s.site, dialogs, options);
    ui->show();
    s.settle();
    return ui;
}

// Two sections that differ in what the tests need: the first is on show when the window opens and
// is available, the second is switched off and has no desks. Neither has av_rack, so either can be
// given it.
Json offices() {
    return Json::parse(R"({
        "open_office": {"room_available": true, "folder_name": "Open Office",
                        "desks_start_locator": "ABC.01.E.41", "desks_end_locator": "ABC.01.E.44",
                        "variable_pod_sizes": false},
        "vending_machine": {"room_available": false, "folder_name": "Vending Machine"}})");
}

// The click returns while the dialog is still open, so the dialog does not block and a test can go
// on using the main window.
AddAttributesDialog* open_add_dialog(ConfigUI& ui) {
    click(footer_button(ui, "add_attribute_button"));
    return last_add_dialog(ui);
}

void check(AddAttributesDialog* dialog, const char* key) {
    // Clicks the box instead of setting its state, so the dialog's own handling runs. The key must
    // be one the dialog offers.
    click(dialog->checkbox(key));
}

} // namespace

// Each test builds its own site and window, so no config or dialog answer carries over. A slot
// whose name ends in _data fills the table for the test of the same name, which then runs once per
// row. Tests that start a run wait for scriptFinished before they judge its result.
class EditorUseTest : public QObject {
    Q_OBJECT
private slots:
    // --- Add-attributes dialog tied to its section -----------------------

    void addDialog_addsToItsOwnSectionAfterSwitching() {
        EditorSite s(offices());
        auto ui = s.open();
        // The dialog is opened for the section that is not on show at the start, so its target
        // differs from the section the test returns to.
        user_select(*ui, "vending_machine");
        s.settle();
        AddAttributesDialog* dialog = open_add_dialog(*ui);
        QCOMPARE(dialog->windowTitle(), QString("Add Attributes: Vending Machine"));
        check(dialog, "desk_count");
        // The user goes back to Open Office while the dialog is open.
        user_select(*ui, "open_office");
        // The form now belongs to Open Office while the dialog still belongs to Vending Machine.
        // From here on, using the current section instead of the dialog's own would put the key in
        // the wrong place.
        s.settle();
        click(dialog->findChild<QPushButton*>("add_selected_button"));
        s.settle();
        QVERIFY(ui->config()["vending_machine"].contains("desk_count"));
        QVERIFY(!ui->config()["open_office"].contains("desk_count"));
        // Adding to a section in the background must not pull the selection back to it.
        QCOMPARE(ui->current_section().value_or(""), std::string("open_office"));
    }

    void addDialog_onShowHarvestsTypingFirst() {
        EditorSite s(offices());
        auto ui = s.open();
        // The text is typed but never saved. Adding an attribute changes the form's rows, so the
        // typed value survives only if it is taken into the config beforehand.
        retype(field(*ui, "folder_name"), "Typed");
        AddAttributesDialog* dialog = open_add_dialog(*ui);
        check(dialog, "av_rack");
        click(dialog->findChild<QPushButton*>("add_selected_button"));
        s.settle();
        QCOMPARE_JSON(ui->config()["open_office"]["folder_name"], Json("Typed"));
        // Looks the toggle up afresh, which shows that the form on show has gained a row and not
        // just the config a key.
        QVERIFY(toggle(*ui, "av_rack"));
    }

    void addDialog_enterPressesAddSelected() {
        EditorSite s(offices());
        auto ui = s.open();
        AddAttributesDialog* dialog = open_add_dialog(*ui);
        // The pointer turns null when the dialog is deleted, so it proves the dialog is gone
        // without touching freed memory.
        QPointer<AddAttributesDialog> guard(dialog);
        check(dialog, "av_rack");
        // Return goes to the check box that was just used, not to the button. The key therefore
        // has to reach the dialog's Add action from there.
        QTest::keyClick(dialog->checkbox("av_rack"), Qt::Key_Return);
        s.settle();
        QVERIFY(!guard);
        QVERIFY(ui->config()["open_office"].contains("av_rack"));
    }

    void addDialog_escapeClosesWithoutAdding() {
        EditorSite s(offices());
        auto ui = s.open();
        AddAttributesDialog* dialog = open_add_dialog(*ui);
        QPointer<AddAttributesDialog> guard(dialog);
        // A box is ticked first, so that an Escape which wrongly applied the choice would show up
        // as a new key.
        check(dialog, "av_rack");
        QTest::keyClick(dialog, Qt::Key_Escape);
        s.settle();
        QVERIFY(!guard);
        QVERIFY(!ui->config()["open_office"].contains("av_rack"));
    }

    void addDialog_closesWhenItsSectionIsRenamedOrDeleted() {
        EditorSite s(offices());
        auto ui = s.open();
        QPointer<AddAttributesDialog> dialog = open_add_dialog(*ui);
        // The new name sits in the entry until the save harvests it. The section's key then
        // changes from open_office to big_office, and the open dialog's target no longer exists
        // under its old key.
        retype(name_field(*ui), "Big Office");
        QVERIFY(ui->save_config()); // the harvest renames the section
        s.settle();
        QVERIFY(!dialog);

        dialog = open_add_dialog(*ui);
        QCOMPARE(dialog->windowTitle(), QString("Add Attributes: Big Office"));
        // Prepares a yes for the question that deleting a section asks; without it the section
        // might stay.
        s.dialogs.answers = {true};
        click(footer_button(*ui, "delete_section_button"));
        s.settle();
        QVERIFY(!dialog);
        QVERIFY(!ui->config().contains("big_office"));
    }

    void addDialog_andWindowFitTheScreen() {
        EditorSite s(offices());
        auto ui = s.open();
        // The limit is nine tenths of the usable screen in each direction. With 800 by 600
        // available, neither window may be larger than 720 by 540.
        const QSize room = ui->screen()->availableGeometry().size() * 0.9;
        QVERIFY(ui->width() <= room.width() && ui->height() <= room.height());
        AddAttributesDialog* dialog = open_add_dialog(*ui);
        QVERIFY(dialog->width() <= room.width() && dialog->height() <= room.height());
        // With its height limited, the dialog needs a scroll area to keep the rest of its
        // attributes within reach.
        QVERIFY(dialog->findChild<QScrollArea*>());
    }

    // --- One flag reading; messages; footer -------------------------------

    void flag_listIconAndToggleAgree() {
        // Neither value is a JSON boolean: the text "no" reads as on and the number 0 as off. The
        // list icon, the toggle and the saved value must all follow that one reading, or the
        // window would show a section as on in one place and off in another.
        EditorSite s(Json::parse(R"({"a": {"room_available": "no", "folder_name": "A"},
                                      "b": {"room_available": 0, "folder_name": "B"}})"));
        auto ui = s.open();
        QCOMPARE(tree_item(*ui, "a")->text(0), QString::fromUtf8("\u2705"));
        QVERIFY(available_toggle(*ui)->isChecked());
        QVERIFY(ui->save_config());
        // Saving writes the toggle's state as a real boolean, so the text "no" becomes true in the
        // file.
        QCOMPARE_JSON(s.saved()["a"]["room_available"], Json(true));
        user_select(*ui, "b");
        s.settle();
        QCOMPARE(tree_item(*ui, "b")->text(0), QString::fromUtf8("\u274c"));
        QVERIFY(!available_toggle(*ui)->isChecked());
    }

    // --- Keyboard ---------------------------------------------------------

    void keyboard_ctrlSSavesCtrlRRuns() {
        EditorSite s(offices());
        auto ui = s.open();
        // Atomic because the runner works on another thread than the test.
        std::atomic<int> runs{0};
        ui->set_script_runner([&](const SiteContext&, const ScriptOptions&) -> RunOutcome {
            ++runs;
            return {};
        });
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        // Qt matches window shortcuts against the active window, so the window is activated before
        // the keys are sent.
        ui->activateWindow();
        retype(field(*ui, "folder_name"), "Keyed");
        // The key is sent to the entry that still has the focus, so saving must harvest a field
        // the user has not left yet.
        QTest::keyClick(field(*ui, "folder_name"), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(s.dialogs.shown.back().text, QString("Configuration saved!"));
        QCOMPARE_JSON(s.saved()["open_office"]["folder_name"], Json("Keyed"));
        QTest::keyClick(field(*ui, "folder_name"), Qt::Key_R, Qt::ControlModifier);
        // The shortcut only starts the run. Waiting for the signal also means that the counter has
        // its final value when it is read.
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(runs.load(), 1);
    }

    void keyboard_togglesAndButtonsTakeFocus() {
        EditorSite s(offices());
        auto ui = s.open();
        // StrongFocus covers both the Tab key and a click. The footer button is tested for the Tab
        // bit alone, so a wider policy passes too.
        QCOMPARE(available_toggle(*ui)->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(toggle(*ui, "variable_pod_sizes")->focusPolicy(), Qt::StrongFocus);
        QVERIFY(footer_button(*ui, "save_config_button")->focusPolicy() & Qt::TabFocus);
        // Reaching a button by keyboard is little use if it cannot be seen, so its style must mark
        // the focused state.
        QVERIFY(footer_button(*ui, "save_config_button")->styleSheet().contains(":focus"));
        ToggleSwitch* t = available_toggle(*ui);
        t->setFocus();
        QTest::keyClick(t, Qt::Key_Space);
        // Open Office starts as available, so one press of Space switches it off. The list icon
        // has to follow at once, without a save.
        QCOMPARE(tree_item(*ui, "open_office")->text(0), QString::fromUtf8("\u274c"));
    }

    void window_hasItsIcon() {
        EditorSite s(offices());
        auto ui = s.open();
        QVERIFY(!ui->windowIcon().isNull());
        // An icon can be non-null and still have no picture to draw, so this asks for an actual
        // pixmap.
        QVERIFY(!ui->windowIcon().pixmap(32, 32).isNull());
    }

    // --- Narrow windows ---------------------------------------------------

    void narrowWindow_deleteButtonsStayVisible_data() {
        QTest::addColumn<QSize>("size");
        // The first two sizes are tight enough to squeeze the rows; the third is a roomy case that
        // has to pass the same checks.
        QTest::newRow("640x400") << QSize(640, 400);
        QTest::newRow("700x450") << QSize(700, 450);
        QTest::newRow("1400x900") << QSize(1400, 900);
    }
    void narrowWindow_deleteButtonsStayVisible() {
        QFETCH(QSize, size);
        // The long folder name and the long key both push a row wider than a small window. Three
        // of the five keys have a delete button, and the count is checked first so that the loop
        // cannot pass on an empty list.
        EditorSite s(Json::parse(R"({"r": {"room_available": true,
            "folder_name": "A folder name that is far longer than the field",
            "room_locator": "ABC.01.B.09", "number_of_paper_printers_for_the_far_east_wing": 2,
            "desk_count": 3}})"));
        auto ui = s.open();
        ui->resize(size);
        s.settle();
        QScrollArea* scroll = section_form(*ui)->findChild<QScrollArea*>();
        const QRect visible = scroll->viewport()->rect();
        const QList<ColorButton*> buttons = delete_buttons(*ui);
        QCOMPARE(buttons.size(), 3);
        for (ColorButton* b : buttons) {
            // Positions are converted to the viewport's coordinates, and only the right edge is
            // compared, so rows scrolled out below do not matter. In a viewport 300 wide, whose
            // right edge is 299, a button 30 wide at x = 270 ends at 299 and passes.
            const QRect r(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size());
            QVERIFY2(r.right() <= visible.right(), qPrintable(b->objectName()));
        }
        // Section names fit the list's width (long ones elide).
        QTreeWidget* list = section_list(*ui);
        // If the two columns were wider than the viewport, the list would scroll sideways and part
        // of a name would be hidden.
        QVERIFY(list->columnWidth(0) + list->columnWidth(1) <= list->viewport()->width());
        for (const char* name : {"delete_section_button", "add_attribute_button",
                                 "run_script_button", "save_config_button"}) {
            ColorButton* b = footer_button(*ui, name);
            const QRect r(b->mapTo(ui.get(), QPoint(0, 0)), b->size());
            // Compares with the window's actual width, which can differ from the requested size if
            // the layout needs more room.
            QVERIFY2(r.right() <= ui->width(), name);
        }
    }

    // --- The run ----------------------------------------------------------

    void run_stopEndsBetweenItemsAndSaysWhatWasDone() {
        EditorSite s(offices());
        ResultDialogs dialogs(s.dialogs);
        auto ui = open_with(s, dialogs);
        // Counted on the runner's thread and read by the test, hence atomic.
        std::atomic<int> items{0};
        ui->set_script_runner([&](const SiteContext&, const ScriptOptions& o) -> RunOutcome {
            // The first report has no total yet, as when a phase has begun but its items are not
            // counted. The window has to accept it before the real counts arrive.
            o.on_progress(RunProgress{ScriptPhase::Folders, 0, 0, {}});
            // At 200 microseconds an item the full loop takes at least 20 seconds, so a Stop click
            // early on always leaves items undone.
            for (std::size_t i = 1; i <= 100000; ++i) {
                ++items;
                o.on_progress(RunProgress{ScriptPhase::Folders, i, 100000, "/site/R"});
                // The stop flag is a pointer that may be null, so it is tested before it is read.
                // The check comes after the item was counted and reported, which places the stop
                // between two items.
                if (o.stop && o.stop->load())
                    throw RunStopped();
                QThread::usleep(200);
            }
            return {};
        });
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        // Found straight after the click, so the window has to create the dialog before the click
        // returns.
        RunProgressDialog* progress = ui->findChild<RunProgressDialog*>();
        QTRY_VERIFY(progress->count_text().endsWith("of 100000 folders created"));
        // A maximum of 0 is Qt's busy indicator without a measure, so a positive one shows that
        // the bar has taken over the total.
        QVERIFY(progress->bar()->maximum() > 0);
        click(progress->stop_button());
        QTRY_COMPARE(finished.count(), 1);
        // The signal's first argument is false for a stopped run, although stopping is no error of
        // the script.
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(items.load() < 100000);
        QCOMPARE(dialogs.results.size(), std::size_t(1));
        QCOMPARE(dialogs.results[0].text, QString("Script stopped."));
        // The box must still say how far the run came, because the folders made before the stop
        // remain.
        QVERIFY(dialogs.results[0].informative.contains("folders created"));
    }

    // The real site script, stopped: every folder it reports exists.
    void run_realScriptStopsBetweenFolders() {
        EditorSite s(Json::parse(R"({"r": {"room_available": true, "folder_name": "R",
            "desk_count": 400}})"));
        ResultDialogs dialogs(s.dialogs);
        auto ui = open_with(s, dialogs);
        std::atomic<bool> asked{false};
        ui->set_script_runner([&](const SiteContext& site, const ScriptOptions& o) -> RunOutcome {
            // The options arrive as const, so a copy gets the wrapped callback. The original
            // callback is captured by value and called first, which keeps the progress window fed.
            ScriptOptions slowed = o;
            slowed.on_progress = [&, inner = o.on_progress](const RunProgress& p) {
                inner(p);
                // From the fifth item on each report waits 2 ms. That slows the script's 401
                // planned folders, one for the section and 400 for desks, enough for the Stop
                // click to land before they are all made.
                if (p.done == 5)
                    asked = true;
                if (asked)
                    QThread::msleep(2);
            };
            return run_script_logic(site, slowed);
        });
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        QTRY_VERIFY(asked.load());
        click(ui->findChild<RunProgressDialog*>()->findChild<QPushButton*>("stop_button"));
        // The real script works on the disk, so it gets up to 30 seconds instead of the default
        // wait.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(dialogs.results.back().text, QString("Script stopped."));
        int created = 0;
        for (const std::string& line : s.lines.lines)
            if (line.find("Created desk folder: ") != std::string::npos) {
                ++created;
                // Takes what follows the first ": ", so "Created desk folder: /x/R/Desk 1" gives
                // "/x/R/Desk 1". A colon later in the path does no harm.
                const auto path = line.substr(line.find(": ") + 2);
                QVERIFY2(std::filesystem::is_directory(path), path.c_str());
            }
        // The lower bound shows that the script had really begun, the upper one that it did not
        // run to its end.
        QVERIFY(created > 0 && created < 400);
        // A stopped run must leave no manifest, which would describe a site that is only partly
        // made.
        QVERIFY(!std::filesystem::exists(s.base / "room_manifest.csv"));
    }

    void result_countsFailedItemsAndListsTheirLines() {
        EditorSite s(offices());
        ResultDialogs dialogs(s.dialogs);
        auto ui = open_with(s, dialogs);
        // Four lines, two of them item errors, with ordinary lines in between. The runner returns
        // normally, so the errors are known only from the kinds of the lines.
        ui->set_script_runner([](const SiteContext&, const ScriptOptions& o) -> RunOutcome {
            o.out(LineKind::Information, "Created folder: /site/R");
            o.out(LineKind::ItemError, "  [Barcode] Error reading a.jpg: not a JPEG file");
            o.out(LineKind::Information, "Renamed: /site/R/b.jpg -> /site/R/R_1.jpg");
            o.out(LineKind::ItemError, "Error copying /site/R/c.jpg: Permission denied");
            return {};
        });
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        QTRY_COMPARE(finished.count(), 1);
        // Single failed items do not make the run fail: the signal says true, and the summary
        // carries a warning instead.
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        const RunSummary& r = dialogs.results.back();
        QCOMPARE(r.title, QString("Finished with errors"));
        QCOMPARE(r.text, QString("Script finished, but 2 items failed."));
        QVERIFY(r.warning && !r.failed);
        QCOMPARE(r.informative, QString("The details list them under \"Failed items\"."));
        // The failed items are listed without their indent, while the console part repeats the
        // lines as they came. The same barcode line therefore appears twice, the second time with
        // its two leading spaces.
        QCOMPARE(r.details, QString("Failed items:\n"
                                    "[Barcode] Error reading a.jpg: not a JPEG file\n"
                                    "Error copying /site/R/c.jpg: Permission denied\n"
                                    "\n"
                                    "Console lines of the run:\n"
                                    "Created folder: /site/R\n"
                                    "  [Barcode] Error reading a.jpg: not a JPEG file\n"
                                    "Renamed: /site/R/b.jpg -> /site/R/R_1.jpg\n"
                                    "Error copying /site/R/c.jpg: Permission denied"));
        // The plain box is checked as well, to show that the summary went on to the scripted
        // dialogs.
        QCOMPARE(s.dialogs.shown.back().text, QString("Script finished, but 2 items failed."));
    }

    // A run that ended with the site check: its summary line under the
    // failed items, its findings after the error lines, the report and the
    // site folder to open.
    void result_siteCheckSummaryFindingsAndPlacesToOpen() {
        EditorSite s(offices());
        ResultDialogs dialogs(s.dialogs);
        auto ui = open_with(s, dialogs);
        const std::filesystem::path report = s.base / "site_report.html";
        // The runner below only names the report, so the file is put on disk here. Its existence
        // decides whether the box offers it.
        std::ofstream(report) << "<html></html>";
        Finding finding;
        finding.kind = FindingKind::DeskWithoutPhoto;
        finding.room = "Open Office";
        finding.folder = "Open Office/ABC.01.E.41A";
        finding.folder_kind = kDeskKind;
        ui->set_script_runner([&](const SiteContext& site, const ScriptOptions& o) -> RunOutcome {
            o.out(LineKind::ItemError, "Error copying /site/R/c.jpg: Permission denied");
            RunOutcome outcome;
            // These fields stand for a run that reached its site check. The line is passed through
            // as text, while the number of open items is taken from the findings.
            outcome.ran = true;
            outcome.check.checked = true;
            outcome.check.line = "Site check: 1 of 2 desks documented, 1 codes, 1 findings. "
                                 "Report: " +
                                 (site.base_dir / "site_report.html").string();
            outcome.check.result.findings = {finding};
            outcome.check.report = site.base_dir / "site_report.html";
            return outcome;
        });
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        QTRY_COMPARE(finished.count(), 1);
        const RunSummary& r = dialogs.results.back();
        QCOMPARE(r.title, QString("Finished with errors"));
        QCOMPARE(r.text, QString("Script finished, but 1 item failed."));
        // The order is fixed: first the pointer to the failed items, then the check's own line,
        // then the verdict. With one failed item and one finding, both sentences use the singular.
        QCOMPARE(
            r.informative,
            "The details list it under \"Failed items\".\nSite check: 1 of 2 desks documented, "
            "1 codes, 1 findings. Report: " +
                QString::fromStdString(report.string()) +
                "\nThe site is not complete: 1 open item.");
        // Failed items come first, then findings, then the console lines, with an empty line
        // between the parts.
        QCOMPARE(r.details, "Failed items:\nError copying /site/R/c.jpg: Permission denied\n\n"
                            "Findings of the site check:\n" +
                                QString::fromStdString(finding_text(finding)) +
                                "\n\nConsole lines of the run:\n"
                                "Error copying /site/R/c.jpg: Permission denied");
        QCOMPARE(r.report_path, QString::fromStdString(report.string()));
        QCOMPARE(r.folder_path, QString::fromStdString(s.base.string()));

        // A report that could not be written has no button to open it.
        std::filesystem::remove(report);
        // The same runner gives the same outcome again, report path included. Only the file is
        // gone, so the summary has to look at the disk and not just at the path. The folder is
        // still offered.
        click(footer_button(*ui, "run_script_button"));
        QTRY_COMPARE(finished.count(), 2);
        QVERIFY(dialogs.results.back().report_path.isEmpty());
        QCOMPARE(dialogs.results.back().folder_path, QString::fromStdString(s.base.string()));
    }

    // The real site script hands its check to the result box.
    void result_realScriptDeliversItsSiteCheck() {
        // No script runner is set, so the window uses its own. Without locators the desks are
        // named by number, as in "R/Desk 1", and with no photos on the site both desks stay open.
        EditorSite s(Json::parse(R"({"r": {"room_available": true, "folder_name": "R",
            "desk_count": 2}})"));
        ResultDialogs dialogs(s.dialogs);
        auto ui = open_with(s, dialogs);
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        const RunSummary& r = dialogs.results.back();
        QCOMPARE(r.text, QString("Script finished successfully!"));
        QVERIFY2(r.informative.startsWith("Site check: 0 of 2 desks documented"),
                 qPrintable(r.informative));
        // The two desks without a photo are the two open items. The run itself succeeded, so the
        // headline stays a success.
        QVERIFY2(r.informative.endsWith("\nThe site is not complete: 2 open items."),
                 qPrintable(r.informative));
        QVERIFY2(r.details.contains("R/Desk 1"), qPrintable(r.details));
        QCOMPARE(r.report_path, QString::fromStdString((s.base / "site_report.html").string()));
        QVERIFY(std::filesystem::is_regular_file(s.base / "site_report.html"));
        QCOMPARE(r.folder_path, QString::fromStdString(s.base.string()));
    }

    // A clean run says nothing under its headline; its console lines are
    // there on demand.
    void result_cleanRunHasNoInformativeTextAndItsLinesInTheDetails() {
        // Calls run_summary() directly, without a window. No site check is marked as done and no
        // kinds are given, so there is nothing to put under the headline.
        RunReport report;
        report.ok = true;
        report.lines = {"Created folder: /x", "Scanning 'All Photos' for existing content..."};
        const RunSummary r = run_summary(report);
        QCOMPARE(r.text, QString("Script finished successfully!"));
        QVERIFY(r.informative.isEmpty());
        QCOMPARE(r.details, QString("Console lines of the run:\nCreated folder: /x\n"
                                    "Scanning 'All Photos' for existing content..."));
        QVERIFY(!r.failed);
    }

    // Failed items are counted by the kinds of the lines, never read out of
    // their text; such a run ends in a warning, never a success.
    void result_runWithFailedItemsIsShownAsAWarningCountedByKind() {
        // The kinds run parallel to the lines, so entry i of one describes entry i of the other,
        // and both lists must keep the same order.
        RunReport report;
        report.ok = true;
        report.lines = {"Error renaming /x/a.jpg: Read-only file system: '/x/a.jpg'",
                        "Left /x/b.jpg: changed during the run; run again",
                        "Error in a folder name is no error line", "Site check: ..."};
        // The third line contains the word "Error" but is plain information, and must not count.
        // The first two make the 2 failed items.
        report.kinds = {LineKind::ItemError, LineKind::Deferred, LineKind::Information,
                        LineKind::Summary};
        report.error_lines = {report.lines[0], report.lines[1]};
        const RunSummary r = run_summary(report);
        QVERIFY(r.warning && !r.failed);
        QCOMPARE(r.title, QString("Finished with errors"));
        QCOMPARE(r.text, QString("Script finished, but 2 items failed."));
        // The deferred photo is among the 2 failed items and also gets a sentence of its own,
        // which tells the user that running again will help.
        QVERIFY2(r.informative.startsWith("The details list them under \"Failed items\".\n"
                                          "1 photo changed during the run; run again."),
                 qPrintable(r.informative));
    }

    // Under the headline the box says whether the site is done; a run that
    // made nothing for a room ends in a warning, never a success.
    void result_saysWhetherTheSiteIsComplete_data() {
        // The kinds travel as plain integers, a type Qt's test table can store without further
        // registration. The test casts them back.
        QTest::addColumn<QList<int>>("kinds"); // FindingKind of each finding
        QTest::addColumn<bool>("failed_item");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("verdict");
        const auto k = [](FindingKind kind) { return static_cast<int>(kind); };
        const QString success = "Script finished successfully!";
        QTest::addRow("no finding: complete")
            << QList<int>{} << false << false << success << "The site is complete.";
        QTest::addRow("one desk without photo")
            << QList<int>{k(FindingKind::DeskWithoutPhoto)} << false << false << success
            << "The site is not complete: 1 open item.";
        // Three different kinds are simply added up, and none of them changes the headline or
        // raises the warning.
        QTest::addRow("three findings")
            << QList<int>{k(FindingKind::DuplicateCode), k(FindingKind::DeskWithoutCode),
                          k(FindingKind::EquipmentWithoutPhoto)}
            << false << false << success << "The site is not complete: 3 open items.";
        // One unread setting is enough to change the headline and raise the warning, although
        // nothing failed. Both findings still count as open items.
        QTest::addRow("a setting that did not read")
            << QList<int>{k(FindingKind::UnreadSetting), k(FindingKind::DeskWithoutPhoto)} << false
            << true
            << "Script finished, but a setting did not read: nothing was made where it applies."
            << "The site is not complete: 2 open items.";
        // The missing room is itself a finding, so the verdict counts 1 open item even though
        // there are no desks to check.
        QTest::addRow("no room switched on")
            << QList<int>{k(FindingKind::NoRoomSwitchedOn)} << false << true
            << "Script finished, but no room is switched on: nothing was made."
            << "The site is not complete: 1 open item.";
        // An unread setting alone would change the headline, but failed items take precedence. The
        // verdict counts the 2 findings, not the error line.
        QTest::addRow("failed items keep their headline")
            << QList<int>{k(FindingKind::FailedItem), k(FindingKind::UnreadSetting)} << true << true
            << "Script finished, but 1 item failed."
            << "The site is not complete: 2 open items.";
    }
    void result_saysWhetherTheSiteIsComplete() {
        QFETCH(QList<int>, kinds);
        QFETCH(bool, failed_item);
        QFETCH(bool, warning);
        QFETCH(QString, text);
        QFETCH(QString, verdict);
        RunReport report;
        report.ok = true;
        if (failed_item) {
            report.lines = {"Error renaming /x/a.jpg: Read-only file system"};
            report.kinds = {LineKind::ItemError};
            report.error_lines = report.lines;
        }
        report.check.checked = true;
        // This line says 1 finding in each row, whatever the row holds, so a verdict read out of
        // the text instead of the findings would be wrong in most rows.
        report.check.line = "Site check: 0 of 1 desks documented, 0 codes, 1 findings.";
        for (const int kind : kinds) {
            Finding finding;
            finding.kind = static_cast<FindingKind>(kind);
            report.check.result.findings.push_back(finding);
        }
        const RunSummary r = run_summary(report);
        QCOMPARE(r.text, text);
        QCOMPARE(r.warning, warning);
        QVERIFY(!r.failed);
        // The title depends on the warning alone, whichever reason raised it.
        QCOMPARE(r.title, warning ? QString("Finished with errors") : QString("Success"));
        const QStringList lines = r.informative.split('\n');
        // The verdict is last and the check's line just above it. Counting from the end keeps this
        // right for the row with a failed item, which has a further line on top.
        QCOMPARE(lines.last(), verdict);
        QCOMPARE(lines.at(lines.size() - 2), QString::fromStdString(report.check.line));
    }

    // --- Many new folders -------------------------------------------------

    // The question counts the folders of the run's folder plan that do not
    // exist yet; no question up to 1,000 of them.
    void manyNewFolders_countOnlyPlannedFoldersThatDoNotExist_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("question"); // empty: the run starts without one
        // One section folder and 1000 desk folders make 1001, just one above the limit. The rows
        // below use it to test both sides of that edge.
        const QString thousand = R"({"r": {"room_available": true, "folder_name": "R",
            "desk_count": 1000}})";
        // Desks 41 to 4400 are 4360 numbers with 8 folders each, which gives 34880; the section's
        // own folder makes 34881.
        QTest::addRow("typed 01.E.4400 for 01.E.44: asks, naming the section")
            << R"({"open_office": {"room_available": true, "folder_name": "Open Office",
                   "desks_start_locator": "ABC.01.E.41", "desks_end_locator": "ABC.01.E.4400",
                   "variable_pod_sizes": false, "max_pod_desk_size": 8}})"
            << QStringList()
            << "This run would create 34881 new folders, 34881 of them for the section "
               "'Open Office'. Create them?";
        QTest::addRow("section folder and 1000 desks: asks")
            << thousand << QStringList()
            << "This run would create 1001 new folders, 1001 of them for the section "
               "'R'. Create them?";
        // Making "R/Desk 7" also makes "R", so two of the 1001 folders exist and 999 are left.
        QTest::addRow("a desk folder exists: 999, no question")
            << thousand << QStringList{"R/Desk 7"} << QString();
        // Only the section's folder exists, which leaves exactly 1000. That is still allowed
        // without a question.
        QTest::addRow("section folder exists: 1000, no question")
            << thousand << QStringList{"R"} << QString();
        // A plans 401 folders, of which "A" and "A/Desk 1" exist, leaving 399. B plans 1 section
        // folder, 700 desks, 2 phones and 1 rack, so 704. Together that is 1103, and B is named as
        // the larger share.
        QTest::addRow("two sections add up, the larger one named")
            << R"({"a": {"room_available": true, "folder_name": "A", "desk_count": 400},
                   "b": {"room_available": true, "folder_name": "B", "desk_count": 700,
                         "number_of_phones": 2, "av_rack": true}})"
            << QStringList{"A/Desk 1"}
            << "This run would create 1103 new folders, 704 of them for the section 'B'. "
               "Create them?";
        // The section that is off would bring the count far above 1000; without it 11 folders
        // remain.
        QTest::addRow("unavailable section not counted")
            << R"({"r": {"room_available": true, "folder_name": "R", "desk_count": 10},
                   "off": {"room_available": false, "folder_name": "Off", "desk_count": 5000}})"
            << QStringList() << QString();
        // The run refuses a section past the folder limit before making any
        // of its folders, so it creates none of them.
        QTest::addRow("section refused for too many folders not counted")
            << R"({"r": {"room_available": true, "folder_name": "R", "desk_count": 200000}})"
            << QStringList() << QString();
        // The path leads out of the site folder, so its 5000 desks must not lead to a question.
        QTest::addRow("section folder outside the site not counted")
            << R"({"r": {"room_available": true, "folder_name": "../R", "desk_count": 5000}})"
            << QStringList() << QString();
    }
    void manyNewFolders_countOnlyPlannedFoldersThatDoNotExist() {
        QFETCH(QString, config);
        QFETCH(QStringList, existing);
        QFETCH(QString, question);
        EditorSite s(Json::parse(config.toStdString()));
        for (const QString& folder : existing)
            std::filesystem::create_directories(s.base / folder.toStdString());
        auto ui = s.open();
        std::atomic<int> runs{0};
        ui->set_script_runner([&](const SiteContext&, const ScriptOptions&) -> RunOutcome {
            ++runs;
            return {};
        });
        // The prepared answer is no. A row that asks must therefore end without a run, while a row
        // without a question never uses the answer.
        s.dialogs.answers = {false};
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        s.settle();
        if (question.isEmpty()) {
            QTRY_COMPARE(finished.count(), 1);
            QCOMPARE(runs.load(), 1);
            // Looks through all the boxes, since the result box comes last and would hide an
            // earlier question.
            for (const ShownBox& box : s.dialogs.shown)
                QVERIFY2(box.kind != "question", qPrintable(box.text));
        } else {
            // The question must be the last box on record: after a no, nothing further is shown
            // and no run is started.
            QCOMPARE(s.dialogs.shown.back().kind, QString("question"));
            QCOMPARE(s.dialogs.shown.back().title, QString("Create Folders"));
            QCOMPARE(s.dialogs.shown.back().text, question);
            QVERIFY(!ui->script_running());
            QCOMPARE(runs.load(), 0);
        }
    }

    // The real script's folder phase counts every folder of its plan, new
    // or not, before its first folder.
    void run_folderTotalIsThePlansFolders() {
        // The plan has 1 section folder, 3 desks and 2 phones, so 6 folders. "R" and "R/Desk 2"
        // are made beforehand, so a total of new folders alone would be 4.
        EditorSite s(Json::parse(R"({"r": {"room_available": true, "folder_name": "R",
            "desk_count": 3, "number_of_phones": 2}})"));
        std::filesystem::create_directories(s.base / "R" / "Desk 2");
        auto ui = s.open();
        std::atomic<bool> release{false};
        ui->set_script_runner([&](const SiteContext& site, const ScriptOptions& o) -> RunOutcome {
            ScriptOptions held = o;
            held.on_progress = [&, inner = o.on_progress](const RunProgress& p) {
                inner(p);
                // Holds the script's thread inside the report of its first folder, after the
                // window was told. The count text thus stays on show until the test has read it,
                // however fast the disk is.
                while (p.phase == ScriptPhase::Folders && p.done == 1 && !release.load())
                    QThread::msleep(5);
            };
            return run_script_logic(site, held);
        });
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        RunProgressDialog* progress = ui->findChild<RunProgressDialog*>();
        QTRY_VERIFY(progress->count_text().endsWith("of 6 folders created"));
        // Must come before the wait for the end, because the script cannot finish while it is
        // held.
        release = true;
        QTRY_COMPARE(finished.count(), 1);
    }
};

namespace {
// The initializer runs before main(), so the test is registered just by linking this file; the
// constant serves to trigger the call.
const int registered = plotwell::testing::add_qt_test(
    "EditorUseTest", &plotwell::testing::make_qt_test<EditorUseTest>);
} // namespace
#include "editor_use_test.moc"
