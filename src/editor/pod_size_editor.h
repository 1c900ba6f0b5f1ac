#pragma once
// The pod size editor under the variable_pod_sizes toggle: with the toggle off
// one entry for the default desks per pod, with it on one entry per pod of
// the locator range (at most kMaxPodRows rows). Every toggle click and every
// keystroke in a locator field rebuilds it from the stored configuration and
// the counts typed since: a pod that stays in the range keeps its typed count,
// and a range that cannot be read keeps every count.

#include <functional>
#include <string_view>

#include <QObject>
#include <QPointer>

#include "editor/bindings.h"

class QGridLayout;
class QWidget;

namespace plotwell {

class PodSizeEditor : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPodRows = 50;

    struct Context {
        QWidget* panel = nullptr; // the container to fill; owns the editor
        FlagHolderPtr toggle;     // the variable_pod_sizes switch
        BindingMapPtr bindings;   // the bindings of the section view
        TextHolderPtr end_suffix; // letter after the end locator, may be null
        // The stored section at the moment of asking; null when absent.
        std::function<const Json*()> stored_section;
    };

    // Builds the editor in ctx.panel, watches the toggle and the locator
    // bindings present in ctx.bindings, and runs the first rebuild.
    static PodSizeEditor* attach(Context ctx);

    void refresh_pod_list();

    // Current content, for tests and the bench.
    QWidget* content() const { return content_; }
    const PodEntriesPtr& pod_entry_vars() const { return pod_entry_vars_; }

private:
    explicit PodSizeEditor(Context ctx);
    void build_default_size(QWidget* content, const QString& default_size);
    void build_pod_list(QWidget* content, const QString& default_size);
    // The row of one pod in the list: its label, its count (the stored or
    // typed count, else the default size) and the hint after it.
    void add_pod_row(QGridLayout& grid, int row, const std::string& id, const Json& stored,
                     const QString& default_size);
    void on_max_change(const TextHolderPtr& var);
    QString locator_text(std::string_view key) const;
    // The stored counts with the counts typed since the view was built on top.
    Json known_counts() const;
    void bind_known_counts();

    Context ctx_;
    PodEntriesPtr pod_entry_vars_ = std::make_shared<PodEntries>();
    QPointer<QWidget> content_;
    Json typed_counts_ = Json::object(); // pod id -> text typed into its row
    Json shown_counts_ = Json::object(); // pod id -> text its row was built with
};

} // namespace plotwell
