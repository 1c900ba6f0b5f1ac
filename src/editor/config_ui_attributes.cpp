// The Add-attributes dialogs of ConfigUI: each belongs to the section it was
// opened for, and closes when that section is renamed or deleted.

#include <algorithm>

#include "config/readings.h"
#include "editor/config_ui.h"

namespace plotwell {

void ConfigUI::add_attribute_dialog() {
    const std::optional<std::string> shown = model_.current();
    if (!shown)
        return;
    const SectionView* view = current_view();
    const std::vector<std::string> keys = view ? view->bindings->keys() : std::vector<std::string>{};
    auto* dialog = new AddAttributesDialog(this, *shown,
                                           QString::fromStdString(display_name(*shown)),
                                           std::set<std::string>(keys.begin(), keys.end()));
    connect(dialog, &AddAttributesDialog::attributesChosen, this,
            &ConfigUI::add_chosen_attributes);
    std::erase_if(add_dialogs_, [](const QPointer<AddAttributesDialog>& d) { return d.isNull(); });
    add_dialogs_.emplace_back(dialog);
    dialog->show();
}

void ConfigUI::add_chosen_attributes(const std::string& section,
                                     const std::vector<std::string>& keys) {
    std::string key = section;
    if (model_.current() == section) {
        // The section is on show: what was typed goes in first. A rename in
        // that harvest moves the section; the attributes follow it.
        harvest_view();
        key = *model_.current();
    }
    if (!model_.contains(key))
        return;
    if (model_.add_attributes(key, keys) > 0 && model_.current() == key) {
        drop_view(key);
        select_room(key);
    }
}

void ConfigUI::close_add_dialogs(const std::string& section) {
    for (const QPointer<AddAttributesDialog>& dialog : add_dialogs_)
        if (dialog && dialog->section() == section)
            dialog->close();
}

} // namespace plotwell
