#pragma once
// The non-modal Add-attributes dialog of one section view: offers the
// catalogue attributes the section lacks as toggle switches.

#include <map>
#include <set>
#include <string>

#include <QDialog>

#include "editor/attribute_choice.h"

namespace plotwell {

class ConfigUI;
class ToggleSwitch;

class AddAttributesDialog : public QDialog {
    Q_OBJECT
public:
    AddAttributesDialog(ConfigUI& editor, const std::set<std::string>& current_keys);

    const ChoiceState& state() const { return state_; }
    // The switch of an offered key, or nullptr.
    ToggleSwitch* checkbox(const std::string& key) const;

    void toggle_attr(const std::string& key);
    void commit_add();

private:
    void update_disabled_states();
    void show_states();

    ConfigUI& editor_;
    ChoiceState state_;
    std::map<std::string, ToggleSwitch*> add_dialog_checkboxes_;
};

} // namespace plotwell
