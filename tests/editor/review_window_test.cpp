// The review view driven as a technician drives it: codes typed or scanned
// with Enter, Ctrl+Down to the next folder needing attention, no-label marks,
// struck and restored codes, all saved to site_review.json at once; a review
// file that cannot be read; the check-only run off the user-interface thread.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "base/failure.h"
#include "editor/review_code_panel.h"
#include "editor/review_photo_dialog.h"
#include "editor/review_photo_strip.h"
#include "editor/review_window.h"
#include "editor_fixture.h"
#include "support/file_bytes.h"
#include "support/qt_test_registry.h"

using namespace plotwell;
using namespace plotwell::test;

namespace {

// Makes a folder as the check would report it. With codes it gets one photo, "Desk 1 - 1.jpg" for
// "Desk 1", that carries them all. Without codes it has neither photo nor code, which is how the
// tests get a desk that needs attention.
CheckFolder folder_of(const std::string& name, std::vector<std::string> codes,
                      const std::string& kind = kDeskKind) {
    CheckFolder folder;
    folder.room = "Open Office";
    folder.room_folder = "Open Office";
    folder.folder = "Open Office/" + name;
    folder.kind = kind;
    if (!codes.empty()) {
        folder.photos.push_back(CheckPhoto{name + " - 1.jpg", "", "", codes});
        for (const std::string& code : codes)
            folder.codes.push_back(CheckCode{code, "CODE128", name + " - 1.jpg"});
    }
    return folder;
}

// Desks 1 and 3 and the printer read a code; desks 2 and 4 read none.
SiteCheckSummary site_check() {
    SiteCheckSummary check;
    check.checked = true;
    // This is fixed text that nothing here computes. Whoever changes the folders or findings below
    // has to change it too, along with the tests that compare it.
    check.line = "Site check: 2 of 4 desks documented, 3 codes, 2 findings.";
    check.folders = {folder_of("Desk 1", {"SN-1"}), folder_of("Desk 2", {}),
                     folder_of("Desk 3", {"SN-3"}), folder_of("Desk 4", {}),
                     folder_of("Printer", {"PR-1"}, "printer")};
    // The findings name folders by the same path that folder_of builds. They are why these desks
    // show "1 finding" in the state column, even after a code was typed, since later runs give the
    // same findings again.
    for (const char* desk : {"Open Office/Desk 2", "Open Office/Desk 4"}) {
        Finding finding;
        finding.kind = FindingKind::DeskWithoutPhoto;
        finding.room = "Open Office";
        finding.folder = desk;
        finding.folder_kind = kDeskKind;
        check.result.findings.push_back(finding);
    }
    return check;
}

// The check-only run of the tests: gives site_check(), counts its runs and,
// while `held`, waits until the test lets it end.
struct FakeCheck {
    // The mutex guards `held`, which the test's thread sets and the run's thread waits on. The
    // counter and the failure flag are atomic because both threads use them without the lock.
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    std::atomic<int> runs{0};
    std::atomic<bool> fail{false};
    // What each run gives; set before the view opens.
    SiteCheckSummary summary = site_check();

    // The runner keeps a pointer to this object, so a FakeCheck has to outlive any run started
    // with it. It copies the summary on each run, so what a test adds before opening is seen by
    // the first run.
    ReviewCheckRun::Runner runner() {
        return [this](const SiteContext&, const ScriptOptions& options) {
            {
                std::unique_lock lock(m);
                // Returns at once unless the test holds the check. The inner block gives the lock
                // back before the rest of the run.
                cv.wait(lock, [this] { return !held; });
            }
            // Counted after the wait and before a failure: a held run is not in the count yet, a
            // failed one is.
            ++runs;
            if (fail) {
                // A failing run reports its line through the output callback and then throws, so
                // no outcome is returned.
                options.out(LineKind::RunError, kRunInProgress);
                throw ScriptFailure(kRunInProgress);
            }
            RunOutcome outcome;
            outcome.ran = true;
            outcome.check = summary;
            return outcome;
        };
    }
    // Holds runs that have yet to reach the wait; one already past it goes on to its end.
    void hold() {
        std::lock_guard lock(m);
        held = true;
    }
    void release() {
        std::lock_guard lock(m);
        // The flag changes under the lock, so a run cannot test it, miss the notification and then
        // sleep on.
        held = false;
        cv.notify_all();
    }
};

Json no_rooms() {
    // The review tests take their folders from FakeCheck, so the config needs no room.
    return Json::object();
}

// Members are destroyed in reverse order: the window goes first, then the check its runner points
// to, then the site whose folder both work on. Keep this order when adding members.
struct ReviewSite {
    EditorSite site{no_rooms()};
    FakeCheck check;
    std::unique_ptr<ReviewWindow> window;

    std::filesystem::path review_file() const { return site.base / kSiteReviewFile; }

    // Opens the view and lets its first check-only run fill it.
    ReviewWindow& open() {
        window = std::make_unique<ReviewWindow>(site.site, nullptr, check.runner());
        // The unique_ptr owns the window. If closing deleted it as well, it would be destroyed
        // twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        // Without an active window QApplication::focusWidget() gives nothing, and the tests that
        // type into the focused widget would have no target.
        QApplication::setActiveWindow(window.get());
        // The spy is made before the check starts, so the signal cannot come before anyone
        // listens. The wait also runs the event loop. A timeout merely warns, and the test goes on
        // to fail at its own comparisons.
        QSignalSpy done(window.get(), &ReviewWindow::checkFinished);
        window->check_again();
        if (!done.wait(5000))
            qWarning("the check-only run did not end");
        return *window;
    }

    // The accessors look widgets up by object name and work after open(), when the window exists.
    QLineEdit* code_field() const { return window->findChild<QLineEdit*>("code_field"); }
    QTreeWidget* codes() const { return window->findChild<QTreeWidget*>("review_codes"); }
    QTreeWidget* folders() const { return window->findChild<QTreeWidget*>("review_folders"); }
    // Finds a ColorButton unless another type is named, as buttons are what the tests ask for
    // most.
    template <class T = ColorButton> T* child(const char* name) const {
        return window->findChild<T*>(name);
    }

    // The rows of the code list as "text (source)".
    QStringList code_rows() const {
        QStringList rows;
        for (int i = 0; i < codes()->topLevelItemCount(); ++i)
            rows << codes()->topLevelItem(i)->text(0) + " (" + codes()->topLevelItem(i)->text(1) +
                        ")";
        return rows;
    }
    QStringList listed_folders() const {
        QStringList names;
        // The tooltip has the whole path, "Open Office/Desk 1", while the text of the column is
        // just "Desk 1".
        for (int i = 0; i < folders()->topLevelItemCount(); ++i)
            names << folders()->topLevelItem(i)->toolTip(0);
        return names;
    }
    // Selects the row directly, without the mouse, so unlike click_code() it sends no click to the
    // list. A text that is not listed leaves the selection as it was.
    void select_code(const QString& text) const {
        for (int i = 0; i < codes()->topLevelItemCount(); ++i)
            if (codes()->topLevelItem(i)->text(0) == text)
                codes()->setCurrentItem(codes()->topLevelItem(i));
    }
    // Reads the file anew each time, so a test sees what was saved and not what the window
    // remembers. A folder without an entry gives an empty review, the same as an entry with
    // nothing in it.
    FolderReview saved(const std::string& folder) const {
        SiteReviewRead read = read_site_review(site.base);
        const FolderReview* entry = read.review.find(folder);
        return entry ? *entry : FolderReview{};
    }
    // Types into the code field whatever has the focus. Tests about the focus use scan_blind()
    // instead.
    void scan(const QString& code) const {
        QTest::keyClicks(code_field(), code);
        QTest::keyClick(code_field(), Qt::Key_Return);
    }
    // A USB scanner: fast keys and Enter into whatever holds the focus.
    void scan_blind(const QString& code) const {
        // The widget is looked up once, so Enter goes to the same widget as the letters even if
        // the focus moves while they are typed. Used on a list, this needs the list to pass on
        // Enter too.
        QWidget* target = QApplication::focusWidget();
        // A failed QVERIFY2 returns from this helper alone. The test is marked as failed, but its
        // next lines still run.
        QVERIFY2(target, "no widget has the focus");
        QTest::keyClicks(target, code);
        QTest::keyClick(target, Qt::Key_Return);
    }
    void keys(QKeyCombination combination) const {
        QWidget* target = QApplication::focusWidget();
        QVERIFY2(target, "no widget has the focus");
        // The combination is split into key and modifiers, as keyClick takes them apart. A plain
        // key such as F6 has no modifiers.
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }
    void click_folder(const QString& name) const {
        for (int i = 0; i < folders()->topLevelItemCount(); ++i)
            if (folders()->topLevelItem(i)->toolTip(0) == name)
                QTest::mouseClick(folders()->viewport(), Qt::LeftButton, {},
                                  folders()->visualItemRect(folders()->topLevelItem(i)).center());
    }
    void click_code(const QString& text) const {
        for (int i = 0; i < codes()->topLevelItemCount(); ++i)
            if (codes()->topLevelItem(i)->text(0) == text)
                QTest::mouseClick(codes()->viewport(), Qt::LeftButton, {},
                                  codes()->visualItemRect(codes()->topLevelItem(i)).center());
    }
    // A photo in Desk 1's folder, as the check lists it.
    void put_desk_photo() const {
        const std::filesystem::path desk = site.base / "Open Office" / "Desk 1";
        std::filesystem::create_directories(desk);
        QImage photo(640, 480, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QVERIFY(photo.save(QString::fromStdString((desk / "Desk 1 - 1.jpg").string()), "JPEG"));
    }
    ReviewPhotoDialog* open_photo() const {
        auto* strip = child<ReviewPhotoStrip>("review_photos");
        // A folder without photos gives null, which callers have to test for.
        if (strip->count() == 0)
            return nullptr;
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {},
                          strip->visualItemRect(strip->item(0)).center());
        // The dialog is a child of the window and is found by name once the click has opened it.
        return window->findChild<ReviewPhotoDialog*>("review_photo_dialog");
    }
    // Lets the check-only runs asked for end.
    void settle_runs() const { QTRY_VERIFY_WITH_TIMEOUT(!window->check_run().running(), 5000); }
};

// Lets a test write an expected list as plain literals.
QStringList qsl(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts)
        out << t;
    return out;
}

} // namespace

// Each test builds its own site, so none depends on what another has saved. Most follow one
// pattern: open the view with the fake check, act through keys or clicks, then compare the widgets
// with the review file read back from disk.
class ReviewWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot once, before the first test, and so before any EditorSite is made.
    void initTestCase() { EditorSite::use_own_cache_home(); }

    void checkFillsTheListWithDesksAndEquipment() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        QCOMPARE(s.listed_folders(),
                 qsl({"Open Office/Desk 1", "Open Office/Desk 2", "Open Office/Desk 3",
                      "Open Office/Desk 4", "Open Office/Printer"}));
        // The first folder is in hand after the first check, without the test choosing it.
        QCOMPARE(w.current_folder().value_or(""), std::string("Open Office/Desk 1"));
        // The tally counts all five folders, the printer included, while the check's own line
        // counts the four desks. Hence 3 of 5 here and 2 of 4 below.
        QCOMPARE(s.child<QLabel>("review_tally")->text(),
                 QString("3 of 5 folders documented, 2 need attention."));
        QCOMPARE(w.status_text(), QString("Site check: 2 of 4 desks documented, 3 codes, 2 "
                                          "findings."));
        QCOMPARE(s.code_rows(), qsl({"SN-1 (read)"}));
    }

    void enterTwiceAddsTwoCodesKeepsTheFocusAndSavesBoth() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        QVERIFY(w.select_folder("Open Office/Desk 2"));
        s.code_field()->setFocus();
        // Focus can arrive a little after setFocus(), so this waits for it instead of comparing
        // once.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.code_field()));

        s.scan("SN-20419-K");
        // The second code follows with no click between, as from a scanner. It would be lost if
        // the first Enter moved the focus.
        s.scan("SN-20420-K");

        QCOMPARE(s.code_field()->text(), QString());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.code_field()));
        QCOMPARE(s.code_rows(), qsl({"SN-20419-K (typed)", "SN-20420-K (typed)"}));
        QCOMPARE(s.saved("Open Office/Desk 2").typed,
                 (std::vector<std::string>{"SN-20419-K", "SN-20420-K"}));
        // The desk is documented now: the list says so before any check.
        QCOMPARE(s.folders()->topLevelItem(1)->text(2), QString("Done: 2 typed, 1 finding"));
        s.settle_runs();
        // The first run and at least one for the edits. The number is left open because the second
        // scan may come before or after the end of the run that the first one started.
        QVERIFY(s.check.runs >= 2);
    }

    void aRepeatedScanOrAReadCodeIsRefusedAndTheFieldCleared() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        QVERIFY(w.select_folder("Open Office/Desk 1"));
        s.scan("SN-7");
        // Taken after SN-7 was saved. The two refused scans that follow must leave the file the
        // same byte for byte, so a refusal may not save at all.
        const std::string before = read_bytes(s.review_file());
        s.scan("SN-7");
        QCOMPARE(w.status_text(), QString("'SN-7' is typed for this folder already."));
        QCOMPARE(s.code_field()->text(), QString());
        // SN-1 was read from Desk 1's photo by the fake check, so it is refused with a different
        // message from that for a typed code.
        s.scan("SN-1");
        QCOMPARE(w.status_text(), QString("'SN-1' is read from a photo of this folder already."));
        QCOMPARE(read_bytes(s.review_file()), before);
        s.settle_runs();
    }

    void ctrlDownSkipsDocumentedFoldersAndWraps() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        s.code_field()->setFocus();
        const auto next = [&] {
            QTest::keyClick(s.code_field(), Qt::Key_Down, Qt::ControlModifier);
            return QString::fromStdString(w.current_folder().value_or(""));
        };
        QCOMPARE(next(), QString("Open Office/Desk 2"));
        QCOMPARE(next(), QString("Open Office/Desk 4"));
        // Desks 1 and 3 and the printer are documented, so from Desk 4 the search passes the end
        // of the list and comes back to Desk 2.
        QCOMPARE(next(), QString("Open Office/Desk 2"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.code_field()));

        // Documenting the desk in hand takes it out of the round.
        s.scan("SN-2");
        QCOMPARE(next(), QString("Open Office/Desk 4"));
        // Desk 4 is now the one folder left that needs attention, so the search comes round to
        // where it started.
        QCOMPARE(next(), QString("Open Office/Desk 4"));
        s.settle_runs();
    }

    void attentionFilterListsOnlyFoldersNeedingAttentionAndTheOneInHand() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        s.child<QCheckBox>("attention_filter")->setChecked(true);
        // Desk 1 is documented and is listed just because it is in hand. Once the view moves on to
        // Desk 2, it drops out.
        QCOMPARE(s.listed_folders(),
                 qsl({"Open Office/Desk 1", "Open Office/Desk 2", "Open Office/Desk 4"}));
        QVERIFY(w.go_to_next_needing_attention());
        QCOMPARE(s.listed_folders(), qsl({"Open Office/Desk 2", "Open Office/Desk 4"}));
        s.scan("SN-2");
        // The folder in hand stays listed while it is worked on.
        QCOMPARE(s.listed_folders(), qsl({"Open Office/Desk 2", "Open Office/Desk 4"}));
        QVERIFY(w.go_to_next_needing_attention());
        // Desk 2 was kept while in hand; leaving it applies the filter, and Desk 4 remains.
        QCOMPARE(s.listed_folders(), qsl({"Open Office/Desk 4"}));
        s.settle_runs();
    }

    void noLabelWithReasonIsSavedAndCleared() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        QVERIFY(w.select_folder("Open Office/Desk 4"));
        QTest::keyClicks(s.child<QLineEdit>("no_label_reason"), "desk removed");
        click(s.child("no_label_button"));
        QCOMPARE(s.saved("Open Office/Desk 4").no_label,
                 std::optional<std::string>("desk removed"));
        QCOMPARE(s.child<QLabel>("no_label_text")->text(),
                 QString("Marked as having no label: desk removed"));
        // Row 3 is Desk 4. A mark counts as done although the check's finding is still there, so
        // the state names both.
        QCOMPARE(s.folders()->topLevelItem(3)->text(2),
                 QString("Done: No label: desk removed, 1 finding"));
        // Marked, the desk is out of the round.
        QVERIFY(w.go_to_next_needing_attention());
        QCOMPARE(w.current_folder().value_or(""), std::string("Open Office/Desk 2"));
        // With Desk 4 marked, Desk 2 alone needs attention. The second call still returns true and
        // stays there.
        QVERIFY(w.go_to_next_needing_attention());
        QCOMPARE(w.current_folder().value_or(""), std::string("Open Office/Desk 2"));

        QVERIFY(w.select_folder("Open Office/Desk 4"));
        click(s.child("clear_no_label_button"));
        QVERIFY(!s.saved("Open Office/Desk 4").no_label);

        // Ctrl+L goes to the reason; Enter there with none typed writes the
        // default reason and gives the focus back to the code field.
        s.code_field()->setFocus();
        QTest::keyClick(s.code_field(), Qt::Key_L, Qt::ControlModifier);
        // The shortcut alone may save nothing; it just moves the focus. The mark is written when
        // Enter is pressed in the reason field.
        QVERIFY(!s.saved("Open Office/Desk 4").no_label);
        QCOMPARE(QApplication::focusWidget(),
                 static_cast<QWidget*>(s.child<QLineEdit>("no_label_reason")));
        QTest::keyClick(s.child<QLineEdit>("no_label_reason"), Qt::Key_Return);
        QCOMPARE(s.saved("Open Office/Desk 4").no_label,
                 std::optional<std::string>("no asset label found on site"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.code_field()));
        s.settle_runs();
    }

    void strikeAndRestoreAReadCode() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        QVERIFY(w.select_folder("Open Office/Desk 1"));
        // Nothing is selected yet, so there is nothing to strike.
        QVERIFY(!s.child("strike_button")->isEnabled());
        s.select_code("SN-1");
        click(s.child("strike_button"));
        QCOMPARE(s.saved("Open Office/Desk 1").rejected, std::vector<std::string>{"SN-1"});
        // A struck code stays in the list, crossed out, since that is where it can be restored
        // from. In the review file it is stored as rejected.
        QCOMPARE(s.code_rows(), qsl({"SN-1 (struck)"}));
        QVERIFY(s.codes()->topLevelItem(0)->font(0).strikeOut());
        // SN-1 was the desk's one code, so without it the desk needs attention again. No finding
        // is named because the fake check has none for Desk 1.
        QCOMPARE(s.folders()->topLevelItem(0)->text(2), QString("To do: No code"));

        s.select_code("SN-1");
        QVERIFY(s.child("restore_button")->isEnabled());
        click(s.child("restore_button"));
        QCOMPARE(s.code_rows(), qsl({"SN-1 (read)"}));
        // Restoring leaves nothing behind: the entry is either gone or empty, and saved() gives
        // the same for both.
        QVERIFY(s.saved("Open Office/Desk 1").empty());
        s.settle_runs();
    }

    void unreadableReviewFileAllowsNoEditAndStaysAsItIs() {
        ReviewSite s;
        // The JSON breaks off inside its array. It is written before open(), so the view meets it
        // when it first reads the review.
        const std::string broken = "{\"version\": 1, \"folders\": [\n";
        write_bytes(s.review_file(), broken);
        ReviewWindow& w = s.open();
        QVERIFY(!w.edits_allowed());
        auto* problem = s.child<QLabel>("review_problem");
        QVERIFY(problem->isVisible());
        QVERIFY(problem->text().startsWith("site_review.json could not be read: "));
        QVERIFY(w.select_folder("Open Office/Desk 2"));
        // The scan and the shortcut are tried as a user might. The comparison of the bytes below
        // shows that neither of them wrote over the unreadable file.
        s.scan("SN-9");
        QTest::keyClick(s.code_field(), Qt::Key_L, Qt::ControlModifier);
        QVERIFY(s.code_field()->isReadOnly());
        QVERIFY(!s.child("no_label_button")->isEnabled());
        QVERIFY(!s.child("add_code_button")->isEnabled());
        QCOMPARE(read_bytes(s.review_file()), broken);
        // The run made on opening is the single one: an edit that is not allowed asks for no check
        // either.
        QCOMPARE(s.check.runs.load(), 1);
    }

    void anEditDuringACheckAsksForOneMoreRunAfterIt() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        QVERIFY(w.select_folder("Open Office/Desk 2"));
        // Held after open(), so the first run is done and the run that the next scan starts will
        // stay in progress.
        s.check.hold();
        s.scan("SN-A");
        QVERIFY(w.check_run().running());
        s.scan("SN-B");
        s.scan("SN-C");
        // Two more edits during one run leave a single request, not one for each. The last run
        // starts after both are saved, so it sees them.
        QVERIFY(w.check_run().again_pending());
        // Typing goes on while the check runs.
        QCOMPARE(s.code_rows(), qsl({"SN-A (typed)", "SN-B (typed)", "SN-C (typed)"}));
        s.check.release();
        s.settle_runs();
        QCOMPARE(s.check.runs.load(), 3); // the first, the edit's, one more after it
    }

    void aFailedCheckIsShownInTheStatusLine() {
        ReviewSite s;
        // Set before open(), so that the very first check fails.
        s.check.fail = true;
        ReviewWindow& w = s.open();
        QCOMPARE(w.status_text(), QString("The check did not run: %1").arg(kRunInProgress));
        QVERIFY(s.child<QLabel>("review_status")->styleSheet().contains("color"));
    }

    void photosShowAsThumbnailsAndOpenLarge() {
        ReviewSite s;
        // The file has the name that the fake check gives Desk 1's photo. It is a real JPEG, since
        // both the thumbnail and the large view have to decode it.
        const std::filesystem::path desk = s.site.base / "Open Office" / "Desk 1";
        std::filesystem::create_directories(desk);
        QImage photo(640, 480, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QVERIFY(photo.save(QString::fromStdString((desk / "Desk 1 - 1.jpg").string()), "JPEG"));
        ReviewWindow& w = s.open();
        QVERIFY(w.select_folder("Open Office/Desk 1"));
        auto* strip = s.child<ReviewPhotoStrip>("review_photos");
        QCOMPARE(strip->count(), 1);
        // The caption, the file name with the codes below it, is there at once. The picture
        // follows later, so the next line waits for it.
        QCOMPARE(strip->item(0)->text(), QString("Desk 1 - 1.jpg\nSN-1"));
        QTRY_COMPARE(strip->thumbnails_shown(), 1);
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {},
                          strip->visualItemRect(strip->item(0)).center());
        auto* dialog = s.child<ReviewPhotoDialog>("review_photo_dialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->has_image());
        QCOMPARE(dialog->findChild<QLabel*>("review_photo_codes")->text(), QString("Read: SN-1"));
    }

    // Whatever was done last, the next scan is a typed code of the folder in
    // hand: never a reason, never lost.
    void aScanAfterEachActionIsATypedCodeOfTheFolderInHand_data() {
        QTest::addColumn<int>("action");
        // The position of a name is the action number, and the switch in the test goes by that
        // number. A new action needs a name and a case at the same place. Actions 0 to 13 have to
        // hand the focus back, while 14 to 17 leave it on another widget on purpose.
        const char* names[] = {"Ctrl+Down",
                               "Ctrl+Up",
                               "a click in the folder list",
                               "the large photo view closing",
                               "the large photo view open",
                               "Mark No Label with a reason",
                               "Ctrl+L, a reason and Enter",
                               "Clear No Label",
                               "Strike",
                               "Restore",
                               "Remove Typed",
                               "Check Again",
                               "Undo",
                               "Redo",
                               "focus on the folder list",
                               "focus on the photo strip",
                               "focus on the code list",
                               "focus on a button"};
        for (int i = 0; i < static_cast<int>(std::size(names)); ++i)
            QTest::newRow(names[i]) << i;
    }
    void aScanAfterEachActionIsATypedCodeOfTheFolderInHand() {
        QFETCH(int, action);
        ReviewSite s;
        // The photo is needed by the actions on the large view and gives the strip something to
        // show.
        s.put_desk_photo();
        ReviewWindow& w = s.open();
        QVERIFY(w.select_folder("Open Office/Desk 1"));
        s.code_field()->setFocus();
        QString reason; // the no-label reason the action gives, if any
        // Filled when the scan has to go into the open photo dialog instead of the focused widget.
        QString scan_into_dialog;
        switch (action) {
        case 0:
            s.keys(Qt::CTRL | Qt::Key_Down);
            break;
        case 1:
            s.keys(Qt::CTRL | Qt::Key_Up);
            break;
        case 2:
            s.click_folder("Open Office/Desk 3");
            break;
        case 3:
        case 4: {
            ReviewPhotoDialog* dialog = s.open_photo();
            QVERIFY(dialog);
            if (action == 3) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                QTRY_VERIFY(!dialog->isVisible());
            } else {
                // The dialog stays open here, so the scan below is typed into it and has to reach
                // the folder behind it.
                scan_into_dialog = "SN-SCAN";
            }
            break;
        }
        case 5:
            // Desk 4 has no code of its own, so it is a natural folder to mark. The mark must
            // survive the scan with its reason unchanged.
            QVERIFY(w.select_folder("Open Office/Desk 4"));
            QTest::keyClicks(s.child<QLineEdit>("no_label_reason"), "desk removed");
            click(s.child("no_label_button"));
            reason = "desk removed";
            break;
        case 6:
            QVERIFY(w.select_folder("Open Office/Desk 4"));
            s.keys(Qt::CTRL | Qt::Key_L);
            QTest::keyClicks(QApplication::focusWidget(), "label torn off");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            reason = "label torn off";
            break;
        case 7:
            QVERIFY(w.select_folder("Open Office/Desk 4"));
            // Marked without a typed reason and then cleared, so the expected reason stays empty.
            click(s.child("no_label_button"));
            click(s.child("clear_no_label_button"));
            break;
        case 8:
        case 9:
            s.click_code("SN-1");
            click(s.child("strike_button"));
            if (action == 9) {
                // The row is clicked again before restoring, so that the struck code is the one
                // selected.
                s.click_code("SN-1");
                click(s.child("restore_button"));
            }
            break;
        case 10:
            // SN-OLD is typed and removed again, so that the scan is the one typed code left to
            // compare.
            s.scan("SN-OLD");
            s.click_code("SN-OLD");
            click(s.child("remove_typed_button"));
            break;
        case 11:
            click(s.child("check_again_button"));
            s.settle_runs();
            break;
        case 12:
        case 13:
            s.scan("SN-OLD");
            s.keys(Qt::CTRL | Qt::Key_Z);
            // Redo brings SN-OLD back, and one more undo takes it away. Both actions thus end with
            // no typed code, as the comparison below expects.
            if (action == 13) {
                s.keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
                s.keys(Qt::CTRL | Qt::Key_Z);
            }
            break;
        case 14:
            s.folders()->setFocus();
            break;
        case 15:
            s.child<ReviewPhotoStrip>("review_photos")->setFocus();
            break;
        case 16:
            s.codes()->setFocus();
            break;
        case 17:
            s.child("check_again_button")->setFocus();
            break;
        }
        // Read after the action, since several of them change the folder. The scan has to land in
        // this one, whichever it is.
        const std::string folder = w.current_folder().value_or("");
        QVERIFY(!folder.empty());
        if (!scan_into_dialog.isEmpty()) {
            auto* dialog = s.child<ReviewPhotoDialog>("review_photo_dialog");
            QTest::keyClicks(dialog, scan_into_dialog);
            QTest::keyClick(dialog, Qt::Key_Return);
        } else {
            // The actions give the focus back to the code field; typing on
            // the list, the photos or a button is passed to it.
            if (action < 14)
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.code_field()));
            s.scan_blind("SN-SCAN");
        }
        QCOMPARE(w.current_folder().value_or(""), folder);
        const FolderReview saved = s.saved(folder);
        // The whole list is compared, so a code added twice, cut short or mixed with other text
        // fails as well.
        QCOMPARE(saved.typed, std::vector<std::string>{"SN-SCAN"});
        // A scan that strayed into the reason field would show up here: the reason must be the one
        // the action gave, or empty.
        QCOMPARE(QString::fromStdString(saved.no_label.value_or("")), reason);
        QCOMPARE(s.code_field()->text(), QString());
        s.settle_runs();
    }

    void theFolderListHasNoTypeAheadSearch() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        QVERIFY(w.select_folder("Open Office/Desk 2"));
        s.folders()->setFocus();
        // "O" would jump to the first folder; "P" to the printer.
        QTest::keyClicks(s.folders(), "Pr");
        QCOMPARE(w.current_folder().value_or(""), std::string("Open Office/Desk 2"));
        // The letters are not swallowed either: they arrive in the code field, where they wait for
        // Enter.
        QCOMPARE(s.code_field()->text(), QString("Pr"));
    }

    void undoAndRedoWalkBackAndForthOverTheChangesAndSaveEach() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        QVERIFY(w.select_folder("Open Office/Desk 2"));
        s.code_field()->setFocus();
        s.scan("SN-A");
        s.scan("SN-B");
        QVERIFY(w.go_to_next_needing_attention());
        QCOMPARE(w.current_folder().value_or(""), std::string("Open Office/Desk 4"));
        // The third change is at another folder, so undoing has to go back across folders: first
        // the mark at Desk 4, then SN-B and SN-A at Desk 2.
        click(s.child("no_label_button"));
        QVERIFY(s.saved("Open Office/Desk 4").no_label);

        s.keys(Qt::CTRL | Qt::Key_Z);
        QVERIFY(!s.saved("Open Office/Desk 4").no_label);
        s.keys(Qt::CTRL | Qt::Key_Z);
        // The folder of the change taken back is the one in hand.
        QCOMPARE(w.current_folder().value_or(""), std::string("Open Office/Desk 2"));
        QCOMPARE(s.saved("Open Office/Desk 2").typed, std::vector<std::string>{"SN-A"});
        QCOMPARE(s.code_rows(), qsl({"SN-A (typed)"}));
        s.keys(Qt::CTRL | Qt::Key_Z);
        QVERIFY(s.saved("Open Office/Desk 2").typed.empty());
        // All three changes are taken back, so a fourth undo returns false and says so.
        QVERIFY(!w.undo());
        QCOMPARE(w.status_text(), QString("Nothing to undo."));

        // Two redos bring back SN-A and SN-B. The mark at Desk 4 is still waiting to be redone.
        s.keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
        s.keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
        QCOMPARE(s.saved("Open Office/Desk 2").typed, (std::vector<std::string>{"SN-A", "SN-B"}));
        // Undo also works from the list, and a new change drops what was undone.
        s.folders()->setFocus();
        s.keys(Qt::CTRL | Qt::Key_Z);
        QCOMPARE(s.saved("Open Office/Desk 2").typed, std::vector<std::string>{"SN-A"});
        // After the undo of SN-B, both it and the mark could be redone. The new code drops them,
        // so redo() finds nothing.
        s.scan("SN-C");
        QVERIFY(!w.redo());
        QCOMPARE(s.saved("Open Office/Desk 2").typed, (std::vector<std::string>{"SN-A", "SN-C"}));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.code_field()));
        s.settle_runs();
    }

    void anAcceptedCodeFlashesAndACodeAtAnotherFolderIsAddedWithAWarning() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        QVERIFY(w.select_folder("Open Office/Desk 2"));
        auto* panel = s.child<ReviewCodePanel>("review_code_panel");
        s.scan("SN-NEW");
        QVERIFY(panel->flashing());
        QCOMPARE(w.status_text(),
                 QString("Added 'SN-NEW' to Open Office/Desk 2. Saved; checking the site..."));
        // The flash ends by itself after a while, so the test waits instead of comparing once.
        QTRY_VERIFY(!panel->flashing());
        // Read at Desk 3, typed at Desk 2: both are warned of, both added.
        QVERIFY(w.select_folder("Open Office/Desk 4"));
        s.scan("SN-3");
        QCOMPARE(w.status_text(), QString("Added 'SN-3' to Open Office/Desk 4. Warning: 'SN-3' is "
                                          "also at Open Office/Desk 3. Saved; checking the "
                                          "site..."));
        // The check's result does not push the warning out of view.
        s.settle_runs();
        // The result is added behind the message about the scan, so both texts have to be in the
        // line.
        QVERIFY(w.status_text().startsWith("Added 'SN-3' to Open Office/Desk 4. Warning: "));
        QVERIFY(w.status_text().contains("Site check: "));
        // SN-NEW was typed at Desk 2, not read from a photo. The warning therefore covers typed
        // codes of other folders as well as read ones.
        s.scan("SN-NEW");
        QVERIFY(w.status_text().contains("Warning: 'SN-NEW' is also at Open Office/Desk 2."));
        QCOMPARE(s.saved("Open Office/Desk 4").typed, (std::vector<std::string>{"SN-3", "SN-NEW"}));
        s.settle_runs();
    }

    void clearingTheNoLabelMarkLeavesTheCodeFieldWhereItWas() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        // A fixed size, so that any shift of the field comes from the panel's own layout.
        w.resize(1366, 768);
        QVERIFY(w.select_folder("Open Office/Desk 4"));
        QApplication::processEvents();
        // The field's top left corner in window coordinates. Layout changes take effect when
        // events are processed, hence the processEvents() before each measurement.
        const QPoint before = s.code_field()->mapTo(&w, QPoint());
        click(s.child("no_label_button"));
        QApplication::processEvents();
        QCOMPARE(s.code_field()->mapTo(&w, QPoint()), before);
        click(s.child("clear_no_label_button"));
        QApplication::processEvents();
        QCOMPARE(s.code_field()->mapTo(&w, QPoint()), before);
        // Nor when the check's result follows in the status line.
        s.settle_runs();
        QApplication::processEvents();
        QCOMPARE(s.code_field()->mapTo(&w, QPoint()), before);
    }

    void theStateShowsInWordsAtEveryWidth_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1366 px") << 1366;
        QTest::newRow("1920 px") << 1920;
        QTest::newRow("2800 px") << 2800;
    }
    void theStateShowsInWordsAtEveryWidth() {
        QFETCH(int, width);
        ReviewSite s;
        ReviewWindow& w = s.open();
        w.resize(width, 768);
        QApplication::processEvents();
        QTreeWidget* list = s.folders();
        QHeaderView* header = list->header();
        // Row 1 is Desk 2, with no code and one finding; row 0 is Desk 1, with one code read from
        // its photo.
        QCOMPARE(list->topLevelItem(1)->text(2), QString("To do: No code, 1 finding"));
        QCOMPARE(list->topLevelItem(0)->text(2), QString("Done: 1 read"));
        // The folder below its room's folder; its whole path on hovering.
        QCOMPARE(list->topLevelItem(0)->text(0), QString("Desk 1"));
        QCOMPARE(list->topLevelItem(0)->toolTip(0), QString("Open Office/Desk 1"));
        QVERIFY(!list->topLevelItem(1)->icon(2).isNull());
        // The state column ends inside the list and is as wide as its text.
        QVERIFY(header->sectionViewportPosition(2) + header->sectionSize(2) <=
                list->viewport()->width());
        // Measures the longest state text in the list's own font, so the test holds for whatever
        // font is in use.
        int widest = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            widest = std::max(
                widest, list->fontMetrics().horizontalAdvance(list->topLevelItem(i)->text(2)));
        QVERIFY(header->sectionSize(2) >= widest);
    }

    void foldersOutsideThePlanAreListedSoTheCountIsTheChecks() {
        ReviewSite s;
        // The folder has a read code and still counts as needing attention, because its kind puts
        // it outside the plan.
        CheckFolder stray = folder_of("old desk", {"SN-9"}, kOutsidePlanKind);
        s.check.summary.folders.push_back(stray);
        Finding finding;
        finding.kind = FindingKind::PhotoOutsidePlan;
        finding.folder = stray.folder;
        finding.subject = stray.photos[0].name;
        s.check.summary.result.findings.push_back(finding);
        ReviewWindow& w = s.open();
        QCOMPARE(s.listed_folders().last(), QString("Open Office/old desk"));
        // The stray folder is in the number needing attention, 3, but not in the 5 that could be
        // documented.
        QCOMPARE(s.child<QLabel>("review_tally")->text(),
                 QString("3 of 5 folders documented, 3 need attention."));
        // Two desks without a photo and the stray one make three findings, the same number as the
        // tally gives above.
        QCOMPARE(s.check.summary.result.findings.size(), std::size_t{3});
        // Nothing is typed for it: the panel allows no edit there.
        QVERIFY(w.select_folder("Open Office/old desk"));
        QVERIFY(s.code_field()->isReadOnly());
    }

    void reviewOptionOpensTheViewAloneTitledWithTheSite() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        // The title ends with the last part of the site's path, the folder name.
        QCOMPARE(w.windowTitle(),
                 QString("Review Desks - %1")
                     .arg(QString::fromStdString(s.site.base.filename().string())));
        QVERIFY(!w.parentWidget());
        s.scan("SN-SOLO");
        const SiteReviewRead read = read_site_review(s.site.base);
        // Saving a code also stamps the review with who made it and when. The values depend on the
        // machine and the clock, so the test just asks that they are filled.
        QVERIFY(!read.review.reviewed_by().empty());
        QVERIFY(!read.review.reviewed_at().empty());
        s.settle_runs();
    }

    void mainWindowButtonOpensOneReviewViewThatChecksTheSite() {
        EditorSite site(no_rooms());
        FakeCheck check;
        auto ui = site.open();
        // Set before the button is pressed, so the view runs the fake check and not a real one.
        ui->set_check_runner(check.runner());
        click(footer_button(*ui, "review_desks_button"));
        ReviewWindow* review = ui->review_window();
        QVERIFY(review && review->isVisible());
        // The check ends on another thread, and the folders appear when its result is handled in
        // the event loop.
        QTRY_COMPARE(review->folders().size(), std::size_t{5});
        QCOMPARE(check.runs.load(), 1);
        click(footer_button(*ui, "review_desks_button"));
        // The second click brings back the same window and starts no second check.
        QCOMPARE(ui->review_window(), review);
        QCOMPARE(ui->findChildren<ReviewWindow*>().size(), 1);
        QTRY_VERIFY(!review->check_run().running());
        QCOMPARE(check.runs.load(), 1);

        // Closing the editor closes the review view with it.
        QVERIFY(ui->close());
        // Deletion after closing may be put off to the event loop, so it has to run before the
        // pointer is tested.
        EditorSite::settle();
        QVERIFY(!ui->review_window());
    }

    void resultBoxOfARunOffersTheReviewOfThatCheck() {
        EditorSite site(no_rooms());
        FakeCheck check;
        auto ui = site.open();
        ui->set_check_runner(check.runner());
        ui->set_script_runner([](const SiteContext&, const ScriptOptions&) {
            RunOutcome outcome;
            outcome.ran = true;
            // The outcome carries a check result, which is what makes the result box offer the
            // review.
            outcome.check = site_check();
            return outcome;
        });
        // Listens before the click, so that the end of a quick run is not missed.
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(site.dialogs.results.size(), std::size_t{1});
        const std::vector<SummaryAction>& actions = site.dialogs.results[0].actions;
        QCOMPARE(actions.size(), std::size_t{1});
        QCOMPARE(actions[0].text, QString("Review Desks"));
        // Runs the action directly, as pressing its button in the result box would.
        actions[0].run();
        ReviewWindow* review = ui->review_window();
        QVERIFY(review && review->isVisible());
        // The run's own check fills the view: no check-only run is needed.
        QCOMPARE(review->folders().size(), std::size_t{5});
        QCOMPARE(check.runs.load(), 0);
    }

    // The run and the check-only run would both hold the site folder's lock.
    void saveAndRunWaitsForTheReviewsCheck() {
        EditorSite site(no_rooms());
        FakeCheck check;
        auto ui = site.open();
        ui->set_check_runner(check.runner());
        std::atomic<int> runs{0};
        ui->set_script_runner([&runs](const SiteContext&, const ScriptOptions&) {
            ++runs;
            return RunOutcome{};
        });
        // Keeps the review's check running for as long as the test needs it.
        check.hold();
        click(footer_button(*ui, "review_desks_button"));
        QVERIFY(ui->review_window()->check_run().running());
        click(footer_button(*ui, "run_script_button"));
        QVERIFY(!ui->script_running());
        // The run is refused with a message instead of being started or blocking the window.
        QCOMPARE(site.dialogs.shown.back().title, QString("Review Desks"));
        check.release();
        QTRY_VERIFY(!ui->review_window()->check_run().running());
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        QVERIFY(finished.wait(5000));
        // One run, not two: the refused click was not kept for later, and the user has to press
        // the button again.
        QCOMPARE(runs.load(), 1);
    }

    void photoShowingAnotherFoldersLabelMovesThereWithOneKey() {
        ReviewSite r;
        // Desk 1 holds a photo that shows Desk 2's location label.
        Finding misplaced;
        misplaced.kind = FindingKind::PhotoOfAnotherFolder;
        misplaced.room = "Open Office";
        misplaced.folder = "Open Office/Desk 1";
        misplaced.folder_kind = kDeskKind;
        misplaced.subject = "Desk 1 - 1.jpg";
        misplaced.other_folder = "Open Office/Desk 2";
        r.check.summary.result.findings.push_back(misplaced);
        // The first folder is Desk 1, and its one photo exists because folder_of() was given a
        // code. The finding names the photo, and this gives the label seen in it.
        r.check.summary.folders[0].photos[0].locations = {"Open Office/Desk 2"};
        r.put_desk_photo();
        // The move needs a folder to go to, and Desk 2 has no photo that would have created it.
        std::filesystem::create_directories(r.site.base / "Open Office" / "Desk 2");
        ReviewWindow& w = r.open();
        QVERIFY(w.select_folder("Open Office/Desk 1"));
        auto* move = r.child("move_photo_button");
        QVERIFY(move->isEnabled());
        QCOMPARE(move->text(), QString("Move Desk 1 - 1.jpg to Open Office/Desk 2 (F6)"));
        // Its thumbnail says what the photo shows: the code and the label.
        QCOMPARE(r.child<ReviewPhotoStrip>("review_photos")->item(0)->text(),
                 QString("Desk 1 - 1.jpg\nSN-1, location label Desk 2"));
        QVERIFY(r.window->findChild<QLabel*>("folder_findings")
                    ->text()
                    .contains("Photo shows the location label of Open Office/Desk 2"));
        const int runs = r.check.runs;
        // The move itself starts a check, so the spy has to be there before the key is pressed.
        QSignalSpy done(r.window.get(), &ReviewWindow::checkFinished);
        r.keys(Qt::Key_F6);
        const std::filesystem::path desk = r.site.base / "Open Office";
        // The photo has to be gone from the old folder and present in the new one, under its old
        // name. Either test alone would accept a copy or a loss.
        QVERIFY(!std::filesystem::exists(desk / "Desk 1" / "Desk 1 - 1.jpg"));
        QVERIFY(std::filesystem::exists(desk / "Desk 2" / "Desk 1 - 1.jpg"));
        QCOMPARE(w.status_text(),
                 QString("Moved Desk 1 - 1.jpg to Open Office/Desk 2/Desk 1 - 1.jpg."));
        QVERIFY(!move->isEnabled());
        QCOMPARE(QApplication::focusWidget(), r.code_field());
        // The site is checked again.
        QVERIFY(done.wait(5000));
        QVERIFY(r.check.runs > runs);

        // Nothing to move at a folder without such a photo: the key does nothing.
        QVERIFY(w.select_folder("Open Office/Desk 3"));
        QVERIFY(!move->isEnabled());
        QVERIFY(!w.move_misplaced_photo());
    }

    void aRunThatFailedOffersNoReview() {
        EditorSite site(no_rooms());
        auto ui = site.open();
        // The return type is written out because the body just throws; otherwise it would be
        // deduced as void and not fit the runner.
        ui->set_script_runner([](const SiteContext&, const ScriptOptions&) -> RunOutcome {
            throw ScriptFailure(kRunInProgress);
        });
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        // The finished signal comes after a failure too, and the result box is still shown, but
        // without an action as there is no check to review.
        QVERIFY(finished.wait(5000));
        QCOMPARE(site.dialogs.results.size(), std::size_t{1});
        QVERIFY(site.dialogs.results[0].actions.empty());
    }
};

namespace {
// Registers the class while the program starts. The constant has the same name as in other test
// files, which the unnamed namespace allows.
const int registered = plotwell::testing::add_qt_test(
    "ReviewWindowTest", &plotwell::testing::make_qt_test<ReviewWindowTest>);
} // namespace
#include "review_window_test.moc"
