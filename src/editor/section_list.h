#pragma once
// The list of sections in the editor's sidebar: one item per section, in
// file order, with the availability icon and the display name. Items carry
// their section key.

#include <optional>
#include <string>

#include <QTreeWidget>

#include "config/json_document.h"

namespace plotwell {

class SectionList : public QTreeWidget {
    Q_OBJECT
public:
    explicit SectionList(QWidget* parent = nullptr);

    // The item of `key`, or nullptr.
    QTreeWidgetItem* item(const std::string& key) const;
    static std::string key_of(const QTreeWidgetItem* item);
    std::optional<std::string> selected_key() const;

    // Rebuilds every item from the configuration, without selection signals.
    void fill(const Json& config);
    // Shows the stored state of one section again (icon and name).
    void refresh(const std::string& key, const Json* section);
    // Makes `key` the one selected item without selection signals; false
    // when there is no such item.
    bool select_quietly(const std::string& key);
    void clear_selection_quietly();
};

} // namespace plotwell
