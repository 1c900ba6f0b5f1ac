// The editor window: loading, the section list and its queued selection
// events, adding, deleting, renaming and saving sections.

#include <QHeaderView>
#include <QSplitter>

#include "base/exit_request.h"
#include "config/readings.h"
#include "editor_fixture.h"

using namespace plotwell;
using namespace plotwell::test;

namespace {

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
        QCOMPARE(ui->size(), QSize(1100, 700));
        QVERIFY(ui->tree->isHeaderHidden());
        QCOMPARE(ui->tree->indentation(), 0);
        QCOMPARE(ui->tree->columnWidth(0), 30);
        QCOMPARE(qsl(tree_keys(*ui)), QStringList({"open_office", "foh_lobby", "guard_house"}));
        QCOMPARE(ui->tree->topLevelItem(0)->text(0), QString::fromUtf8("\u274c"));
        QCOMPARE(ui->tree->topLevelItem(1)->text(0), QString::fromUtf8("\u2705"));
        QCOMPARE(ui->tree->topLevelItem(2)->text(0), QString::fromUtf8("\u274c"));
        QCOMPARE(ui->tree->topLevelItem(1)->text(1), QString("Foh Lobby"));
        QCOMPARE(ui->current_room.value_or(""), std::string("open_office"));
        QCOMPARE(ui->tree->selectedItems().size(), 1);
        QCOMPARE(name_field(*ui)->text(), QString("Open Office"));
        // Split 1:4.
        const QList<int> sizes = ui->paned->sizes();
        QVERIFY(sizes[1] > 3 * sizes[0] && sizes[1] < 5 * sizes[0]);
        QVERIFY(s.dialogs.shown.empty());
    }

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
        std::filesystem::remove(s.site.config_path);
        if (create)
            std::ofstream(s.site.config_path, std::ios::binary) << content.toStdString();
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
        QVERIFY2(s.dialogs.shown[0].text.startsWith("Could not load config.json: ") &&
                     s.dialogs.shown[0].text.size() > 28,
                 qPrintable(s.dialogs.shown[0].text));
    }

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
            QFAIL("not an orderly exit");
        } catch (const std::exception& e) {
            threw = std::string(e.what()).size() > 0;
        }
        QVERIFY(threw);
        QVERIFY(s.dialogs.shown.empty());
    }

    void emptyConfig_blankDetail_saveWritesEmptyMap() {
        EditorSite s(Json::object());
        auto ui = s.open();
        QCOMPARE(ui->tree->topLevelItemCount(), 0);
        QVERIFY(!ui->current_room);
        QVERIFY(!ui->current_view());
        QVERIFY(ui->save_config());
        QCOMPARE(s.dialogs.shown.back().title, QString("Saved"));
        QCOMPARE(s.dialogs.shown.back().text, QString("Configuration saved!"));
        std::ifstream in(s.site.config_path);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        QCOMPARE(qs(text), QString("{}"));
    }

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
        const std::string first = *ui->current_room;
        retype(field(*ui, "folder_name"), "Typed");
        click(ui->add_section_button);
        s.settle();
        const std::string key = expected.toStdString();
        // The section on show was harvested before the new one was shown.
        QCOMPARE_JSON(ui->data[first]["folder_name"], "Typed");
        QCOMPARE(qs(keys_of(ui->data).back()), expected);
        QCOMPARE(ui->data[key].dump(),
                 std::string(R"({"room_available":false,"folder_name":"New Section"})"));
        QCOMPARE(ui->current_room.value_or(""), key);
        QCOMPARE(name_field(*ui)->text(), qs(display_name(key))); // New Section, New Section 1, ...
        QVERIFY(!available_toggle(*ui)->isChecked());
        QCOMPARE(qsl(ui->widgets->keys()), QStringList({"room_available", "folder_name"}));
        QCOMPARE(field(*ui, "folder_name")->text(), QString("New Section"));
        QVERIFY(s.saved() == config); // nothing saved
    }

    void deleteSection_asksWithKey_noKeepsYesRemoves() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        s.dialogs.answers = {false, true};
        click(ui->delete_section_button);
        s.settle();
        QCOMPARE(s.dialogs.shown.back().kind, QString("question"));
        QCOMPARE(s.dialogs.shown.back().title, QString("Delete"));
        QCOMPARE(s.dialogs.shown.back().text, QString("Delete section 'open_office'?"));
        QVERIFY(ui->data.contains("open_office"));
        QCOMPARE(ui->current_room.value_or(""), std::string("open_office"));

        click(ui->delete_section_button);
        s.settle();
        QVERIFY(!ui->data.contains("open_office"));
        QVERIFY(!ui->view_cache.contains("open_office"));
        QCOMPARE(qsl(tree_keys(*ui)), QStringList({"foh_lobby", "guard_house"}));
        QCOMPARE(ui->current_room.value_or(""), std::string("foh_lobby"));
        QCOMPARE(name_field(*ui)->text(), QString("Foh Lobby"));
        QCOMPARE_JSON(s.saved(), two_rooms()); // nothing saved
    }

    void deleteLastSection_blanksDetail_buttonsThenDoNothing() {
        EditorSite s(Json::parse(R"({"only": {"folder_name": "Only"}})"));
        auto ui = s.open();
        s.dialogs.default_answer = true;
        click(ui->delete_section_button);
        s.settle();
        QVERIFY(ui->data.empty());
        QVERIFY(!ui->current_room);
        QCOMPARE(ui->tree->topLevelItemCount(), 0);
        QCOMPARE(ui->header_frame->findChildren<QWidget*>().size(), 0);
        QCOMPARE(ui->scrollable_frame->findChildren<QWidget*>().size(), 0);
        const std::size_t shown = s.dialogs.shown.size();
        click(ui->delete_section_button);
        click(ui->add_attribute_button);
        s.settle();
        QCOMPARE(s.dialogs.shown.size(), shown);
        QVERIFY(!ui->last_add_dialog());
    }

    void selection_isHandledQueuedAgainstFinalSelection() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        retype(field(*ui, "desk_count"), "7");
        // A click changes the selection; the section changes only once the
        // event loop runs.
        user_select(*ui, "foh_lobby");
        QCOMPARE(ui->current_room.value_or(""), std::string("open_office"));
        // The editor's own selections: several in a row are all handled
        // against the last one.
        ui->select_tree_item("open_office");
        ui->select_tree_item("guard_house");
        QCOMPARE(ui->current_room.value_or(""), std::string("open_office"));
        s.settle();
        QCOMPARE(ui->current_room.value_or(""), std::string("guard_house"));
        QCOMPARE(name_field(*ui)->text(), QString("Guard House"));
        // The section left behind was harvested once, before the switch.
        QCOMPARE_JSON(ui->data["open_office"]["desk_count"], Json(7));
        QVERIFY(!ui->view_cache.contains("foh_lobby") || ui->data.contains("foh_lobby"));
    }

    void reselectingSectionOnShow_rebuildsFromDataWithoutHarvest() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        retype(field(*ui, "desk_count"), "9");
        ui->select_tree_item("open_office");
        s.settle();
        QCOMPARE_JSON(ui->data["open_office"]["desk_count"], Json(4));
        QCOMPARE(field(*ui, "desk_count")->text(), QString("4"));
    }

    void renameThenSave_movesToEndAndStaysSelected() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        retype(name_field(*ui), "  Big Office ");
        click(ui->save_config_button);
        s.settle();
        QCOMPARE(qsl(keys_of(s.saved())), QStringList({"foh_lobby", "guard_house", "big_office"}));
        QCOMPARE(qsl(tree_keys(*ui)), QStringList({"foh_lobby", "guard_house", "big_office"}));
        QCOMPARE(ui->current_room.value_or(""), std::string("big_office"));
        QCOMPARE(ui->tree->selectedItems().front()->text(1), QString("Big Office"));
        QCOMPARE(name_field(*ui)->text(), QString("Big Office"));
        QCOMPARE_JSON(s.saved()["big_office"]["desk_count"], Json(4));
    }

    void renameOntoOtherSectionOrEmpty_isRefusedAndKeepsKey_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("existing") << "Foh Lobby"
                                  << "A section named 'foh_lobby' already exists.";
        QTest::newRow("empty") << "   "
                               << "The section name cannot be empty.";
    }
    void renameOntoOtherSectionOrEmpty_isRefusedAndKeepsKey() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        EditorSite s(two_rooms());
        auto ui = s.open();
        retype(name_field(*ui), name);
        retype(field(*ui, "desk_count"), "5");
        QVERIFY(ui->save_config());
        s.settle();
        QCOMPARE(s.dialogs.shown.front().kind, QString("error"));
        QCOMPARE(s.dialogs.shown.front().text, message);
        const Json saved = s.saved();
        QCOMPARE(qsl(keys_of(saved)), QStringList({"open_office", "foh_lobby", "guard_house"}));
        QCOMPARE_JSON(saved["open_office"]["desk_count"], Json(5));
        QCOMPARE_JSON(saved["foh_lobby"], two_rooms()["foh_lobby"]);
        QCOMPARE(name_field(*ui)->text(), QString("Open Office"));
    }

    void staleItemAfterRename_selectingItNeverWritesOldKeyBack() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        retype(name_field(*ui), "Big Office");
        user_select(*ui, "foh_lobby");
        s.settle();
        QVERIFY(ui->data.contains("big_office"));
        QVERIFY(ui->tree_item("open_office")); // not rebuilt yet
        user_select(*ui, "open_office");
        s.settle();
        QVERIFY(!ui->data.contains("open_office"));
        QCOMPARE(qsl(keys_of(ui->data)), QStringList({"foh_lobby", "guard_house", "big_office"}));
        QCOMPARE(qsl(tree_keys(*ui)), qsl(keys_of(ui->data)));
        QVERIFY(ui->current_room && ui->data.contains(*ui->current_room));
        QVERIFY(ui->save_config());
        QVERIFY(!s.saved().contains("open_office"));
    }

    void roomAvailableToggle_changesDataAndIconAtOnce() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        user_select(*ui, "guard_house");
        s.settle();
        QCOMPARE(ui->tree_item("guard_house")->text(0), QString::fromUtf8("\u274c"));
        click(available_toggle(*ui));
        QCOMPARE_JSON(ui->data["guard_house"]["room_available"], Json(true));
        QCOMPARE(qsl(keys_of(ui->data["guard_house"])),
                 QStringList({"folder_name", "room_available"}));
        QCOMPARE(ui->tree_item("guard_house")->text(0), QString::fromUtf8("\u2705"));
        QCOMPARE(ui->tree->topLevelItemCount(), 3);
    }

    void saveFailure_showsErrorKeepsHarvestAndScriptDoesNotRun() {
        EditorSite s(two_rooms());
        auto ui = s.open();
        bool ran = false;
        ui->set_script_runner(
            [&](const std::filesystem::path&, const ScriptOptions&) { ran = true; });
        retype(field(*ui, "desk_count"), "6");
        std::filesystem::remove(s.site.config_path);
        std::filesystem::create_directory(s.site.config_path); // cannot be replaced by a file
        QVERIFY(!ui->save_config());
        QCOMPARE(s.dialogs.shown.back().kind, QString("error"));
        QCOMPARE(s.dialogs.shown.back().title, QString("Error"));
        QVERIFY(!s.dialogs.shown.back().text.isEmpty());
        QCOMPARE_JSON(ui->data["open_office"]["desk_count"], Json(6));
        click(ui->run_script_button);
        s.settle();
        QVERIFY(!ran);
        QVERIFY(!ui->script_running());
    }

    void texts_areShownLiterally() {
        EditorSite s(Json::parse(R"({"<b>r&d</b>": {"folder_name": "<i>A&B</i>"}})"));
        auto ui = s.open();
        QCOMPARE(ui->run_script_button->literalText(), QString("Save & Run Script"));
        QCOMPARE(ui->run_script_button->text(), QString("Save && Run Script"));
        QCOMPARE(ui->tree->topLevelItem(0)->text(1), QString("<B>R&D</B>"));
        QCOMPARE(name_field(*ui)->text(), QString("<B>R&D</B>"));
        QCOMPARE(field(*ui, "folder_name")->text(), QString("<i>A&B</i>"));
        for (QLabel* label : ui->findChildren<QLabel*>())
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
        s.dialogs.answers = {false};
        click(ui->delete_section_button);
        QCOMPARE(s.dialogs.shown.back().text, QString("Delete section '<b>r&d</b>'?"));
    }
};

QTEST_MAIN(ConfigUiTest)
#include "config_ui_test.moc"
