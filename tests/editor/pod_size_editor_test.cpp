// The pod size editor under the variable_pod_sizes toggle.

#include "editor/pod_size_editor.h"
#include "editor_fixture.h"
#include "support/qt_test_registry.h"

using namespace plotwell;
using namespace plotwell::test;

namespace {

// Builds a config with a single row "r". An empty start or end leaves its key out instead of
// storing an empty string. The extra keys are written last, so they come after the fixed ones and
// replace any of the same name.
Json room(const std::string& start, const std::string& end, bool on, const Json& extra = {}) {
    Json r = {{"folder_name", "R"}};
    if (!start.empty())
        r["desks_start_locator"] = start;
    if (!end.empty())
        r["desks_end_locator"] = end;
    r["variable_pod_sizes"] = on;
    // The default argument is a null value, not an object, so calls without extras skip the loop.
    if (extra.is_object())
        for (const auto& [k, v] : extra.items())
            r[k] = v;
    return Json{{"r", r}};
}

// Finds the panel by its object name below the rows. The result is null when the row has no
// editor, and the helpers below use it unchecked, so a test without an editor has to look for the
// panel itself.
QWidget* pod_panel(const ConfigUI& ui) {
    return rows_panel(ui)->findChild<QWidget*>("pod_size_panel");
}

// Labels without text are left out, so a test compares just the words on show. The order is that
// of the child widgets, which the tests below rely on.
QStringList panel_labels(const ConfigUI& ui) {
    QStringList out;
    for (QLabel* l : pod_panel(ui)->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

QList<QLineEdit*> pod_entries(const ConfigUI& ui) {
    return pod_panel(ui)->findChildren<QLineEdit*>();
}

QStringList pod_row_labels(const ConfigUI& ui) {
    QStringList out;
    // The blank after "Pod" matters: "Desk Counts per Pod:" and "Default Pod Size:" do not start
    // this way and stay out.
    for (const QString& t : panel_labels(ui))
        if (t.startsWith("Pod "))
            out << t;
    return out;
}

} // namespace

// Qt Test runs the private slots. A slot whose name ends in _data gives the rows for the slot of
// the same name. As Q_OBJECT stands in a .cpp file, its moc output has to be included at the end.
class PodSizeEditorTest : public QObject {
    Q_OBJECT
private slots:
    void toggleOff_defaultSizeEntryDrivesEndSuffix() {
        EditorSite s(room("ABC.01.E.41", "ABC.01.E.44", false));
        auto ui = s.open();
        QCOMPARE(panel_labels(*ui), QStringList({"Default Pod Size:"}));
        QLineEdit* size = pod_entries(*ui).front();
        // No size is stored, so the entry starts at 8, and the suffix is the eighth letter, H.
        // Then 12 gives L and 0 gives no letter.
        QCOMPARE(size->text(), QString("8"));
        QCOMPARE(end_suffix(*ui), QString("H"));
        retype(size, "12");
        QCOMPARE(end_suffix(*ui), QString("L"));
        retype(size, "0");
        QCOMPARE(end_suffix(*ui), QString(""));
        // The 3 gives the suffix C before the x is typed. Text that is no number leaves the last
        // suffix standing, so C, and not a blank, shows that x changed nothing.
        retype(size, "3");
        retype(size, "x");
        QCOMPARE(end_suffix(*ui), QString("C"));
        // Harvest: the size as typed (not an integer here), no pod_counts.
        ui->harvest_view();
        QCOMPARE_JSON(ui->config()["r"]["max_pod_desk_size"], Json("x"));
        QVERIFY(!ui->config()["r"].contains("pod_counts"));
    }

    void toggleOn_listsPodsOfRange_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("rows");
        // The rows pin down how a range is read: 41 to 44 includes both ends.
        QTest::newRow("41-44") << "01.E.41"
                               << "01.E.44"
                               << QStringList{"Pod 41:", "Pod 42:", "Pod 43:", "Pod 44:"};
        // The start sets the number of digits: 041 to 43 gives 041, 042 and 043.
        QTest::newRow("padded") << "01.E.041"
                                << "01.E.43" << QStringList{"Pod 041:", "Pod 042:", "Pod 043:"};
        // The start's width is a minimum, so after 9 comes 10 with two digits.
        QTest::newRow("width 1") << "01.E.9"
                                 << "01.E.12"
                                 << QStringList{"Pod 9:", "Pod 10:", "Pod 11:", "Pod 12:"};
        // Just the last part of each locator makes the range; 01.E and 02.F need not agree.
        QTest::newRow("prefixes differ") << "01.E.41"
                                         << "02.F.42" << QStringList{"Pod 41:", "Pod 42:"};
        QTest::newRow("end blanks") << "01.E.41"
                                    << "01.E.42  " << QStringList{"Pod 41:", "Pod 42:"};
        QTest::newRow("reversed") << "01.E.44"
                                  << "01.E.41" << QStringList{};
    }
    void toggleOn_listsPodsOfRange() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QStringList, rows);
        // The site opens with another range and the toggle off. The list must therefore come from
        // the text typed into the fields, not from the stored locators.
        EditorSite s(room("ABC.01.E.1", "ABC.01.E.1", false));
        auto ui = s.open();
        retype(field(*ui, "desks_start_locator"), start);
        retype(field(*ui, "desks_end_locator"), end);
        click(toggle(*ui, "variable_pod_sizes"));
        QCOMPARE(pod_row_labels(*ui), rows);
        QVERIFY(panel_labels(*ui).contains("Desk Counts per Pod:"));
        for (QLineEdit* e : pod_entries(*ui))
            QCOMPARE(e->text(), QString("8"));
        if (!rows.isEmpty())
            QVERIFY(panel_labels(*ui).contains("(A-H)"));
        // The harvest writes one count per listed pod, untouched defaults included. The reversed
        // row lists none and has none stored, so its size is 0.
        ui->harvest_view();
        QCOMPARE(int(ui->config()["r"]["pod_counts"].size()), int(rows.size()));
    }

    void toggleOn_usesStoredCountsByExactPodId() {
        // The counts are stored here as one string in single quotes, not as an object, and the
        // editor has to read both forms. Pod ids match as text: '41' is not pod 041, which
        // therefore shows the default 6.
        EditorSite s(
            room("ABC.01.E.041", "ABC.01.E.043", true,
                 {{"pod_counts", "{'41': '5', '042': 27, '043': '0'}"}, {"max_pod_desk_size", 6}}));
        auto ui = s.open();
        QStringList texts;
        for (QLineEdit* e : pod_entries(*ui))
            texts << e->text();
        QCOMPARE(texts, QStringList({"6", "27", "0"}));
        // After Z the letters double, so 27 desks end at AA. A count of 0 keeps the brackets with
        // no end letter, while an emptied entry shows no range at all.
        QCOMPARE(panel_labels(*ui).filter("(A-"), QStringList({"(A-F)", "(A-AA)", "(A-)"}));
        retype(pod_entries(*ui)[0], "");
        QCOMPARE(panel_labels(*ui).filter("(A-"), QStringList({"(A-AA)", "(A-)"}));
        ui->harvest_view();
        // Harvested counts are strings: the stored number 27 becomes "27" and the emptied entry
        // "". The key '41' names no pod of the range and is gone. The default size stays the
        // number 6.
        QCOMPARE(ui->config()["r"]["pod_counts"].dump(),
                 std::string(R"({"041":"","042":"27","043":"0"})"));
        QCOMPARE_JSON(ui->config()["r"]["max_pod_desk_size"], Json(6));
    }

    void messages_forMissingOrInvalidLocators_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Set Start/End Locators first.";
        QTest::newRow("letter") << "01.E.4A"
                                << "Invalid Locator Format";
        // Twenty nines do not fit into a 64-bit integer. The expected text is just the start of
        // the message, since the test looks for labels containing it.
        QTest::newRow("huge") << "01.E.99999999999999999999"
                              << "Error parsing range: ";
    }
    void messages_forMissingOrInvalidLocators() {
        QFETCH(QString, end);
        QFETCH(QString, message);
        EditorSite s(room("ABC.01.E.41", "ABC.01.E.44", true, {{"pod_counts", {{"41", "3"}}}}));
        auto ui = s.open();
        retype(field(*ui, "desks_end_locator"), end);
        QVERIFY2(panel_labels(*ui).filter(message).size() == 1,
                 qPrintable(panel_labels(*ui).join('|')));
        QVERIFY(pod_row_labels(*ui).isEmpty());
        // No range to list: the stored counts stay.
        ui->harvest_view();
        QCOMPARE_JSON(ui->config()["r"]["pod_counts"], Json::parse(R"({"41": "3"})"));
    }

    // A range whose end comes before its start lists no pod; saving then
    // keeps every count, stored or typed.
    void reversedRange_saveKeepsCounts() {
        EditorSite s(
            room("ABC.01.E.41", "ABC.01.E.45", true, {{"pod_counts", {{"41", "3"}, {"45", "5"}}}}));
        auto ui = s.open();
        // The range 41 to 45 puts pod 42 at index 1. The new end, 4, is before 41, so the list
        // empties after the count was typed.
        retype(pod_entries(*ui)[1], "6"); // pod 42
        retype(field(*ui, "desks_end_locator"), "01.E.4");
        QVERIFY(pod_row_labels(*ui).isEmpty());
        QVERIFY(ui->save_config());
        // Pods 43 and 44 showed a default nobody changed, so they are not among the saved counts.
        QCOMPARE_JSON(s.saved()["r"]["pod_counts"],
                      Json::parse(R"({"41": "3", "45": "5", "42": "6"})"));
    }

    void rowCap_fiftyRowsAndKeepsUnlistedCounts() {
        Json counts = {{"41", "2"}, {"90", "3"}, {"91", "4"}, {"99", "5"}};
        // 41 to 90 is exactly 50 pods, the most that are listed, so the note about too many must
        // not show yet.
        EditorSite s(room("ABC.01.E.41", "ABC.01.E.90", true, {{"pod_counts", counts}}));
        auto ui = s.open();
        QCOMPARE(pod_row_labels(*ui).size(), 50);
        QVERIFY(!panel_labels(*ui).contains("... too many pods to list ..."));

        retype(field(*ui, "desks_end_locator"), "01.E.91");
        QCOMPARE(pod_row_labels(*ui).size(), 50);
        QCOMPARE(pod_row_labels(*ui).back(), QString("Pod 90:"));
        QVERIFY(panel_labels(*ui).contains("... too many pods to list ..."));
        ui->harvest_view();
        const Json& saved = ui->config()["r"]["pod_counts"];
        // 41 to 91 makes 51 pods: the 50 listed rows plus pod 91, whose stored count is carried
        // over without a row.
        QCOMPARE(int(saved.size()), 51);
        QCOMPARE_JSON(saved["41"], Json("2"));
        QCOMPARE_JSON(saved["91"], Json("4")); // beyond the listed rows: kept
        QVERIFY(!saved.contains("99"));        // outside the range: dropped
    }

    void rebuild_keepsTypedCountsOfPodsStillInRange() {
        EditorSite s(room("ABC.01.E.41", "ABC.01.E.42", true, {{"pod_counts", {{"41", "3"}}}}));
        auto ui = s.open();
        retype(pod_entries(*ui)[0], "9");
        // Each keystroke in a locator field rebuilds the list; the typed
        // count of a pod that stays in the range stays.
        QLineEdit* end = field(*ui, "desks_end_locator");
        end->setFocus();
        // Puts the cursor at the end with nothing selected, so that Backspace takes off just the
        // last digit. The end 42 becomes 4, which lies before 41 and lists no pod, and typing 2
        // restores it.
        end->end(false);
        QTest::keyClick(end, Qt::Key_Backspace);
        QVERIFY(pod_row_labels(*ui).isEmpty());
        QTest::keyClicks(end, "2");
        QCOMPARE(pod_row_labels(*ui), QStringList({"Pod 41:", "Pod 42:"}));
        QCOMPARE(pod_entries(*ui)[0]->text(), QString("9"));
        retype(end, "01.E.41");
        QCOMPARE(pod_row_labels(*ui), QStringList({"Pod 41:"}));
        QCOMPARE(pod_entries(*ui)[0]->text(), QString("9"));

        // Switching off and on again shows the stored default size.
        ToggleSwitch* vps = toggle(*ui, "variable_pod_sizes");
        // The first click turns the toggle off, so entry 0 is now the default size. The 12 typed
        // there is not harvested, and after on and off again the entry is back at 8.
        click(vps);
        retype(pod_entries(*ui)[0], "12");
        click(vps);
        click(vps);
        QCOMPARE(pod_entries(*ui)[0]->text(), QString("8"));
    }

    void bindings_orderAndKindsAcrossRebuilds() {
        EditorSite s(room("ABC.01.E.41", "ABC.01.E.41", false, {{"desk_count", 1}}));
        auto ui = s.open();
        // Made while the row was built: just before variable_pod_sizes.
        QCOMPARE(bound_keys(*ui),
                 QStringList({"room_available", "folder_name", "desks_start_locator",
                              "desks_end_locator", "desk_count", "max_pod_desk_size",
                              "variable_pod_sizes"}));
        click(toggle(*ui, "variable_pod_sizes"));
        // The first five keys stay as they were. Switching on binds the size and the counts anew,
        // so they now follow variable_pod_sizes.
        QCOMPARE(bound_keys(*ui).mid(5),
                 QStringList({"variable_pod_sizes", "max_pod_desk_size", "pod_counts"}));
        ui->harvest_view();
        // The harvested row has its keys in the same order as the bindings.
        QCOMPARE(qsl(keys_of(ui->config()["r"])).mid(5),
                 QStringList({"variable_pod_sizes", "max_pod_desk_size", "pod_counts"}));
        QCOMPARE_JSON(ui->config()["r"]["max_pod_desk_size"], Json(8));
    }

    void variablePodSizesNotBoolean_isPlainRowWithoutEditor() {
        // The string "yes" is not a boolean, so the row gets a text field in place of a toggle.
        EditorSite s(Json::parse(R"({"r": {"folder_name": "R", "variable_pod_sizes": "yes",
            "max_pod_desk_size": 4, "pod_counts": {"1": "2"}}})"));
        auto ui = s.open();
        QCOMPARE(field(*ui, "variable_pod_sizes")->text(), QString("yes"));
        QVERIFY(!rows_panel(*ui)->findChild<QWidget*>("pod_size_panel"));
        QVERIFY(!bound_keys(*ui).contains("max_pod_desk_size"));
        QVERIFY(!bound_keys(*ui).contains("pod_counts"));
        // Without an editor to show them they are kept as stored.
        ui->harvest_view();
        QCOMPARE_JSON(ui->config()["r"]["max_pod_desk_size"], Json(4));
        QCOMPARE_JSON(ui->config()["r"]["pod_counts"], Json::parse(R"({"1": "2"})"));
    }
};

namespace {
// Initialising this constant registers the test class; its value is not read.
const int registered = plotwell::testing::add_qt_test(
    "PodSizeEditorTest", &plotwell::testing::make_qt_test<PodSizeEditorTest>);
} // namespace
#include "pod_size_editor_test.moc"
