// The section form: rows by weight, locator fields, field kinds and the
// harvest, the delete buttons with their hover highlight, and what the form
// tells the window.

#include <QEnterEvent>
#include <QGridLayout>
#include <QSignalSpy>

#include "editor_fixture.h"
#include "support/qt_test_registry.h"
#include "widgets/elided_label.h"
#include "widgets/theme.h"

using namespace plotwell;
using namespace plotwell::test;

namespace {

// Display names of the rows, top to bottom.
QStringList row_names(const ConfigUI& ui) {
    // Goes by grid position, so the names come out in the order the user sees; child order in the
    // widget tree would not show a wrong placement.
    QStringList names;
    // The cast is unchecked: these tests rely on the rows panel being laid out by a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(rows_panel(ui)->layout());
    for (int r = 0; r < grid->rowCount(); ++r) {
        QLayoutItem* item = grid->itemAtPosition(r, 0);
        // A grid row with nothing in column 0 is skipped. A widget that does stand there must have
        // an ElidedLabel below it, since the result of findChild is used at once.
        if (item && item->widget())
            names << item->widget()->findChild<ElidedLabel*>()->fullText();
    }
    return names;
}

// Sends the enter or leave event straight to the widget. sendEvent returns after delivery, so a
// test can check the buttons on its next line, without a real mouse or an event loop turn.
void hover(QWidget* w, bool enter) {
    if (enter) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
}

// The Solid variant is how these tests see the highlight; a button at rest has another variant.
bool solid(ColorButton* b) {
    return b->variant() == ColorButton::Variant::Solid;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name. As the class is declared in a .cpp file, the moc output has to be
// included below it.
class SectionFormTest : public QObject {
    Q_OBJECT
private slots:
    void rows_followWeightThenSectionOrder() {
        // The keys stand in a mixed order on purpose, with zeta ahead of most known keys and alpha
        // ahead of the locator, so neither section order alone nor the alphabet gives the expected
        // rows.
        EditorSite s(Json::parse(R"({
            "foh_lobby": {"room_available": false, "folder_name": "FOH Lobby",
                "number_of_vms_printers": 1, "badge_supplies": true, "zeta": 1,
                "number_of_fargo_printers": 1, "number_of_phones": 2, "alpha": "x",
                "room_locator": "ABC.01.A.01", "number_of_monitors": 1,
                "number_of_paper_printers": 1, "number_of_laptops": 1,
                "number_of_desktops": 1, "max_pod_desk_size": 8, "pod_counts": {}}
        })"));
        // The window is declared after the site and so is destroyed before it; the other tests
        // here keep the same order.
        auto ui = s.open();
        // Fifteen keys give twelve rows: room_available, max_pod_desk_size and pod_counts get
        // none. Number Of Paper Printers moves up from eleventh key to third row, while the
        // unknown keys sink to the end and keep their section order, Zeta before Alpha.
        QCOMPARE(row_names(*ui),
                 QStringList({"Folder Name", "Room Locator", "Number Of Paper Printers",
                              "Number Of Phones", "Number Of Laptops", "Number Of Desktops",
                              "Number Of Monitors", "Number Of Vms Printers", "Badge Supplies",
                              "Number Of Fargo Printers", "Zeta", "Alpha"}));
        // Descriptions under catalogue names; none for unknown keys.
        QVERIFY(rows_panel(*ui)->findChildren<QLabel*>().size() >= 10);
        // The folder name is the one row checked to have no delete button; an unknown key such as
        // zeta can be deleted.
        QVERIFY(!delete_button(*ui, "folder_name"));
        QVERIFY(delete_button(*ui, "zeta"));
        QCOMPARE(delete_button(*ui, "zeta")->literalText(), QString::fromUtf8("\u00d7"));
        // Checked in two ways: the key is not bound to a field, and no widget carries it as object
        // name either.
        QVERIFY(!bound_keys(*ui).contains("max_pod_desk_size"));
        QVERIFY(!rows_panel(*ui)->findChild<QWidget*>("max_pod_desk_size"));
    }

    void locatorFields_dropAndRestoreSitePrefix() {
        // Three cases of prefix: one stored with it, one without it, and one that begins with the
        // same letters but is no match, because the dot belongs to the prefix.
        EditorSite s(Json::parse(R"({"r": {"folder_name": "R", "room_locator": "ABC.01.B.09",
            "desks_start_locator": "01.X.XX", "desks_end_locator": "ABCD.1"}})"));
        auto ui = s.open();
        QCOMPARE(field(*ui, "room_locator")->text(), QString("01.B.09"));
        QCOMPARE(field(*ui, "desks_start_locator")->text(), QString("01.X.XX"));
        QCOMPARE(field(*ui, "desks_end_locator")->text(), QString("ABCD.1"));
        QStringList grey;
        for (QLabel* l : rows_panel(*ui)->findChildren<QLabel*>())
            grey << l->text();
        // One prefix label for each of the three locator fields, even where the stored text did
        // not begin with the prefix.
        QVERIFY(grey.count("ABC.") == 3);
        QVERIFY(grey.contains("A"));
        retype(field(*ui, "desks_end_locator"), "");
        ui->harvest_view();
        QCOMPARE_JSON(ui->config()["r"]["room_locator"], Json("ABC.01.B.09"));
        // Nobody typed in this field, yet the harvest changes it: 01.X.XX was stored without the
        // prefix and is written back with it.
        QCOMPARE_JSON(ui->config()["r"]["desks_start_locator"], Json("ABC.01.X.XX"));
        QCOMPARE_JSON(ui->config()["r"]["desks_end_locator"], Json(""));
    }

    // The suffix is the letter at the pod size's place in the alphabet: 1 gives A, 8 gives H and
    // 12 gives L. Without a stored size the form shows H, the same as for 8.
    void endLocatorSuffix_followsStoredPodSize_data() {
        QTest::addColumn<QString>("size"); // JSON, or empty for none
        QTest::addColumn<QString>("suffix");
        QTest::newRow("8") << "8"
                           << "H";
        QTest::newRow("1") << "1"
                           << "A";
        // The inner quotes make this a JSON string, so a size stored as text must be read like a
        // number.
        QTest::newRow("text 12") << "\"12\""
                                 << "L";
        QTest::newRow("0") << "0"
                           << "";
        QTest::newRow("unreadable") << "\"x\""
                                    << "";
        QTest::newRow("absent") << ""
                                << "H";
    }
    void endLocatorSuffix_followsStoredPodSize() {
        QFETCH(QString, size);
        QFETCH(QString, suffix);
        Json room = Json::parse(R"({"folder_name": "R", "desks_end_locator": "ABC.01.E.44"})");
        // The key is added only when the row has a size, which keeps an absent size apart from one
        // that is present but unreadable.
        if (!size.isEmpty())
            room["max_pod_desk_size"] = Json::parse(size.toStdString());
        EditorSite s(Json{{"r", room}});
        auto ui = s.open();
        QCOMPARE(end_suffix(*ui), suffix);
    }

    void harvest_convertsByKind() {
        // The type of each stored value decides how its field is read back, so the section holds
        // flags, whole numbers, fractions, text and a null.
        EditorSite s(Json::parse(R"({"r": {"room_available": true, "folder_name": "R",
            "desk_count": 3, "number_of_phones": 2, "number_of_laptops": 1, "ratio": 2.5,
            "scale": 2.5, "note": "hi", "badge_supplies": false, "odd": null}})"));
        auto ui = s.open();
        // Spaces around the number and a leading plus sign are accepted: this is stored as the
        // number 12.
        retype(field(*ui, "desk_count"), " +12 ");
        retype(field(*ui, "number_of_phones"), "twelve");
        retype(field(*ui, "number_of_laptops"), "");
        // The field held 2.5, so the text is read as a floating point number and stays one,
        // although 1000 is whole.
        retype(field(*ui, "scale"), "1e3");
        // Digits typed into a field that held text stay text, so a note never turns into a number.
        retype(field(*ui, "note"), "7");
        click(toggle(*ui, "badge_supplies"));
        ui->harvest_view();
        const Json& r = ui->config()["r"];
        QCOMPARE_JSON(r["desk_count"], Json(12));
        QCOMPARE_JSON(r["number_of_phones"], Json("twelve"));
        QCOMPARE_JSON(r["number_of_laptops"], Json(""));
        QVERIFY(r["ratio"].is_number_float() && r["ratio"].get<double>() == 2.5);
        QVERIFY(r["scale"].is_number_float() && r["scale"].get<double>() == 1000.0);
        QCOMPARE_JSON(r["note"], Json("7"));
        QCOMPARE_JSON(r["badge_supplies"], Json(true));
        // A null comes back as a string. Only the type is checked here, not the content.
        QVERIFY(r["odd"].is_string());
        QCOMPARE(keys_of(r).front(), std::string("room_available"));
        QCOMPARE_JSON(r["room_available"], Json(true));

        // A count stored as text stays a text row: digits typed later stay text.
        ui->select_tree_item("r");
        s.settle();
        // The reselected section shows the harvested number, so the spaces and the plus sign typed
        // before are gone.
        QCOMPARE(field(*ui, "desk_count")->text(), QString("12"));
        retype(field(*ui, "number_of_phones"), "4");
        ui->harvest_view();
        QCOMPARE_JSON(ui->config()["r"]["number_of_phones"], Json("4"));
    }

    void harvest_addsRoomAvailableFirst_andRenamesNonCanonicalKey() {
        // The folder name L differs from the key, which shows that the new key lobby is made from
        // the old key Lobby and not from the name.
        EditorSite s(Json::parse(R"({"Lobby": {"folder_name": "L"}, "b": {"folder_name": "B"}})"));
        auto ui = s.open();
        ui->harvest_view();
        QCOMPARE(qsl(keys_of(ui->config())), QStringList({"b", "lobby"}));
        // Comparing the dumped text also checks the key order: the added room_available must stand
        // before folder_name.
        QCOMPARE(ui->config()["lobby"].dump(),
                 std::string(R"({"room_available":false,"folder_name":"L"})"));
        // The selection and the form's own key must both move with the rename; otherwise they
        // would still point at Lobby, a key the config no longer has.
        QCOMPARE(ui->current_section().value_or(""), std::string("lobby"));
        QCOMPARE(section_form(*ui)->key(), std::string("lobby"));
    }

    void hover_highlightsDependenciesBothWays() {
        EditorSite s(Json::parse(R"({"r": {"folder_name": "R", "desks_start_locator": "ABC.01.E.41",
            "desks_end_locator": "ABC.01.E.44", "variable_pod_sizes": false, "desk_count": 1,
            "number_of_phones": 1}})"));
        auto ui = s.open();
        auto* start = delete_button(*ui, "desks_start_locator");
        auto* end = delete_button(*ui, "desks_end_locator");
        auto* vps = delete_button(*ui, "variable_pod_sizes");
        auto* desks = delete_button(*ui, "desk_count");
        auto* phones = delete_button(*ui, "number_of_phones");
        hover(start, true);
        // The hovered button lights up together with its related ones. Desk count and phones have
        // no tie to the locators and must stay as they were.
        QVERIFY(solid(start) && solid(end) && solid(vps));
        QVERIFY(!solid(desks) && !solid(phones));
        hover(start, false);
        // All five are checked, since leaving must clear the related buttons as well as the one
        // the pointer was on.
        for (auto* b : {start, end, vps, desks, phones})
            QVERIFY(!solid(b));
        // variable_pod_sizes names both locators; the end locator names it.
        hover(vps, true);
        QVERIFY(solid(start) && solid(end) && solid(vps) && !solid(desks));
        hover(vps, false);
    }

    void deleteAttribute_keepsOtherEditsAndDependents() {
        EditorSite s(Json::parse(R"({"r": {"folder_name": "R", "desks_start_locator": "ABC.01.E.41",
            "desks_end_locator": "ABC.01.E.44", "desk_count": 2}})"));
        auto ui = s.open();
        // This edit is not harvested by the test. The 9 expected below gets into the config only
        // because the delete click takes in pending edits first.
        retype(field(*ui, "desk_count"), "9");
        click(delete_button(*ui, "desks_end_locator"));
        s.settle();
        QVERIFY(!ui->config()["r"].contains("desks_end_locator"));
        QCOMPARE_JSON(ui->config()["r"]["desk_count"], Json(9));
        // Deleting one end of the range leaves the other: the highlight shows a relation, but the
        // click removes a single key.
        QVERIFY(ui->config()["r"].contains("desks_start_locator"));
        QVERIFY(!field(*ui, "desks_end_locator"));
        QCOMPARE(field(*ui, "desk_count")->text(), QString("9"));
        // Three keys remain, and folder_name has no delete button, which leaves
        // desks_start_locator and desk_count.
        QCOMPARE(delete_buttons(*ui).size(), 2);
    }

    void deletingVariablePodSizes_keepsStoredPodSizes() {
        EditorSite s(Json::parse(R"({"r": {"folder_name": "R", "desks_start_locator": "ABC.01.E.41",
            "desks_end_locator": "ABC.01.E.44", "variable_pod_sizes": true,
            "max_pod_desk_size": 6, "pod_counts": {"41": "5"}}})"));
        auto ui = s.open();
        click(delete_button(*ui, "variable_pod_sizes"));
        s.settle();
        // The harvest before deleting wrote them from the pod size editor;
        // with no editor left to show them, the next one keeps them as stored.
        const Json before = ui->config()["r"];
        // Has to come before the comparison below: reading a missing key from a const Json with []
        // is undefined.
        QVERIFY(before.contains("pod_counts"));
        // This second harvest is the real test: with the flag's row gone, the pod keys have to be
        // carried over from the stored section.
        ui->harvest_view();
        QCOMPARE_JSON(ui->config()["r"]["pod_counts"], before["pod_counts"]);
        QCOMPARE_JSON(ui->config()["r"]["max_pod_desk_size"], Json(6));
    }

    // Keys that no row shows survive a save: without them the next run
    // would make no pod desks for the section.
    void save_keepsKeysNoRowShows_data() {
        // The rows pass the section as JSON text. Both begin with room_available and end with the
        // pod keys, which is the order a save writes, so whole sections can be compared.
        QTest::addColumn<QString>("section");
        QTest::newRow("no variable_pod_sizes key")
            << R"({"room_available": true, "folder_name": "R", "desks_start_locator": "ABC.01.E.41",
                  "desks_end_locator": "ABC.01.E.44", "max_pod_desk_size": 6,
                  "pod_counts": {"41": "5"}})";
        QTest::newRow("variable_pod_sizes not a flag")
            << R"({"room_available": true, "folder_name": "R", "variable_pod_sizes": "yes",
                  "max_pod_desk_size": 4, "pod_counts": {"1": "2"}})";
    }
    void save_keepsKeysNoRowShows() {
        QFETCH(QString, section);
        const Json stored = Json::parse(section.toStdString());
        EditorSite s(Json{{"r", stored}});
        auto ui = s.open();
        // Nothing is edited before the save, so any difference from the stored section comes from
        // the harvest itself.
        QVERIFY(ui->save_config());
        const Json saved = s.saved()["r"];
        QCOMPARE_JSON(saved["max_pod_desk_size"], stored["max_pod_desk_size"]);
        QCOMPARE_JSON(saved["pod_counts"], stored["pod_counts"]);
        // Nothing else moved: the kept keys follow the rows.
        QCOMPARE_JSON(saved, stored);
    }

    // The form on its own: built from key, section and site prefix, it
    // reports clicks by signals and gives its content back by harvest().
    void form_harvestsNameAndAttributesAndSignalsTheWindow() {
        const Json section = Json::parse(R"({"room_available": false, "folder_name": "R",
            "room_locator": "ABC.01.B.09", "desk_count": 3, "max_pod_desk_size": 5})");
        // The site prefix is passed without its dot, although the locators in the section carry it
        // as "ABC.".
        SectionForm form("r", section, "ABC");
        form.show();
        // The spies have to be in place before the clicks below, as a spy records only what is
        // emitted after it was made.
        QSignalSpy available(&form, &SectionForm::availabilityChanged);
        QSignalSpy deleted(&form, &SectionForm::deleteRequested);
        QSignalSpy renamed(&form, &SectionForm::renamed);

        // Widgets are found by object name: an attribute's field has the bare key, its delete
        // button has delete_ before the key, and the name has a field name of its own.
        retype(form.findChild<QLineEdit*>("name_field"), "Big Room");
        retype(form.findChild<QLineEdit*>("desk_count"), "4");
        click(form.findChild<ToggleSwitch*>("room_available_toggle"));
        QCOMPARE(available.size(), 1);
        QCOMPARE(available.at(0).at(0).toBool(), true);
        // The click only asks for the deletion. The form keeps the row, so room_locator is still
        // in the harvest below.
        click(form.findChild<ColorButton*>("delete_room_locator"));
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.at(0).at(0).value<std::string>(), std::string("room_locator"));

        const SectionForm::Harvest harvest = form.harvest();
        // The typed name comes back here alone; folder_name in the attributes is still the old R,
        // so a caller has to bring the two together.
        QCOMPARE(harvest.name, std::string("Big Room"));
        QCOMPARE_JSON(harvest.attributes,
                      Json::parse(R"({"room_available": true, "folder_name": "R",
                          "room_locator": "ABC.01.B.09", "desk_count": 4,
                          "max_pod_desk_size": 5})"));

        form.move_to("big_room");
        QCOMPARE(form.key(), std::string("big_room"));
        QCOMPARE(renamed.size(), 1);
        // The signal carries the old key; the new one can be read from key(), which has already
        // changed.
        QCOMPARE(renamed.at(0).at(0).value<std::string>(), std::string("r"));
        // Moving to the key it already has must not emit again, so the count stays at one.
        form.move_to("big_room");
        QCOMPARE(renamed.size(), 1);
    }

    // --- Fields a run would not read ----------------------------------

    // A count or pod locator that a run would not read is marked while it
    // is typed (frame and the reason as tooltip) and stored as typed; the
    // mark goes once the text reads.
    void unreadableField_isMarkedWhileTypedAndStoredAsTyped_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason"); // empty: no mark
        // JSON text, parsed before comparing: a bare 8 expects a number, while "eight" with its
        // inner quotes expects a string.
        QTest::addColumn<QString>("stored");
        QTest::addRow("count in words") << "desk_count"
                                        << "eight"
                                        << "'eight' does not read as a whole number: a run makes "
                                           "nothing for it."
                                        << R"("eight")";
        QTest::addRow("count in digits") << "desk_count"
                                         << "8"
                                         << ""
                                         << "8";
        QTest::addRow("emptied count") << "number_of_phones"
                                       << ""
                                       << "Empty: a run reads no number here, and makes nothing "
                                          "for it."
                                       << R"("")";
        // The reason quotes the locator as the field shows it, without the site prefix, while the
        // stored value has the prefix put back.
        QTest::addRow("end locator without pod number")
            << "desks_end_locator"
            << "01.E"
            << "'01.E' does not end in a pod number: a run "
               "makes no pod desks."
            << R"("ABC.01.E")";
        // Everything before the pod number has to agree: 02.E against the start locator's 01.E.
        QTest::addRow("end locator of another floor")
            << "desks_end_locator"
            << "02.E.45"
            << "'02.E.45' has another prefix than the start locator '01.E.41': a run makes no "
               "pod desks."
            << R"("ABC.02.E.45")";
        // The prefixes agree here, so only the numbers decide: 40 lies below the start's 41.
        QTest::addRow("range backwards") << "desks_end_locator"
                                         << "01.E.40"
                                         << "The range from '01.E.41' to '01.E.40' runs "
                                            "backwards: a run makes no pod desks."
                                         << R"("ABC.01.E.40")";
        // Only counts and the two pod locators are checked, so this text gets no mark, but it
        // still gets the site prefix.
        QTest::addRow("room locator takes any text") << "room_locator"
                                                     << "lobby"
                                                     << ""
                                                     << R"("ABC.lobby")";
    }
    void unreadableField_isMarkedWhileTypedAndStoredAsTyped() {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        QFETCH(QString, stored);
        EditorSite s(Json::parse(R"({"r": {"room_available": true, "folder_name": "R",
            "room_locator": "ABC.01.B", "desk_count": 4, "number_of_phones": 2,
            "desks_start_locator": "ABC.01.E.41", "desks_end_locator": "ABC.01.E.45",
            "max_pod_desk_size": 8}})"));
        auto ui = s.open();
        QLineEdit* edit = field(*ui, key.toStdString());
        QVERIFY(edit);
        // The stored section reads throughout, so a mark seen later comes from the typed text.
        QCOMPARE(edit->property("reads").toBool(), true);
        QVERIFY(edit->toolTip().isEmpty());
        retype(edit, typed);
        // An empty reason column doubles as the expectation that the text reads, here and in the
        // checks after it.
        QCOMPARE(edit->property("reads").toBool(), reason.isEmpty());
        QCOMPARE(edit->toolTip(), reason);
        QCOMPARE(edit->styleSheet().contains(role_color(ColorRole::Danger).name()),
                 !reason.isEmpty());
        // A mark does not block saving: the save must succeed for the unreadable rows too.
        QVERIFY(ui->save_config());
        QCOMPARE_JSON(s.saved()["r"][key.toStdString()], Json::parse(stored.toStdString()));
        // Reopened, the stored text is still marked.
        ui.reset();
        auto again = s.open();
        // The field has to be looked up again, because the earlier pointer belonged to the window
        // destroyed above.
        edit = field(*again, key.toStdString());
        QCOMPARE(edit->property("reads").toBool(), reason.isEmpty());
        // Typing a text that reads takes the mark away.
        retype(edit, key.contains("locator") ? "01.E.45" : "3");
        // The replacement texts suit every row: 01.E.45 makes a valid range with the start
        // 01.E.41, and 3 is a whole number.
        QCOMPARE(edit->property("reads").toBool(), true);
        QVERIFY(edit->toolTip().isEmpty());
        QVERIFY(edit->styleSheet().isEmpty());
    }

    // The end locator's mark follows the start locator as that is typed.
    void endLocatorMark_followsTheStartLocator() {
        EditorSite s(Json::parse(R"({"r": {"room_available": true, "folder_name": "R",
            "desks_start_locator": "ABC.01.E.41", "desks_end_locator": "ABC.02.E.45",
            "max_pod_desk_size": 8}})"));
        auto ui = s.open();
        QLineEdit* end = field(*ui, "desks_end_locator");
        // The mark is there on opening, before anything is typed, because the stored locators have
        // prefixes 01.E and 02.E.
        QCOMPARE(end->property("reads").toBool(), false);
        // Only the start is typed, yet the end must be judged anew: 02.E.41 to 02.E.45 is a valid
        // range.
        retype(field(*ui, "desks_start_locator"), "02.E.41");
        QCOMPARE(end->property("reads").toBool(), true);
        QCOMPARE(field(*ui, "desks_start_locator")->property("reads").toBool(), true);
        retype(field(*ui, "desks_start_locator"), "02.E.46");
        // With a start of 46 and an end of 45 the reason appears on the end locator, though the
        // start was the field typed in.
        QVERIFY(end->toolTip().contains("runs backwards"));
    }
};

namespace {
// The initialiser of this constant registers the test as a side effect when the program starts, so
// no list of tests has to name it. The value itself is not used here.
const int registered = plotwell::testing::add_qt_test(
    "SectionFormTest", &plotwell::testing::make_qt_test<SectionFormTest>);
} // namespace
#include "section_form_test.moc"
