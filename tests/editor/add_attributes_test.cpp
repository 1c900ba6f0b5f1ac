// The Add-attributes dialog: its pull-in and conflict rules as plain state,
// then the same through the dialog's switches, and adding to the section.

#include "config/catalogue.h"
#include "editor/add_attributes_dialog.h"
#include "editor/attribute_choice.h"
#include "editor_fixture.h"
#include "support/qt_test_registry.h"

using namespace plotwell;
using namespace plotwell::test;

namespace {

// The two keys a section has right after "add section", so the other catalogue keys are still on
// offer.
const std::set<std::string> kNewSection{"room_available", "folder_name"};

QStringList names(const std::vector<std::string>& keys) {
    return qsl(keys);
}

// Returns the dialog the click has just opened. The pointer is good for that one opening only:
// call this again after the dialog has closed.
AddAttributesDialog* open_dialog(ConfigUI& ui) {
    click(footer_button(ui, "add_attribute_button"));
    return last_add_dialog(ui);
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data", so such a pair must be renamed together.
class AddAttributesTest : public QObject {
    Q_OBJECT
private slots:
    void offered_areMissingCatalogueKeysByWeight() {
        QCOMPARE(
            names(offered_keys(kNewSection)),
            QStringList({"room_locator", "desks_start_locator", "desks_end_locator", "desk_count",
                         "unique_desk_numbers", "variable_pod_sizes", "number_of_paper_printers",
                         "number_of_phones", "number_of_laptops", "number_of_desktops",
                         "number_of_monitors", "badge_supplies", "number_of_vms_printers",
                         "number_of_fargo_printers", "helpdesk_accessories", "av_rack"}));
        // Neither of the two starting keys conflicts with an offered one, so a new section begins
        // with every box enabled.
        QVERIFY(initial_choice(kNewSection).disabled_keys().empty());
        // With all but two keys present, those two remain in catalogue order: badge_supplies
        // before av_rack, although a sorted set would put them the other way round.
        std::set<std::string> all;
        for (const auto& e : default_attributes())
            if (e.key != "av_rack" && e.key != "badge_supplies")
                all.insert(e.key);
        QCOMPARE(names(offered_keys(all)), QStringList({"badge_supplies", "av_rack"}));
    }

    // Clicks in order on a new section, then the checked and disabled keys.
    void clicks_pullInDependenciesAndDisableConflicts_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QStringList>("disabled");
        // The six keys that are disabled together once the desk locators and variable pod sizes
        // are checked.
        const QStringList desk_family{"desk_count",         "unique_desk_numbers",
                                      "number_of_phones",   "number_of_laptops",
                                      "number_of_desktops", "number_of_monitors"};
        QTest::newRow("start locator")
            << QStringList{"desks_start_locator"}
            << QStringList{"desks_start_locator", "desks_end_locator", "variable_pod_sizes"}
            << desk_family;
        // The second click lands on a box that the first one pulled in, and unchecks only that
        // box. The start locator stays checked, and the conflicts stay in force.
        QTest::newRow("start then uncheck end")
            << QStringList{"desks_start_locator", "desks_end_locator"}
            << QStringList{"desks_start_locator", "variable_pod_sizes"} << desk_family;
        // Pulls in two keys but disables only part of the number_of_ keys: phones and desktops can
        // still be combined with a desk count.
        QTest::newRow("desk count")
            << QStringList{"desk_count"}
            << QStringList{"room_locator", "desk_count", "unique_desk_numbers"}
            << QStringList{"desks_start_locator", "desks_end_locator", "number_of_laptops",
                           "number_of_monitors"};
        QTest::newRow("phones") << QStringList{"number_of_phones"}
                                << QStringList{"number_of_phones"}
                                << QStringList{"desks_start_locator", "desks_end_locator"};
        QTest::newRow("monitors") << QStringList{"number_of_monitors"}
                                  << QStringList{"number_of_monitors"}
                                  << QStringList{"desks_start_locator", "desks_end_locator",
                                                 "desk_count"};
        // An enabled box may still conflict with a checked one; clicking it then drops the earlier
        // choice. Monitors goes, room_locator is pulled in, and desk_count, which monitors had
        // disabled, is free again.
        QTest::newRow("monitors then unique desks")
            << QStringList{"number_of_monitors", "unique_desk_numbers"}
            << QStringList{"room_locator", "unique_desk_numbers"}
            << QStringList{"desks_start_locator", "desks_end_locator"};
        // Pulling in reaches disabled boxes too: phones had disabled both locators, yet variable
        // pod sizes checks them and drops phones.
        QTest::newRow("phones then variable pods")
            << QStringList{"number_of_phones", "variable_pod_sizes"}
            << QStringList{"desks_start_locator", "desks_end_locator", "variable_pod_sizes"}
            << desk_family;
        QTest::newRow("disabled box ignores click")
            << QStringList{"number_of_phones", "desks_start_locator"}
            << QStringList{"number_of_phones"}
            << QStringList{"desks_start_locator", "desks_end_locator"};
    }
    void clicks_pullInDependenciesAndDisableConflicts() {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, checked);
        QFETCH(QStringList, disabled);
        ChoiceState state = initial_choice(kNewSection);
        // Clicks are replayed in row order, but the resulting lists come back in the order of the
        // offer. Clicking unique_desk_numbers gives room_locator first, so the expected columns
        // must be written in that order.
        for (const QString& k : clicks)
            click_attr(state, k.toStdString());
        QCOMPARE(names(state.checked_keys()), checked);
        QCOMPARE(names(state.disabled_keys()), disabled);
    }

    void presentKeys_disableFromTheStart() {
        // max_pod_desk_size is bound by the pod size editor of a
        // variable_pod_sizes row: unique desk numbers conflicts with it.
        ChoiceState state = initial_choice(
            {"room_available", "folder_name", "variable_pod_sizes", "max_pod_desk_size"});
        // Only the direct conflict is disabled. desk_count stays enabled, although on a new
        // section a click on it pulls in unique_desk_numbers.
        QCOMPARE(names(state.disabled_keys()), QStringList({"unique_desk_numbers"}));
        // A present key is never pulled in.
        state = initial_choice({"room_available", "folder_name", "room_locator"});
        click_attr(state, "desk_count");
        // On a new section the same click also checks room_locator; here the section already has
        // it.
        QCOMPARE(names(state.checked_keys()), QStringList({"desk_count", "unique_desk_numbers"}));
    }

    void dialog_mirrorsStatesOnSwitchesAndAddsDefaults() {
        EditorSite s(
            Json::parse(R"({"n": {"room_available": false, "folder_name": "New Section"}})"));
        auto ui = s.open();
        AddAttributesDialog* dialog = open_dialog(*ui);
        QVERIFY(dialog && dialog->isVisible() && !dialog->isModal());
        // The title shows the display name of the key "n", not the folder_name "New Section".
        QCOMPARE(dialog->windowTitle(), QString("Add Attributes: N"));
        QCOMPARE(dialog->size(), QSize(500, 600));
        QCOMPARE(dialog->checkbox("desks_start_locator")->literalText(),
                 QString("Desks Start Locator"));
        // Through the real switches: monitors, then unique desk numbers.
        click(dialog->checkbox("number_of_monitors"));
        QVERIFY(!dialog->checkbox("desk_count")->isEnabled());
        click(dialog->checkbox("unique_desk_numbers"));
        QVERIFY(dialog->checkbox("room_locator")->isChecked());
        QVERIFY(dialog->checkbox("unique_desk_numbers")->isChecked());
        // desk_count was disabled by monitors a moment ago; unchecking monitors must enable its
        // switch again without checking it.
        QVERIFY(!dialog->checkbox("desk_count")->isChecked() &&
                dialog->checkbox("desk_count")->isEnabled());
        QVERIFY(!dialog->checkbox("number_of_monitors")->isChecked());
        QVERIFY(!dialog->checkbox("desks_start_locator")->isEnabled());
        // The main window stays usable: an unsaved name edit is harvested first.
        retype(name_field(*ui), "Desk Room");
        // Now room_locator, desk_count and unique_desk_numbers are checked. Adding first harvests
        // the typed name, which renames "n" to "desk_room", and the new keys must land in the
        // renamed section.
        click(dialog->checkbox("desk_count"));
        click(dialog->findChild<ColorButton*>("add_selected_button"));
        s.settle();
        QVERIFY(!last_add_dialog(*ui));
        QVERIFY(!ui->config().contains("n"));
        // Comparing the dumped text also pins the key order: added keys follow the existing ones
        // in the order of the offer, not of the clicks.
        QCOMPARE(
            ui->config()["desk_room"].dump(),
            std::string(R"({"room_available":false,"folder_name":"New Section",)"
                        R"("room_locator":"01.X.XX","desk_count":1,"unique_desk_numbers":false})"));
        QCOMPARE(field(*ui, "room_locator")->text(), QString("01.X.XX"));
        QVERIFY(field(*ui, "desk_count"));
        QVERIFY(toggle(*ui, "unique_desk_numbers"));
        // The added default has no "ABC." prefix, and the field shows it that way. Harvesting puts
        // the prefix on, so "01.X.XX" becomes "ABC.01.X.XX" in the data.
        ui->harvest_view();
        QCOMPARE_JSON(ui->config()["desk_room"]["room_locator"], Json("ABC.01.X.XX"));
    }

    void dialog_cancelOrNothingChecked_changesNothing() {
        EditorSite s(Json::parse(R"({"n": {"folder_name": "N"}})"));
        auto ui = s.open();
        retype(field(*ui, "folder_name"), "Typed");
        AddAttributesDialog* dialog = open_dialog(*ui);
        click(dialog->checkbox("av_rack"));
        click(dialog->findChild<ColorButton*>("cancel_button"));
        s.settle();
        // Neither cancelling nor adding nothing harvests the form, so the data keeps "N" while the
        // field still holds "Typed".
        QCOMPARE_JSON(ui->config()["n"], Json::parse(R"({"folder_name": "N"})"));
        dialog = open_dialog(*ui);
        click(dialog->findChild<ColorButton*>("add_selected_button"));
        s.settle();
        QCOMPARE_JSON(ui->config()["n"], Json::parse(R"({"folder_name": "N"})"));
        // Rebuilding the form from the data would have put "N" back here, so this also shows that
        // the form was left alone.
        QCOMPARE(field(*ui, "folder_name")->text(), QString("Typed"));
    }

    void dialog_allPresent_showsCloseOnly() {
        // Filling the section from the catalogue itself keeps this test valid when attributes are
        // added there.
        Json r = {{"folder_name", "R"}};
        for (const auto& e : default_attributes())
            r[e.key] = default_for_added(e.key);
        EditorSite s(Json{{"r", r}});
        auto ui = s.open();
        AddAttributesDialog* dialog = open_dialog(*ui);
        QStringList texts;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            texts << l->text();
        // The list must match exactly, so a leftover heading or row label in the dialog would fail
        // here.
        QCOMPARE(texts, QStringList({"All known attributes already added."}));
        QCOMPARE(dialog->findChildren<ToggleSwitch*>().size(), 0);
        auto* close = dialog->findChild<ColorButton*>("close_button");
        QCOMPARE(close->literalText(), QString("Close"));
        click(close);
        s.settle();
        QVERIFY(!last_add_dialog(*ui));
    }
};

namespace {
// The initialiser runs during static initialisation, which registers the class without a central
// list to edit. The unnamed namespace lets other test files use the same constant name.
const int registered = plotwell::testing::add_qt_test(
    "AddAttributesTest", &plotwell::testing::make_qt_test<AddAttributesTest>);
} // namespace
#include "add_attributes_test.moc"
