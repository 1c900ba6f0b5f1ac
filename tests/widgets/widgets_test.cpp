// Reusable widgets: the result box, the eliding label and the real question
// box's default answer.

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

#include "support/qt_test_registry.h"
#include "widgets/dialogs.h"
#include "widgets/elided_label.h"
#include "widgets/result_box.h"

using namespace plotwell;

namespace {

// Dialogs that keep the URLs they are asked to open.
class UrlRecorder : public Dialogs {
public:
    void information(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    // Records the URL even when it reports failure, so a test can set opens to false and still see
    // what was requested.
    bool open_url(const QUrl& url) override {
        urls.push_back(url);
        return opens;
    }
    QList<QUrl> urls;
    bool opens = true;
};

// Matches the whole label and returns null if no button has it, which lets tests check that a
// button is absent.
QPushButton* button_named(const QMessageBox& box, const QString& text) {
    for (QAbstractButton* b : box.buttons())
        if (b->text() == text)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

} // namespace

// The tests build their own boxes and recorders, so they can run in any order.
class WidgetsTest : public QObject {
    Q_OBJECT
private slots:
    void resultBox_showsTextsLiterallyAndDetailsOnDemand() {
        // RunSummary is filled by position: title, text, informative text, details, failed flag,
        // report path, folder path. Two neighbouring strings swapped by mistake would still
        // compile.
        RunSummary summary{"Success",
                           "Script finished <b>successfully</b>!",
                           "2 items failed; the details list them.",
                           "Error copying a.jpg: denied\nError renaming b.jpg: busy",
                           false,
                           {},
                           {}};
        ResultBox box(summary);
        QCOMPARE(box.windowTitle(), QString("Success"));
        QCOMPARE(box.text(), summary.text);
        // With plain text the <b> tags appear as typed, so a message holding markup characters is
        // not changed on display.
        QCOMPARE(box.textFormat(), Qt::PlainText);
        QCOMPARE(box.informativeText(), summary.informative);
        QCOMPARE(box.detailedText(), summary.details);
        QCOMPARE(box.icon(), QMessageBox::Information);
        // Changes just the failed flag and the details, so the second box shows the error icon for
        // the same title and text.
        summary.failed = true;
        summary.details.clear();
        ResultBox failed(summary);
        QCOMPARE(failed.icon(), QMessageBox::Critical);
        QVERIFY(failed.detailedText().isEmpty());
    }

    // QMessageBox normally closes when one of its buttons is clicked, so an action button needs
    // its own handling to leave the box open.
    void resultBox_actionButtonRunsAndKeepsBoxOpen() {
        ResultBox box(
            RunSummary{"Success", "Script finished successfully!", {}, {}, false, {}, {}});
        int opened = 0;
        QPushButton* button = box.add_action("Open Report", [&] { ++opened; });
        box.show();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(opened, 1);
        QVERIFY(box.isVisible());
    }

    // Error lines name long paths: the box is wide enough to read them and
    // each stays on one line, the details scrolling sideways.
    void resultBox_keepsReadableWidthAndLongDetailLinesWhole() {
        // The repeated folder name alone gives 260 characters, meant to be wider than the details
        // area so that wrapping would show.
        const QString long_line = "Error copying /site/" +
                                  QString("A Rather Long Folder Name/").repeated(10) +
                                  "IMG_0001.jpg: Permission denied";
        ResultBox box(RunSummary{"Success",
                                 "Script finished successfully!",
                                 "2 items failed; the details list them.",
                                 long_line + "\n[Barcode] Error reading b.jpg: not a JPEG file",
                                 false,
                                 {},
                                 {}});
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The minimum depends on the screen, and the two limits below must both hold. They can do
        // so only if the available width is at least 445 pixels, as 445 * 9 / 10 gives 400 in
        // whole numbers.
        const int narrowest = ResultBox::minimum_width(box.screen());
        QVERIFY(narrowest >= 400);
        QVERIFY(narrowest <= box.screen()->availableGeometry().width() * 9 / 10);
        QVERIFY2(box.width() >= narrowest, qPrintable(QString::number(box.width())));

        // The button is found by its role, because Qt chooses and translates its label. This
        // summary has no paths or actions, so no other action button is expected.
        QAbstractButton* show_details = nullptr;
        for (QAbstractButton* b : box.buttons())
            if (box.buttonRole(b) == QMessageBox::ActionRole)
                show_details = b;
        QVERIFY(show_details);
        QTest::mouseClick(show_details, Qt::LeftButton);
        auto* details = box.findChild<QTextEdit*>();
        QVERIFY(details);
        QTRY_VERIFY(details->isVisible());
        // Showing the details makes the box lay itself out again, so its width is checked a second
        // time.
        QVERIFY(box.width() >= narrowest);
        QCOMPARE(details->lineWrapMode(), QTextEdit::NoWrap);
        // The newline in the details starts a new block, so the first block holds the long line
        // alone. One layout line means it was not wrapped, and a scroll range above zero means it
        // really is wider than the view.
        const QTextBlock first = details->document()->firstBlock();
        QCOMPARE(first.text(), long_line);
        QCOMPARE(first.layout()->lineCount(), 1);
        QVERIFY(details->horizontalScrollBar()->maximum() > 0);
    }

    // "Open Report" and "Open Folder" open their paths through the dialog
    // seam and leave the box open; a path not given has no button.
    void resultBox_openButtonsCallTheSeamWithTheirUrls() {
        UrlRecorder dialogs;
        RunSummary summary{"Success",
                           "Script finished successfully!",
                           "Site check: 1 of 2 desks documented, 1 codes, 1 findings.",
                           {},
                           false,
                           "/site/ABC Tower/site_report.html",
                           "/site/ABC Tower"};
        // Captures the recorder by reference, so the recorder is declared before the boxes and
        // outlives them.
        const auto open_url = [&dialogs](const QUrl& url) { return dialogs.open_url(url); };
        ResultBox box(summary, open_url);
        box.show();
        QPushButton* report = button_named(box, "Open Report");
        QPushButton* folder = button_named(box, "Open Folder");
        QVERIFY(report && folder);
        QTest::mouseClick(report, Qt::LeftButton);
        // The count is checked after each click, so a button that opened its path twice, or opened
        // both paths, would fail here.
        QCOMPARE(dialogs.urls.size(), 1);
        // The summary holds a plain path; the seam must receive a file URL, with the space in "ABC
        // Tower" encoded as %20.
        QCOMPARE(dialogs.urls[0], QUrl("file:///site/ABC%20Tower/site_report.html"));
        QTest::mouseClick(folder, Qt::LeftButton);
        QCOMPARE(dialogs.urls.size(), 2);
        QCOMPARE(dialogs.urls[1], QUrl("file:///site/ABC%20Tower"));
        QVERIFY(box.isVisible());

        // Only the report path is cleared, which shows that each button depends on its own path.
        summary.report_path.clear();
        ResultBox without_report(summary, open_url);
        QVERIFY(!button_named(without_report, "Open Report"));
        QVERIFY(button_named(without_report, "Open Folder"));
    }

    // An action of the summary (e.g. "Review Desks") closes the box first
    // and runs once the event loop is back, so that a window it opens is
    // not kept from input by the modal box.
    void resultBox_summaryActionClosesTheBoxThenRuns() {
        RunSummary summary{"Success", "Script finished successfully!", {}, {}, false, {}, {}};
        int ran = 0;
        bool box_visible_when_run = true;
        // The action must be in the summary before the box is built, yet it needs the box. It
        // therefore reads this pointer, which is set once the box exists and before any click.
        ResultBox* shown = nullptr;
        // An action consists of its label, the object name by which the button is found below, and
        // the function to run.
        summary.actions.push_back({"Review Desks", "review_desks_result_button", [&] {
                                       ++ran;
                                       box_visible_when_run = shown->isVisible();
                                   }});
        ResultBox box(summary, [](const QUrl&) { return true; });
        shown = &box;
        box.show();
        auto* button = box.findChild<QPushButton*>("review_desks_result_button");
        QVERIFY(button);
        QCOMPARE(button->text(), QString("Review Desks"));
        QTest::mouseClick(button, Qt::LeftButton);
        // The box must be hidden as soon as the click returns. The action may still be pending
        // then, so the next check runs the event loop until it has been called once.
        QVERIFY(!box.isVisible());
        QTRY_COMPARE(ran, 1);
        QVERIFY(!box_visible_when_run);
    }

    void elidedLabel_shortensWithTooltipOnlyWhenNarrow() {
        ElidedLabel label("Number Of Paper Printers For The Far East Wing");
        // At its preferred size the label has room for the whole text, so it must neither shorten
        // it nor offer a tooltip.
        label.resize(label.sizeHint());
        label.show();
        QVERIFY(!label.isElided());
        QVERIFY(label.toolTip().isEmpty());
        // Twenty pixels above the minimum is still far too narrow for this text, so it must be
        // shortened.
        label.resize(label.minimumSizeHint().width() + 20, label.height());
        QVERIFY(label.isElided());
        // The shortened text ends in the single ellipsis character, not in three dots.
        QVERIFY(label.shownText().endsWith(QChar(0x2026)));
        QCOMPARE(label.toolTip(), label.fullText());
        // A small minimum lets a layout squeeze the label; if the minimum followed the full text,
        // a long name would force its window wide.
        QVERIFY(label.minimumSizeHint().width() < label.sizeHint().width() / 4);
    }

    // Enter in the real yes/no box answers No.
    void question_defaultsToNo() {
        QtDialogs dialogs;
        // question() returns only after an answer, so the key press has to be queued beforehand.
        // The timer fires inside the box's own event loop.
        QTimer::singleShot(0, [] {
            // The box is created inside question() and no pointer to it is at hand, so it is
            // looked up among the visible top-level windows.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    QTest::keyClick(box, Qt::Key_Return);
        });
        QVERIFY(!dialogs.question(nullptr, "Delete", "Delete section 'Open Office'?"));
    }

    // The box of a run that ended with failed items carries a warning icon;
    // a clean run the information icon, a failed run the error icon.
    void resultBox_iconFollowsTheSummary_data() {
        // Qt Test runs this function first and then the test of the same name once per row. The
        // column types must match those in QFETCH, which is why the icon is stored as an int.
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<int>("icon");
        QTest::addRow("clean run") << false << false << int(QMessageBox::Information);
        QTest::addRow("items failed") << false << true << int(QMessageBox::Warning);
        QTest::addRow("run failed") << true << false << int(QMessageBox::Critical);
    }
    void resultBox_iconFollowsTheSummary() {
        QFETCH(bool, failed);
        QFETCH(bool, warning);
        QFETCH(int, icon);
        // All rows share the same texts, so only the two flags can make the icon differ. The
        // warning flag is the last field here, after the two empty paths.
        RunSummary summary{"Finished with errors",
                           "Script finished, but 2 items failed.",
                           {},
                           "Failed items:\na\nb",
                           failed,
                           {},
                           {},
                           warning};
        ResultBox box(summary);
        QCOMPARE(int(box.icon()), icon);
        QCOMPARE(box.windowTitle(), QString("Finished with errors"));
        QCOMPARE(box.text(), QString("Script finished, but 2 items failed."));
    }

    // The details are tall enough to read some lines at once.
    void resultBox_detailsAreTallEnoughToRead() {
        QStringList lines;
        // Forty lines are well over the twelve that must fit, so the box cannot pass merely by
        // growing to fit a short text.
        for (int i = 0; i < 40; ++i)
            lines << QStringLiteral("Error copying photo_%1.jpg: Permission denied").arg(i);
        ResultBox box(RunSummary{"Finished with errors",
                                 "Script finished, but 40 items failed.",
                                 {},
                                 lines.join('\n'),
                                 false,
                                 {},
                                 {},
                                 true});
        auto* details = box.findChild<QTextEdit*>();
        QVERIFY(details);
        // Measured in the widget's own font, so the limit follows the desktop's settings: with a
        // line spacing of 16 pixels it is 192. The box is never shown, so the height must be set
        // while it is built.
        QVERIFY(details->minimumHeight() >= details->fontMetrics().lineSpacing() * 12);
    }

    // When the desktop cannot open the report or the folder, the box says
    // so instead of nothing.
    void resultBox_reportsAFailureToOpen() {
        UrlRecorder dialogs;
        // The recorder now answers false, as a desktop without a suitable program would.
        dialogs.opens = false;
        QStringList failures;
        RunSummary summary{"Success", "Script finished successfully!", {},         {},
                           false,     "/site/ABC/site_report.html",    "/site/ABC"};
        // The third argument receives the failure text, which lets the test collect messages
        // without a second box appearing.
        ResultBox box(
            summary, [&dialogs](const QUrl& url) { return dialogs.open_url(url); },
            [&failures](const QString& text) { failures << text; });
        box.show();
        auto* report = box.findChild<QPushButton*>("open_report_button");
        auto* folder = box.findChild<QPushButton*>("open_folder_button");
        QVERIFY(report && folder);
        QTest::mouseClick(report, Qt::LeftButton);
        QTest::mouseClick(folder, Qt::LeftButton);
        // The messages come in click order, and each names what was to be opened and its plain
        // path, not the URL.
        QCOMPARE(failures,
                 QStringList({"Could not open the report: no program of the desktop opened "
                              "/site/ABC/site_report.html",
                              "Could not open the folder: no program of the desktop opened "
                              "/site/ABC"}));
        // The opener is asked again on each click, so a later success is possible in the same box.
        // It adds no message, and the count stays at 2.
        dialogs.opens = true;
        QTest::mouseClick(report, Qt::LeftButton);
        QCOMPARE(failures.size(), 2);
        QVERIFY(box.isVisible());
    }
};

namespace {
// Setting this constant registers WidgetsTest with the shared Qt test runner as the program
// starts. The moc file is included below because the Q_OBJECT class is defined in this source
// file, not in a header.
const int registered =
    plotwell::testing::add_qt_test("WidgetsTest", &plotwell::testing::make_qt_test<WidgetsTest>);
} // namespace
#include "widgets_test.moc"
