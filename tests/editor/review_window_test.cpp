// The review view driven as a technician drives it: codes typed or scanned
// with Enter, Ctrl+Down to the next folder needing attention, no-label marks,
// struck and restored codes, all saved to site_review.json at once; a review
// file that cannot be read; the check-only run off the user-interface thread.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QApplication>
#include <QCheckBox>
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
    check.line = "Site check: 2 of 4 desks documented, 3 codes, 2 findings.";
    check.folders = {folder_of("Desk 1", {"SN-1"}), folder_of("Desk 2", {}),
                     folder_of("Desk 3", {"SN-3"}), folder_of("Desk 4", {}),
                     folder_of("Printer", {"PR-1"}, "printer")};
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
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    std::atomic<int> runs{0};
    std::atomic<bool> fail{false};

    ReviewCheckRun::Runner runner() {
        return [this](const SiteContext&, const ScriptOptions& options) {
            {
                std::unique_lock lock(m);
                cv.wait(lock, [this] { return !held; });
            }
            ++runs;
            if (fail) {
                options.out(LineKind::RunError, kRunInProgress);
                throw ScriptFailure(kRunInProgress);
            }
            RunOutcome outcome;
            outcome.ran = true;
            outcome.check = site_check();
            return outcome;
        };
    }
    void hold() {
        std::lock_guard lock(m);
        held = true;
    }
    void release() {
        std::lock_guard lock(m);
        held = false;
        cv.notify_all();
    }
};

Json no_rooms() {
    return Json::object();
}

struct ReviewSite {
    EditorSite site{no_rooms()};
    FakeCheck check;
    std::unique_ptr<ReviewWindow> window;

    std::filesystem::path review_file() const { return site.base / kSiteReviewFile; }

    // Opens the view and lets its first check-only run fill it.
    ReviewWindow& open() {
        window = std::make_unique<ReviewWindow>(site.site, nullptr, check.runner());
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        QApplication::setActiveWindow(window.get());
        QSignalSpy done(window.get(), &ReviewWindow::checkFinished);
        window->check_again();
        if (!done.wait(5000))
            qWarning("the check-only run did not end");
        return *window;
    }

    QLineEdit* code_field() const { return window->findChild<QLineEdit*>("code_field"); }
    QTreeWidget* codes() const { return window->findChild<QTreeWidget*>("review_codes"); }
    QTreeWidget* folders() const { return window->findChild<QTreeWidget*>("review_folders"); }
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
        for (int i = 0; i < folders()->topLevelItemCount(); ++i)
            names << folders()->topLevelItem(i)->text(0);
        return names;
    }
    void select_code(const QString& text) const {
        for (int i = 0; i < codes()->topLevelItemCount(); ++i)
            if (codes()->topLevelItem(i)->text(0) == text)
                codes()->setCurrentItem(codes()->topLevelItem(i));
    }
    FolderReview saved(const std::string& folder) const {
        SiteReviewRead read = read_site_review(site.base);
        const FolderReview* entry = read.review.find(folder);
        return entry ? *entry : FolderReview{};
    }
    void scan(const QString& code) const {
        QTest::keyClicks(code_field(), code);
        QTest::keyClick(code_field(), Qt::Key_Return);
    }
    // Lets the check-only runs asked for end.
    void settle_runs() const { QTRY_VERIFY_WITH_TIMEOUT(!window->check_run().running(), 5000); }
};

QStringList qsl(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts)
        out << t;
    return out;
}

} // namespace

class ReviewWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { EditorSite::use_own_cache_home(); }

    void checkFillsTheListWithDesksAndEquipment() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        QCOMPARE(s.listed_folders(),
                 qsl({"Open Office/Desk 1", "Open Office/Desk 2", "Open Office/Desk 3",
                      "Open Office/Desk 4", "Open Office/Printer"}));
        QCOMPARE(w.current_folder().value_or(""), std::string("Open Office/Desk 1"));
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
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.code_field()));

        s.scan("SN-20419-K");
        s.scan("SN-20420-K");

        QCOMPARE(s.code_field()->text(), QString());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.code_field()));
        QCOMPARE(s.code_rows(), qsl({"SN-20419-K (typed)", "SN-20420-K (typed)"}));
        QCOMPARE(s.saved("Open Office/Desk 2").typed,
                 (std::vector<std::string>{"SN-20419-K", "SN-20420-K"}));
        // The desk is documented now: the list says so before any check.
        QCOMPARE(s.folders()->topLevelItem(1)->text(2), QString("2 typed, 1 finding"));
        s.settle_runs();
        QVERIFY(s.check.runs >= 2);
    }

    void aRepeatedScanOrAReadCodeIsRefusedAndTheFieldCleared() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        QVERIFY(w.select_folder("Open Office/Desk 1"));
        s.scan("SN-7");
        const std::string before = read_bytes(s.review_file());
        s.scan("SN-7");
        QCOMPARE(w.status_text(), QString("'SN-7' is typed for this folder already."));
        QCOMPARE(s.code_field()->text(), QString());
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
        QCOMPARE(next(), QString("Open Office/Desk 2"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.code_field()));

        // Documenting the desk in hand takes it out of the round.
        s.scan("SN-2");
        QCOMPARE(next(), QString("Open Office/Desk 4"));
        QCOMPARE(next(), QString("Open Office/Desk 4"));
        s.settle_runs();
    }

    void attentionFilterListsOnlyFoldersNeedingAttentionAndTheOneInHand() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        s.child<QCheckBox>("attention_filter")->setChecked(true);
        QCOMPARE(s.listed_folders(),
                 qsl({"Open Office/Desk 1", "Open Office/Desk 2", "Open Office/Desk 4"}));
        QVERIFY(w.go_to_next_needing_attention());
        QCOMPARE(s.listed_folders(), qsl({"Open Office/Desk 2", "Open Office/Desk 4"}));
        s.scan("SN-2");
        // The folder in hand stays listed while it is worked on.
        QCOMPARE(s.listed_folders(), qsl({"Open Office/Desk 2", "Open Office/Desk 4"}));
        QVERIFY(w.go_to_next_needing_attention());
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
        QCOMPARE(s.folders()->topLevelItem(3)->text(2),
                 QString("No label: desk removed, 1 finding"));
        // Marked, the desk is out of the round.
        QVERIFY(w.go_to_next_needing_attention());
        QCOMPARE(w.current_folder().value_or(""), std::string("Open Office/Desk 2"));
        QVERIFY(w.go_to_next_needing_attention());
        QCOMPARE(w.current_folder().value_or(""), std::string("Open Office/Desk 2"));

        QVERIFY(w.select_folder("Open Office/Desk 4"));
        click(s.child("clear_no_label_button"));
        QVERIFY(!s.saved("Open Office/Desk 4").no_label);

        // Ctrl+L with no reason typed writes the default reason.
        s.code_field()->setFocus();
        QTest::keyClick(s.code_field(), Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(s.saved("Open Office/Desk 4").no_label,
                 std::optional<std::string>("no asset label found on site"));
        s.settle_runs();
    }

    void strikeAndRestoreAReadCode() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        QVERIFY(w.select_folder("Open Office/Desk 1"));
        QVERIFY(!s.child("strike_button")->isEnabled());
        s.select_code("SN-1");
        click(s.child("strike_button"));
        QCOMPARE(s.saved("Open Office/Desk 1").rejected, std::vector<std::string>{"SN-1"});
        QCOMPARE(s.code_rows(), qsl({"SN-1 (struck)"}));
        QVERIFY(s.codes()->topLevelItem(0)->font(0).strikeOut());
        QCOMPARE(s.folders()->topLevelItem(0)->text(2), QString("No code"));

        s.select_code("SN-1");
        QVERIFY(s.child("restore_button")->isEnabled());
        click(s.child("restore_button"));
        QCOMPARE(s.code_rows(), qsl({"SN-1 (read)"}));
        QVERIFY(s.saved("Open Office/Desk 1").empty());
        s.settle_runs();
    }

    void unreadableReviewFileAllowsNoEditAndStaysAsItIs() {
        ReviewSite s;
        const std::string broken = "{\"version\": 1, \"folders\": [\n";
        write_bytes(s.review_file(), broken);
        ReviewWindow& w = s.open();
        QVERIFY(!w.edits_allowed());
        auto* problem = s.child<QLabel>("review_problem");
        QVERIFY(problem->isVisible());
        QVERIFY(problem->text().startsWith("site_review.json could not be read: "));
        QVERIFY(w.select_folder("Open Office/Desk 2"));
        s.scan("SN-9");
        QTest::keyClick(s.code_field(), Qt::Key_L, Qt::ControlModifier);
        QVERIFY(s.code_field()->isReadOnly());
        QVERIFY(!s.child("no_label_button")->isEnabled());
        QVERIFY(!s.child("add_code_button")->isEnabled());
        QCOMPARE(read_bytes(s.review_file()), broken);
        QCOMPARE(s.check.runs.load(), 1);
    }

    void anEditDuringACheckAsksForOneMoreRunAfterIt() {
        ReviewSite s;
        ReviewWindow& w = s.open();
        QVERIFY(w.select_folder("Open Office/Desk 2"));
        s.check.hold();
        s.scan("SN-A");
        QVERIFY(w.check_run().running());
        s.scan("SN-B");
        s.scan("SN-C");
        QVERIFY(w.check_run().again_pending());
        // Typing goes on while the check runs.
        QCOMPARE(s.code_rows(), qsl({"SN-A (typed)", "SN-B (typed)", "SN-C (typed)"}));
        s.check.release();
        s.settle_runs();
        QCOMPARE(s.check.runs.load(), 3); // the first, the edit's, one more after it
    }

    void aFailedCheckIsShownInTheStatusLine() {
        ReviewSite s;
        s.check.fail = true;
        ReviewWindow& w = s.open();
        QCOMPARE(w.status_text(), QString("The check did not run: %1").arg(kRunInProgress));
        QVERIFY(s.child<QLabel>("review_status")->styleSheet().contains("color"));
    }

    void photosShowAsThumbnailsAndOpenLarge() {
        ReviewSite s;
        const std::filesystem::path desk = s.site.base / "Open Office" / "Desk 1";
        std::filesystem::create_directories(desk);
        QImage photo(640, 480, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QVERIFY(photo.save(QString::fromStdString((desk / "Desk 1 - 1.jpg").string()), "JPEG"));
        ReviewWindow& w = s.open();
        QVERIFY(w.select_folder("Open Office/Desk 1"));
        auto* strip = s.child<ReviewPhotoStrip>("review_photos");
        QCOMPARE(strip->count(), 1);
        QCOMPARE(strip->item(0)->text(), QString("Desk 1 - 1.jpg\nSN-1"));
        QTRY_COMPARE(strip->thumbnails_shown(), 1);
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {},
                          strip->visualItemRect(strip->item(0)).center());
        auto* dialog = s.child<ReviewPhotoDialog>("review_photo_dialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->has_image());
        QCOMPARE(dialog->findChild<QLabel*>("review_photo_codes")->text(), QString("Read: SN-1"));
    }

    void mainWindowButtonOpensOneReviewViewThatChecksTheSite() {
        EditorSite site(no_rooms());
        FakeCheck check;
        auto ui = site.open();
        ui->set_check_runner(check.runner());
        click(footer_button(*ui, "review_desks_button"));
        ReviewWindow* review = ui->review_window();
        QVERIFY(review && review->isVisible());
        QTRY_COMPARE(review->folders().size(), std::size_t{5});
        QCOMPARE(check.runs.load(), 1);
        click(footer_button(*ui, "review_desks_button"));
        QCOMPARE(ui->review_window(), review);
        QCOMPARE(ui->findChildren<ReviewWindow*>().size(), 1);
        QTRY_VERIFY(!review->check_run().running());
        QCOMPARE(check.runs.load(), 1);

        // Closing the editor closes the review view with it.
        QVERIFY(ui->close());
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
            outcome.check = site_check();
            return outcome;
        });
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(site.dialogs.results.size(), std::size_t{1});
        const std::vector<SummaryAction>& actions = site.dialogs.results[0].actions;
        QCOMPARE(actions.size(), std::size_t{1});
        QCOMPARE(actions[0].text, QString("Review Desks"));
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
        check.hold();
        click(footer_button(*ui, "review_desks_button"));
        QVERIFY(ui->review_window()->check_run().running());
        click(footer_button(*ui, "run_script_button"));
        QVERIFY(!ui->script_running());
        QCOMPARE(site.dialogs.shown.back().title, QString("Review Desks"));
        check.release();
        QTRY_VERIFY(!ui->review_window()->check_run().running());
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(runs.load(), 1);
    }

    void aRunThatFailedOffersNoReview() {
        EditorSite site(no_rooms());
        auto ui = site.open();
        ui->set_script_runner([](const SiteContext&, const ScriptOptions&) -> RunOutcome {
            throw ScriptFailure(kRunInProgress);
        });
        QSignalSpy finished(ui.get(), &ConfigUI::scriptFinished);
        click(footer_button(*ui, "run_script_button"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(site.dialogs.results.size(), std::size_t{1});
        QVERIFY(site.dialogs.results[0].actions.empty());
    }
};

namespace {
const int registered = plotwell::testing::add_qt_test(
    "ReviewWindowTest", &plotwell::testing::make_qt_test<ReviewWindowTest>);
} // namespace
#include "review_window_test.moc"
