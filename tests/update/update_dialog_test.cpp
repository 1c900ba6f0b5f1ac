// The update dialog, on the offscreen platform.
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <memory>

#include "editor/update_ui.h"
#include "support/qt_test_registry.h"
#include "widgets/color_button.h"

namespace plotwell {

// Opens the dialog through show_update_dialog with a recording callback in place of a browser,
// then presses its buttons and checks what was opened and whether the dialog went away. A test
// makes a Shown, passes it to show and finds widgets by their text.
class UpdateDialogTest : public QObject {
    Q_OBJECT

private:
    // The QPointer turns null when the dialog is deleted, which is how the tests see that closing
    // also frees it. The window is the dialog's parent, so destroying Shown deletes a dialog that
    // is still open.
    struct Shown {
        std::unique_ptr<QWidget> window;
        QPointer<QDialog> dialog;
        QList<QUrl> opened;
    };

    static UpdateSettings settings() {
        UpdateSettings s;
        s.base_url = "https://files.example/work/plotwells/";
        return s;
    }

    // The callback keeps a reference to shown, so that object must stay in place for as long as
    // the dialog can call it. It is therefore filled in by reference, not returned.
    static void show(Shown& shown, const std::string& notes = "notes") {
        shown.window = std::make_unique<QWidget>();
        shown.window->show();
        shown.dialog = show_update_dialog(shown.window.get(), settings(), "1.0.10", notes,
                                          [&shown](const QUrl& url) { shown.opened << url; });
    }

    // The text must match exactly; with no match the result is null.
    static QPushButton* button(QDialog* dialog, const QString& text) {
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    static QLabel* label(QDialog* dialog, const QString& text) {
        for (auto* l : dialog->findChildren<QLabel*>())
            if (l->text() == text)
                return l;
        return nullptr;
    }

private slots:
    void dialog_showsVersionAndNotesAsPlainText() {
        Shown shown;
        // The tags and the entity would change if the notes were read as markup, so comparing the
        // exact text below shows they were not.
        const std::string notes = "<b>x</b> &amp; <i>y</i>\ncaf\xc3\xa9 \xe2\x9c\x85\n";
        show(shown, notes);
        QDialog* dialog = shown.dialog;
        QVERIFY(dialog);

        QCOMPARE(dialog->windowTitle(), QStringLiteral("Update Available"));
        QCOMPARE(dialog->size(), QSize(500, 400));
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->parentWidget(), shown.window.get());

        QLabel* title = label(dialog, QStringLiteral("New Version Available: v1.0.10"));
        QVERIFY(title);
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(title->font().family(), QStringLiteral("Helvetica"));
        QCOMPARE(title->font().pointSize(), 16);
        QVERIFY(title->font().bold());

        QLabel* heading = label(dialog, QStringLiteral("Patch Notes:"));
        QVERIFY(heading);
        QCOMPARE(heading->font().pointSize(), 10);
        QVERIFY(heading->font().bold());
        // A left edge within the first quarter of the width tells left alignment from centring.
        QVERIFY(heading->geometry().left() < dialog->width() / 4);

        auto* text = dialog->findChild<QPlainTextEdit*>();
        QVERIFY(text);
        QCOMPARE(text->toPlainText(), QString::fromUtf8(notes.c_str()));
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->font().family(), QStringLiteral("Consolas"));
        QCOMPARE(text->font().pointSize(), 10);
        QCOMPARE(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        QPushButton* ignore = button(dialog, QStringLiteral("Ignore"));
        QPushButton* download = button(dialog, QStringLiteral("Download Update"));
        QVERIFY(ignore && download);
        QCOMPARE(qobject_cast<ColorButton*>(ignore)->role(), ColorRole::Secondary);
        QCOMPARE(qobject_cast<ColorButton*>(download)->role(), ColorRole::Success);
        // At a width of 500, Ignore must end before 250 and Download Update must start after it.
        // The next checks fix the order from top to bottom: notes above the buttons, title above
        // the heading.
        QVERIFY(ignore->geometry().right() < dialog->width() / 2);
        QVERIFY(download->geometry().left() > dialog->width() / 2);
        QVERIFY(text->geometry().bottom() < ignore->geometry().top());
        QVERIFY(title->geometry().bottom() <= heading->geometry().top());
        QVERIFY(shown.opened.isEmpty());
    }

    void ignore_closesWithoutOpeningTheBrowser() {
        Shown shown;
        show(shown);
        button(shown.dialog, QStringLiteral("Ignore"))->click();
        // QTRY_VERIFY keeps processing events while it waits, so a deletion deferred until after
        // the click still counts.
        QTRY_VERIFY(shown.dialog.isNull());
        QVERIFY(shown.opened.isEmpty());
        QVERIFY(shown.window->isVisible());
    }

    void download_opensVersionFolderThenCloses() {
        Shown shown;
        show(shown);
        button(shown.dialog, QStringLiteral("Download Update"))->click();
        // The address is the base URL, the version and a closing slash, and it must have been
        // recorded by the time click returns.
        QCOMPARE(shown.opened, QList<QUrl>{QUrl("https://files.example/work/plotwells/1.0.10/")});
        QTRY_VERIFY(shown.dialog.isNull());
    }

    void windowManagerClose_justCloses() {
        Shown shown;
        show(shown);
        // close() sends the widget a close event, as closing from the window's title bar does.
        shown.dialog->close();
        QTRY_VERIFY(shown.dialog.isNull());
        QVERIFY(shown.opened.isEmpty());
    }
};

} // namespace plotwell

namespace {
// Registration happens as a side effect of initialising this constant at program start.
const int registered = plotwell::testing::add_qt_test(
    "UpdateDialogTest", &plotwell::testing::make_qt_test<plotwell::UpdateDialogTest>);
} // namespace
#include "update_dialog_test.moc"
