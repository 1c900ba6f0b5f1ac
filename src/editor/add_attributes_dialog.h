#pragma once
// The non-modal Add-attributes dialog of one section: offers the catalogue
// attributes the section lacks as toggle switches and reports the chosen
// ones for that section. It stays tied to the section it was opened for.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <QDialog>

#include "editor/attribute_choice.h"

namespace plotwell {

class ToggleSwitch;

class AddAttributesDialog : public QDialog {
    Q_OBJECT
public:
    // `section` is the key of the section, `section_name` its display name
    // (in the title), `current_keys` the keys its view binds now.
    AddAttributesDialog(QWidget* parent, std::string section, const QString& section_name,
                        const std::set<std::string>& current_keys);

    const std::string& section() const { return section_; }
    const ChoiceState& state() const { return state_; }
    // The switch of an offered key, or nullptr.
    ToggleSwitch* checkbox(const std::string& key) const;

    void toggle_attr(const std::string& key);
    // "Add Selected": reports the checked keys (when any) and closes.
    void commit_add();

signals:
    // The keys checked when "Add Selected" was pressed, in list order.
    void attributesChosen(const std::string& section, const std::vector<std::string>& keys);

private:
    void build_empty_notice();
    void build_list();
    void fit_to_screen();
    void update_disabled_states();
    void show_states();

    std::string section_;
    ChoiceState state_;
    std::map<std::string, ToggleSwitch*> checkboxes_;
};

} // namespace plotwell
