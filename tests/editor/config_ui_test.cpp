// The editor window: loading, the section list and its queued selection
// events, adding, deleting, renaming and saving sections.

#include <QHeaderView>
#include <QSplitter>

#include "base/exit_request.h"
#include "config/readings.h"
#include "editor_fixture.h"
#include "support/qt_test_registry.h"
#include "widgets/elided_label.h"

using namespace plotwell;
using namespace plotwell::test;

namespace {

// Three sections with room_available false, true and absent. Tests below depend on their order, as
// the first one is shown on opening, and on the numbers: four desks and two phones.
Json two_rooms() {
    return Json::parse(R"({
        "open_office": {"room_available": false, "folder_name": "Open Office",
                        "room_locator": "ABC.01.B.09", "desk_count": 4},
        "foh_lobby": {"room_available": true, "folder_name": "Lobby", "number_of_phones": 2},
        "guard_house": {"folder_name": "Guard"}
    })");
}

} // namespace

class ConfigUiTest : public QObject {
    Q_OBJECT
private slots:
    void construct_showsListAndFirstSection() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        QCOMPARE(ui->windowTitle(), QString("Configuration Editor v1.0.7"));
        // 1100 by 700, but never more than 90% of the screen.
        const QSize room = ui->screen()->availableGeometry().size() * 0.9;
        QCOMPARE(ui->size(), QSize(1100, 700).boundedTo(room));
        QVERIFY(section_list(*ui)->isHeaderHidden());
        QCOMPARE(section_list(*ui)->indentation(), 0);
        QCOMPARE(section_list(*ui)->columnWidth(0), 30);
        QCOMPARE(qsl(tree_keys(*ui)), QStringList({"open_office", "foh_lobby", "guard_house"}));
        QCOMPARE(section_list(*ui)->topLevelItem(0)->text(0), QString::fromUtf8("\u274c"));
        QCOMPARE(section_list(*ui)->topLevelItem(1)->text(0), QString::fromUtf8("\u2705"));
        // guard_house has no room_available at all, and a missing value gets the same cross as
        // false.
        QCOMPARE(section_list(*ui)->topLevelItem(2)->text(0), QString::fromUtf8("\u274c"));
        // The list shows the name derived from the key, "foh_lobby", and not the section's
        // folder_name, which is "Lobby".
        QCOMPARE(section_list(*ui)->topLevelItem(1)->text(1), QString("Foh Lobby"));
        QCOMPARE(ui->current_section().value_or(""), std::string("open_office"));
        QCOMPARE(section_list(*ui)->selectedItems().size(), 1);
        QCOMPARE(name_field(*ui)->text(), QString("Open Office"));
        // Split 1:4.
        const QList<int> sizes = ui->findChild<QSplitter*>("section_splitter")->sizes();
        // The bounds accept any ratio between 3 and 5, since whole pixels rarely divide into an
        // exact 1:4.
        QVERIFY(sizes[1] > 3 * sizes[0] && sizes[1] < 5 * sizes[0]);
        QVERIFY(s.dialogs.shown.empty());
    }

    // The rows "absent" and "empty" have the same content; the create flag alone separates a
    // missing file from one of zero length.
    void loadFailure_absentOrNotJson_errorDialogThenExit1_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("create");
        QTest::newRow("absent") << QByteArray() << false;
        QTest::newRow("not json") << QByteArray("{\"a\": ") << true;
        QTest::newRow("empty") << QByteArray() << true;
    }
    void loadFailure_absentOrNotJson_errorDialogThenExit1() {
        QFETCH(QByteArray, content);
        QFETCH(bool, create);
        EditorSite s(Json::object());
        // EditorSite has already written a valid config.json, so it has to go before the faulty
        // state is set up.
        std::filesystem::remove(s.site.config_path);
        if (create)
            std::ofstream(s.site.config_path, std::ios::binary) << content.toStdString();
        // If open() returns normally the status stays -1, and the comparison with 1 fails.
        int status = -1;
        try {
            s.open();
        } catch (const ExitRequest& e) {
            status = e.status;
        }
        QCOMPARE(status, 1);
        QCOMPARE(s.dialogs.shown.size(), std::size_t(1));
        QCOMPARE(s.dialogs.shown[0].kind, QString("error"));
        QCOMPARE(s.dialogs.shown[0].title, QString("Error"));
        // The prefix is 28 characters long, so a longer text means that a reason follows it.
        QVERIFY2(s.dialogs.shown[0].text.startsWith("Could not load config.json: ") &&
                     s.dialogs.shown[0].text.size() > 28,
                 qPrintable(s.dialogs.shown[0].text));
    }

    // These files can be read, but their content cannot be used: an array where the map of
    // sections belongs, one good section beside a number, and the byte 0xFF, which never occurs in
    // UTF-8.
    void loadFailure_otherFaults_throwForFatalHandler_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("top level array") << QByteArray("[1, 2]");
        QTest::newRow("section not object") << QByteArray("{\"a\": {}, \"b\": 3}");
        QTest::newRow("not utf-8") << QByteArray("{\"a\": {\"folder_name\": \"\xff\"}}");
    }
    void loadFailure_otherFaults_throwForFatalHandler() {
        QFETCH(QByteArray, content);
        EditorSite s(Json::object());
        std::ofstream(s.site.config_path, std::ios::binary) << content.toStdString();
        bool threw = false;
        try {
            s.open();
        } catch (const ExitRequest&) {
            // Handlers are tried in order, so this one stands first to tell an orderly exit from a
            // fault. QFAIL also leaves the test at once.
            QFAIL("not an orderly exit");
        } catch (const std::exception& e) {
            threw = std::string(e.what()).size() > 0;
        }
        QVERIFY(threw);
        // Unlike the failures above, these show no dialog of their own; the exception's text is
        // all the caller gets to report.
        QVERIFY(s.dialogs.shown.empty());
    }

    void emptyConfig_blankDetail_saveWritesEmptyMap() {
        EditorSite s(Json::object());
        auto ui = s.open();
        QCOMPARE(section_list(*ui)->topLevelItemCount(), 0);
        QVERIFY(!ui->current_section());
        QVERIFY(!section_form(*ui));
        // Having no section on show is no obstacle to saving: there is simply nothing to harvest.
        QVERIFY(ui->save_config());
        QCOMPARE(s.dialogs.shown.back().title, QString("Saved"));
        QCOMPARE(s.dialogs.shown.back().text, QString("Configuration saved!"));
        // Reads the raw text instead of parsing it, so that stray whitespace or a trailing newline
        // would be noticed too.
        std::ifstream in(s.site.config_path);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        QCOMPARE(qs(text), QString("{}"));
    }

    // The search starts at the plain name and then counts up from 1. With new_section and
    // new_section_1 taken it ends at new_section_2; with only new_section_1 taken the plain name
    // is still free.
    void addSection_takesFirstFreeKey_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList{"a"} << "new_section";
        QTest::newRow("new_section") << QStringList{"new_section"} << "new_section_1";
        QTest::newRow("two") << QStringList{"new_section", "new_section_1"} << "new_section_2";
        QTest::newRow("only _1") << QStringList{"new_section_1"} << "new_section";
    }
    void addSection_takesFirstFreeKey() {
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        Json config = Json::object();
        for (const auto& k : present)
            config[k.toStdString()] = {{"folder_name", "X"}};
        EditorSite s(config);
        auto ui = s.open();
        // Copied now because the current section changes below. Every row has at least one
        // section, so the optional is never empty here.
        const std::string first = *ui->current_section();
        retype(field(*ui, "folder_name"), "Typed");
        click(footer_button(*ui, "add_section_button"));
        s.settle();
        const std::string key = expected.toStdString();
        // The section on show was harvested before the new one was shown.
        QCOMPARE_JSON(ui->config()[first]["folder_name"], "Typed");
        // The new section goes to the end of the map, whichever key it was given.
        QCOMPARE(qs(keys_of(ui->config()).back()), expected);
        QCOMPARE(ui->config()[key].dump(),
                 std::string(R"({"room_available":false,"folder_name":"New Section"})"));
        QCOMPARE(ui->current_section().value_or(""), key);
        QCOMPARE(name_field(*ui)->text(), qs(display_name(key))); // New Section, New Section 1, ...
        QVERIFY(!available_toggle(*ui)->isChecked());
        QCOMPARE(bound_keys(*ui), QStringList({"room_available", "folder_name"}));
        // Only the key is numbered. For new_section_2 the name field reads "New Section 2" while
        // folder_name is still "New Section".
        QCOMPARE(field(*ui, "folder_name")->text(), QString("New Section"));
        // saved() reads the file, which must still hold the starting config although the sections
        // in memory have changed.
        QVERIFY(s.saved() == config); // nothing saved
    }

    void deleteSection_asksWithDisplayName_noKeepsYesRemoves() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        // Answers are used up in order: the first question gets No, the second Yes.
        s.dialogs.answers = {false, true};
        click(footer_button(*ui, "delete_section_button"));
        s.settle();
        QCOMPARE(s.dialogs.shown.back().kind, QString("question"));
        QCOMPARE(s.dialogs.shown.back().title, QString("Delete"));
        QCOMPARE(s.dialogs.shown.back().text, QString("Delete section 'Open Office'?"));
        QVERIFY(ui->config().contains("open_office"));
        QCOMPARE(ui->current_section().value_or(""), std::string("open_office"));

        click(footer_button(*ui, "delete_section_button"));
        s.settle();
        QVERIFY(!ui->config().contains("open_office"));
        // The section after the deleted one takes its place on show.
        QCOMPARE(section_form(*ui)->key(), std::string("foh_lobby"));
        // Exactly one form may be left. The form of the deleted section must be gone from the
        // window, not just hidden, or later lookups could find its fields.
        QCOMPARE(ui->findChildren<SectionForm*>().size(), 1);
        QCOMPARE(qsl(tree_keys(*ui)), QStringList({"foh_lobby", "guard_house"}));
        QCOMPARE(ui->current_section().value_or(""), std::string("foh_lobby"));
        QCOMPARE(name_field(*ui)->text(), QString("Foh Lobby"));
        QCOMPARE_JSON(s.saved(), two_rooms()); // nothing saved
    }

    void deleteLastSection_blanksDetailAndDisablesSectionButtons() {
        EditorSite s(Json::parse(R"({"only": {"folder_name": "Only"}})"));
        auto ui = s.open();
        // Answers Yes to questions that have no queued answer.
        s.dialogs.default_answer = true;
        click(footer_button(*ui, "delete_section_button"));
        s.settle();
        QVERIFY(ui->config().empty());
        QVERIFY(!ui->current_section());
        QCOMPARE(section_list(*ui)->topLevelItemCount(), 0);
        QVERIFY(!section_form(*ui));
        QVERIFY(!footer_button(*ui, "delete_section_button")->isEnabled());
        QVERIFY(!footer_button(*ui, "add_attribute_button")->isEnabled());
        // Saving stays possible, because an empty map is a valid config and the deletion itself
        // may need to be written.
        QVERIFY(footer_button(*ui, "save_config_button")->isEnabled());
        // The count is taken before clicking the disabled buttons, so that a question raised by
        // either of them would show up as a difference.
        const std::size_t shown = s.dialogs.shown.size();
        click(footer_button(*ui, "delete_section_button"));
        click(footer_button(*ui, "add_attribute_button"));
        s.settle();
        QCOMPARE(s.dialogs.shown.size(), shown);
        QVERIFY(!last_add_dialog(*ui));
        // A new section brings them back.
        click(footer_button(*ui, "add_section_button"));
        s.settle();
        QVERIFY(footer_button(*ui, "delete_section_button")->isEnabled());
        QVERIFY(footer_button(*ui, "add_attribute_button")->isEnabled());
    }

    void selection_isHandledQueuedAgainstFinalSelection() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        retype(field(*ui, "desk_count"), "7");
        // A click changes the selection; the section changes only once the
        // event loop runs.
        user_select(*ui, "foh_lobby");
        // The selection has moved but nothing has been handled yet, so the old section is still
        // current and its typed 7 is still only in the field.
        QCOMPARE(ui->current_section().value_or(""), std::string("open_office"));
        // The editor's own selections: several in a row are all handled
        // against the last one.
        ui->select_tree_item("open_office");
        ui->select_tree_item("guard_house");
        QCOMPARE(ui->current_section().value_or(""), std::string("open_office"));
        s.settle();
        QCOMPARE(ui->current_section().value_or(""), std::string("guard_house"));
        QCOMPARE(name_field(*ui)->text(), QString("Guard House"));
        // The section left behind was harvested once, before the switch.
        QCOMPARE_JSON(ui->config()["open_office"]["desk_count"], Json(7));
        QCOMPARE(section_form(*ui)->key(), std::string("guard_house"));
    }

    void reselectingSectionOnShow_rebuildsFromDataWithoutHarvest() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        retype(field(*ui, "desk_count"), "9");
        // Selecting the section already on show discards what was typed: 9 is lost and the stored
        // 4 returns. Code that wants to keep typed values must harvest before it selects the same
        // section again.
        ui->select_tree_item("open_office");
        s.settle();
        QCOMPARE_JSON(ui->config()["open_office"]["desk_count"], Json(4));
        QCOMPARE(field(*ui, "desk_count")->text(), QString("4"));
    }

    void renameThenSave_movesToEndAndStaysSelected() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        // The key is derived from the typed name: outer blanks are dropped, letters lowered and
        // the inner space turned into an underscore, so "  Big Office " gives "big_office".
        retype(name_field(*ui), "  Big Office ");
        click(footer_button(*ui, "save_config_button"));
        s.settle();
        // A rename takes the old key out and appends the new one, so the section moves from first
        // to last, in the file and in the list alike.
        QCOMPARE(qsl(keys_of(s.saved())), QStringList({"foh_lobby", "guard_house", "big_office"}));
        QCOMPARE(qsl(tree_keys(*ui)), QStringList({"foh_lobby", "guard_house", "big_office"}));
        QCOMPARE(ui->current_section().value_or(""), std::string("big_office"));
        QCOMPARE(section_list(*ui)->selectedItems().front()->text(1), QString("Big Office"));
        QCOMPARE(name_field(*ui)->text(), QString("Big Office"));
        // The section's values travel with it to the new key.
        QCOMPARE_JSON(s.saved()["big_office"]["desk_count"], Json(4));
    }

    void renameOntoOtherSectionOrEmpty_isRefusedAndKeepsKey_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // The clash is found on the derived key, not on the typed text, and the message names that
        // key.
        QTest::newRow("existing") << "Foh Lobby"
                                  << "A section named 'foh_lobby' already exists.";
        // Blanks are trimmed before the check, so a name of three spaces counts as empty.
        QTest::newRow("empty") << "   "
                               << "The section name cannot be empty.";
    }
    // The refusal is the save's last word: nothing is written, no
    // "Configuration saved!" follows, the edits stay in memory under the old
    // key and the typed name stays on show to be mended.
    void renameOntoOtherSectionOrEmpty_isRefusedAndKeepsKey() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        EditorSite s(two_rooms());
        auto ui = s.open();
        retype(name_field(*ui), name);
        retype(field(*ui, "desk_count"), "5");
        // Both fields are edited before the save, to show that a refused name does not hold back
        // the rest of the harvest.
        QVERIFY(!ui->save_config());
        s.settle();
        QCOMPARE(s.dialogs.shown.size(), std::size_t(1));
        QCOMPARE(s.dialogs.shown.back().kind, QString("error"));
        QCOMPARE(s.dialogs.shown.back().text, message);
        QCOMPARE_JSON(s.saved(), two_rooms());
        QCOMPARE(qsl(keys_of(ui->config())),
                 QStringList({"open_office", "foh_lobby", "guard_house"}));
        QCOMPARE_JSON(ui->config()["open_office"]["desk_count"], Json(5));
        // The name stays exactly as typed, blanks included, and is not reset to the name of the
        // old key.
        QCOMPARE(name_field(*ui)->text(), name);

        // Mended, the next save goes through.
        retype(name_field(*ui), "Open Office");
        QVERIFY(ui->save_config());
        QCOMPARE(s.dialogs.shown.back().text, QString("Configuration saved!"));
        QCOMPARE_JSON(s.saved()["open_office"]["desk_count"], Json(5));
    }

    void staleItemAfterRename_selectingItNeverWritesOldKeyBack() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        retype(name_field(*ui), "Big Office");
        user_select(*ui, "foh_lobby");
        // Leaving the section harvests it and carries out the rename in the data. The list is not
        // rebuilt at this point, so it still has an item for the key "open_office", which no
        // longer exists.
        s.settle();
        QVERIFY(ui->config().contains("big_office"));
        QVERIFY(tree_item(*ui, "open_office")); // not rebuilt yet
        // The stale item points at a missing key. Showing or harvesting a section under that key
        // would bring it back, as an empty or duplicate entry.
        user_select(*ui, "open_office");
        s.settle();
        QVERIFY(!ui->config().contains("open_office"));
        QCOMPARE(qsl(keys_of(ui->config())),
                 QStringList({"foh_lobby", "guard_house", "big_office"}));
        // Selecting the stale item brings the list back in line with the data.
        QCOMPARE(qsl(tree_keys(*ui)), qsl(keys_of(ui->config())));
        // Which section is shown instead is left open here; it only has to be one that exists.
        QVERIFY(ui->current_section() && ui->config().contains(*ui->current_section()));
        QVERIFY(ui->save_config());
        QVERIFY(!s.saved().contains("open_office"));
    }

    void roomAvailableToggle_changesDataAndIconAtOnce() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        user_select(*ui, "guard_house");
        s.settle();
        QCOMPARE(tree_item(*ui, "guard_house")->text(0), QString::fromUtf8("\u274c"));
        // No settle() follows, because the toggle writes to the data and redraws the icon within
        // the click. Other fields wait for the next harvest.
        click(available_toggle(*ui));
        QCOMPARE_JSON(ui->config()["guard_house"]["room_available"], Json(true));
        // The section had no room_available, so the key is created and goes to the end.
        QCOMPARE(qsl(keys_of(ui->config()["guard_house"])),
                 QStringList({"folder_name", "room_available"}));
        QCOMPARE(tree_item(*ui, "guard_house")->text(0), QString::fromUtf8("\u2705"));
        // The icon changes on the existing item; no row is added or lost.
        QCOMPARE(section_list(*ui)->topLevelItemCount(), 3);
    }

    void saveFailure_showsErrorKeepsHarvestAndScriptDoesNotRun() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        bool ran = false;
        // Stands in for the real script and records whether it was started.
        ui->set_script_runner([&](const SiteContext&, const ScriptOptions&) -> RunOutcome {
            ran = true;
            return {};
        });
        retype(field(*ui, "desk_count"), "6");
        // A directory in the file's place makes the write fail even for a user such as root, whom
        // permission bits would not stop.
        std::filesystem::remove(s.site.config_path);
        std::filesystem::create_directory(s.site.config_path); // cannot be replaced by a file
        QVERIFY(!ui->save_config());
        QCOMPARE(s.dialogs.shown.back().kind, QString("error"));
        QCOMPARE(s.dialogs.shown.back().title, QString("Error"));
        QVERIFY(!s.dialogs.shown.back().text.isEmpty());
        // The harvest comes before the write, so the edit survives in memory and can be saved
        // later.
        QCOMPARE_JSON(ui->config()["open_office"]["desk_count"], Json(6));
        // This button saves before it runs the script, and the save fails again, so the runner
        // must not be reached.
        click(footer_button(*ui, "run_script_button"));
        s.settle();
        QVERIFY(!ran);
        QVERIFY(!ui->script_running());
    }

    void texts_areShownLiterally() {
        // Both names hold markup and an ampersand. The display name raises each letter that
        // follows a non-letter, so "<b>r&d</b>" becomes "<B>R&D</B>", while folder_name is shown
        // unchanged.
        EditorSite s(Json::parse(R"({"<b>r&d</b>": {"folder_name": "<i>A&B</i>"}})"));
        auto ui = s.open();
        QCOMPARE(footer_button(*ui, "run_script_button")->literalText(),
                 QString("Save & Run Script"));
        // Qt takes a single ampersand in a button's text as the mark of a shortcut key and draws a
        // doubled one as a plain ampersand, so text() holds two where the user sees one.
        QCOMPARE(footer_button(*ui, "run_script_button")->text(), QString("Save && Run Script"));
        QCOMPARE(section_list(*ui)->topLevelItem(0)->text(1), QString("<B>R&D</B>"));
        QCOMPARE(name_field(*ui)->text(), QString("<B>R&D</B>"));
        QCOMPARE(field(*ui, "folder_name")->text(), QString("<i>A&B</i>"));
        // By default a QLabel guesses the format and would render a name like this one as rich
        // text, so every label has to be set to plain text.
        for (QLabel* label : ui->findChildren<QLabel*>())
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
        s.dialogs.answers = {false};
        click(footer_button(*ui, "delete_section_button"));
        QCOMPARE(s.dialogs.shown.back().text, QString("Delete section '<B>R&D</B>'?"));
    }

    // --- Closing with unsaved edits --------------------------------------

    // Closing asks Save / Discard / Cancel only when something would be
    // lost; Save writes config.json and closes, Discard closes and leaves
    // the file as it was, Cancel keeps the window.
    void close_asksOnlyWithUnsavedEdits_data() {
        // The edit column names the steps to perform before closing. Rows that expect no question
        // still carry Cancel as the answer: if one were asked after all, the window would stay
        // open and the row would fail.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        const int save = int(Dialogs::SaveChoice::Save);
        const int discard = int(Dialogs::SaveChoice::Discard);
        const int cancel = int(Dialogs::SaveChoice::Cancel);
        QTest::addRow("no edits: closes without a question")
            << "none" << cancel << false << true << false;
        QTest::addRow("shown other sections only: no question")
            << "browse" << cancel << false << true << false;
        // The file does differ from the start here, but through the explicit save and not through
        // closing, hence saved without asked.
        QTest::addRow("edits saved before: no question")
            << "saved" << cancel << false << true << true;
        QTest::addRow("typed, Save: saved and closed") << "typed" << save << true << true << true;
        QTest::addRow("typed, Discard: closed, file as it was")
            << "typed" << discard << true << true << false;
        QTest::addRow("typed, Cancel: window stays") << "typed" << cancel << true << false << false;
        // The edit was harvested when its section was left, so the check for unsaved edits has to
        // cover the data of sections not on show.
        QTest::addRow("typed in a section no longer on show, Discard")
            << "typed then browse" << discard << true << true << false;
        QTest::addRow("section added, Save") << "added" << save << true << true << true;
        QTest::addRow("section deleted, Cancel") << "deleted" << cancel << true << false << false;
    }
    void close_asksOnlyWithUnsavedEdits() {
        QFETCH(QString, edit);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        EditorSite s(two_rooms());
        const std::string before = dump_json(s.saved());
        auto ui = s.open();
        // Prefix and suffix are tested separately so that "typed then browse" takes both steps,
        // while "typed" and "browse" take one each.
        if (edit.startsWith("typed"))
            retype(field(*ui, "room_locator"), "01.B.10");
        if (edit.endsWith("browse")) {
            user_select(*ui, "foh_lobby");
            s.settle();
            // Going there and back harvests both sections. For "browse" nothing was typed, so
            // harvesting untouched forms must not count as an edit.
            user_select(*ui, "open_office");
            s.settle();
        }
        if (edit == "saved") {
            retype(field(*ui, "room_locator"), "01.B.10");
            QVERIFY(ui->save_config());
            s.settle();
        }
        if (edit == "added")
            click(ui->findChild<QPushButton*>("add_section_button"));
        if (edit == "deleted") {
            s.dialogs.answers = {true};
            click(footer_button(*ui, "delete_section_button"));
        }
        s.settle();
        // Earlier steps may have shown dialogs, such as "Saved" or the delete question. Clearing
        // them makes the first entry below the one raised by closing.
        s.dialogs.shown.clear();
        s.dialogs.save_answers = {Dialogs::SaveChoice(answer)};

        // close() returns false when the window refuses to close, which is what Cancel must bring
        // about.
        QCOMPARE(ui->close(), closed);
        QCOMPARE(ui->isVisible(), !closed);
        const bool was_asked =
            !s.dialogs.shown.empty() && s.dialogs.shown.front().kind == QString("save question");
        QCOMPARE(was_asked, asked);
        if (asked) {
            QCOMPARE(s.dialogs.shown.front().title, QString("Unsaved Changes"));
            // The question names the site's path, so the user can tell which site's edits are at
            // stake.
            QVERIFY(s.dialogs.shown.front().text.contains(qs(s.base.string())));
        }
        const std::string after = dump_json(s.saved());
        QCOMPARE(after != before, saved);
        // Only the "typed, Save" row gets here. The field was typed without its prefix, and the
        // file must have it again: "01.B.10" becomes "ABC.01.B.10".
        if (edit.startsWith("typed") && saved)
            QCOMPARE_JSON(s.saved()["open_office"]["room_locator"], Json("ABC.01.B.10"));
    }

    // The site's name and its path stay on show beside the sections, as
    // plain text; the window's title is left as it was.
    void siteLabel_showsNameAndPathAsPlainText() {
        // The name also becomes the site's folder name, so the tag is left unclosed: a closing tag
        // needs a slash, which a folder name cannot contain.
        EditorSite s(two_rooms(), "<b>Tower & Co");
        auto ui = s.open();
        auto* name = ui->findChild<ElidedLabel*>("site_name_label");
        auto* path = ui->findChild<ElidedLabel*>("site_path_label");
        QVERIFY(name && path);
        QVERIFY(name->isVisible() && path->isVisible());
        QCOMPARE(name->fullText(), QString("Site: <b>Tower & Co"));
        QCOMPARE(path->fullText(), qs(s.base.string()));
        QVERIFY(ui->windowTitle().startsWith("Configuration Editor v"));
        // A narrow sidebar shortens the path in the middle, keeping the
        // site's folder name in sight, with the whole path as tooltip.
        path->resize(path->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 16,
                     path->height());
        QVERIFY(path->isElided());
        QVERIFY(path->shownText().endsWith(QStringLiteral("Co")));
        QCOMPARE(path->toolTip(), qs(s.base.string()));
    }

    void locationLabels_savesEditsWritesThePageAndSaysWhere() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        // Switch the first room on, unsaved: its desks get labels too.
        click(available_toggle(*ui));
        // Makes sure the toggle counts as an unsaved edit; otherwise the check after the click
        // would prove nothing.
        QVERIFY(ui->has_unsaved_edits());
        auto* button = ui->findChild<QPushButton*>("location_labels_button");
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        const std::filesystem::path page = s.base / "location_labels.html";
        QVERIFY(std::filesystem::exists(page));
        // Making the labels saves the edits first, so the page and config.json describe the same
        // state.
        QVERIFY(!ui->has_unsaved_edits());
        QCOMPARE(s.dialogs.shown.back().kind, QString("information"));
        QCOMPARE(s.dialogs.shown.back().title, QString("Location Labels"));
        // Four desks of Open Office and the Lobby's two phones.
        QVERIFY2(s.dialogs.shown.back().text.startsWith(
                     qs("Location labels written to: " + page.string() + " (6 labels)")),
                 qPrintable(s.dialogs.shown.back().text));

        // The same obstacle as in the save failure test: the edits cannot be saved, so the labels
        // must not be reported as written. The page from the first click is not removed, which is
        // why the dialog is checked and not the file.
        std::filesystem::remove(s.site.config_path);
        std::filesystem::create_directory(s.site.config_path);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(s.dialogs.shown.back().kind, QString("error"));
        QVERIFY(s.dialogs.shown.back().text.startsWith("Location labels not written: "));
    }
};

namespace {
const int registered =
    plotwell::testing::add_qt_test("ConfigUiTest", &plotwell::testing::make_qt_test<ConfigUiTest>);
} // namespace
#include "config_ui_test.moc"
