/*
 * Fills a panel with either one default size entry or a list of pod rows, and throws that content
 * away and builds it again whenever the toggle or a watched locator changes. Each rebuild first
 * saves what was typed, then removes the old widgets and bindings, then binds new text holders for
 * the rest of the section view to read. The typed counts live in the editor rather than in the
 * widgets, which is how they survive. Observers hold only weak references, because holders,
 * widgets and editor can end at different times.
 */
#include "editor/pod_size_editor.h"

#include <charconv>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/attributes.h"
#include "config/locators.h"
#include "config/readings.h"
#include "widgets/field_links.h"
#include "widgets/theme.h"

namespace plotwell {

namespace {

int char_width(const QWidget* w, int chars) {
    return w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars;
}

QLineEdit* small_entry(QWidget* parent, int chars) {
    auto* edit = new QLineEdit(parent);
    // The extra 12 pixels leave room around the digits: with a "0" 7 pixels wide, 5 characters
    // give 47.
    edit->setFixedWidth(char_width(edit, chars) + 12);
    return edit;
}

QLabel* grey_label(const QString& text, QWidget* parent) {
    QLabel* label = plain_label(text, parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, grey_text_color());
    label->setPalette(pal);
    return label;
}

QLabel* centred_message(const QString& text, QWidget* parent, const QColor* colour = nullptr) {
    QLabel* label = plain_label(text, parent);
    label->setAlignment(Qt::AlignCenter);
    if (colour) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, *colour);
        label->setPalette(pal);
    }
    return label;
}

// The result points into the section itself, so it is good only while that section stays
// unchanged. A null section, one that is not an object and a missing key all give null.
const Json* member(const Json* section, std::string_view key) {
    if (!section || !section->is_object())
        return nullptr;
    auto it = section->find(std::string(key));
    return it == section->end() ? nullptr : &*it;
}

// The digits of `id` read as a pod number, when `id` is all digits and fits.
std::optional<std::int64_t> pod_number(const std::string& id) {
    if (id.empty())
        return std::nullopt;
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
    // from_chars stops at the first character it cannot use and accepts a minus sign, so both are
    // checked here: "12" gives 12, while "12a" and "-3" give nothing.
    if (ec != std::errc() || end != id.data() + id.size() || id.front() == '-')
        return std::nullopt;
    return n;
}

} // namespace

// The panel becomes the QObject parent and so deletes the editor. The base is initialised before
// ctx is moved from, which keeps ctx.panel readable here.
PodSizeEditor::PodSizeEditor(Context ctx) : QObject(ctx.panel), ctx_(std::move(ctx)) {}

PodSizeEditor* PodSizeEditor::attach(Context ctx) {
    // refresh_pod_list() adds its content to this layout, so it must be in place before the first
    // rebuild.
    auto* layout = new QVBoxLayout(ctx.panel);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->setSpacing(0);
    auto* editor = new PodSizeEditor(std::move(ctx));
    // The observers stay with the holders, which may outlive the editor; the guard turns a late
    // call into a no-op.
    QPointer<PodSizeEditor> guard(editor);
    auto rebuild = [guard] {
        if (guard)
            guard->refresh_pod_list();
    };
    editor->ctx_.toggle->observe(rebuild);
    for (const std::string_view key : {kDesksStartLocator, kDesksEndLocator})
        if (const Binding* b = editor->ctx_.bindings->find(key); b && b->text)
            b->text->observe(rebuild);
    editor->refresh_pod_list();
    return editor;
}

// A bound field wins even when it is empty, so clearing a locator does not bring the stored one
// back. The stored value is used only when the key has no text binding.
QString PodSizeEditor::locator_text(std::string_view key) const {
    if (const Binding* b = ctx_.bindings->find(key); b && b->text)
        return b->text->get();
    if (const Json* v = member(ctx_.stored_section(), key))
        return QString::fromStdString(value_text(*v));
    return {};
}

void PodSizeEditor::refresh_pod_list() {
    // Counts typed into the rows on show outlive the rebuild: a pod that
    // stays in the range keeps what was typed for it.
    for (const auto& [id, holder] : pod_entry_vars_->rows) {
        const std::string text = holder->get().toStdString();
        // Only text that differs from what the row was built with counts as typed. A row built
        // with "8" and left alone can still follow a new default, while one changed to "6" is
        // remembered as "6".
        if (auto shown = shown_counts_.find(id); shown == shown_counts_.end() || *shown != text)
            typed_counts_[id] = text;
    }
    shown_counts_ = Json::object();

    // Build the new content unattached and swap it in, so the layout runs once.
    delete content_;
    // The rows could be cleared only after their text was saved above. Both keys are unbound as
    // well, so that with the toggle off no pod counts stay bound from an earlier list.
    pod_entry_vars_->rows.clear();
    pod_entry_vars_->kept = Json::object();
    ctx_.bindings->erase(kPodCounts);
    ctx_.bindings->erase(kMaxPodDeskSize);

    QString default_size = QStringLiteral("8");
    if (const Json* v = member(ctx_.stored_section(), kMaxPodDeskSize))
        default_size = QString::fromStdString(value_text(*v));

    auto* content = new QWidget();
    if (!ctx_.toggle->get())
        build_default_size(content, default_size);
    else
        build_pod_list(content, default_size);
    content_ = content;
    ctx_.panel->layout()->addWidget(content);
}

Json PodSizeEditor::known_counts() const {
    Json counts = read_pod_counts(member(ctx_.stored_section(), kPodCounts));
    // Typed text goes on last and so replaces the stored count of the same pod.
    for (const auto& [id, text] : typed_counts_.items())
        counts[id] = text;
    return counts;
}

void PodSizeEditor::bind_known_counts() {
    // No range to list: the counts known so far stay as they are.
    auto entries = std::make_shared<PodEntries>();
    entries->kept = known_counts();
    ctx_.bindings->set(std::string(kPodCounts), Binding::of_pods(std::move(entries)));
}

void PodSizeEditor::build_default_size(QWidget* content, const QString& default_size) {
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    QLabel* label = grey_label("Default Pod Size:", content);
    label->setFont(ui_font("Helvetica", 9));
    QLineEdit* entry = small_entry(content, 5);
    line->addWidget(label);
    line->addWidget(entry);
    line->addStretch(1);

    TextHolderPtr var = make_text_holder(default_size);
    link_line_edit(entry, var);
    // The entry and the binding share one holder, so typing reaches the bound value directly.
    ctx_.bindings->set(std::string(kMaxPodDeskSize), Binding::of_text(FieldKind::Integer, var));
    QPointer<PodSizeEditor> guard(this);
    // The holder keeps this observer, so a strong pointer inside it would form a cycle and the
    // holder would never be freed.
    std::weak_ptr<TextHolder> weak = var;
    var->observe([guard, weak] {
        if (auto v = weak.lock(); guard && v)
            guard->on_max_change(v);
    });
    // Observers run on changes only, so the letter for the initial size is set by hand.
    on_max_change(var);
}

void PodSizeEditor::on_max_change(const TextHolderPtr& var) {
    // Text that is not a number, such as a half-typed or empty entry, leaves the last letter in
    // place.
    const auto n = read_int_text(var->get().toStdString());
    if (!n)
        return;
    if (ctx_.end_suffix)
        ctx_.end_suffix->set(QString::fromStdString(letters_for_count(*n)));
}

void PodSizeEditor::add_pod_row(QGridLayout& grid, int row, const std::string& id,
                                const Json& stored, const QString& default_size) {
    // The grid must already be set on its widget, which becomes the parent of the row's three
    // widgets.
    QWidget* rows = grid.parentWidget();
    QLabel* label = plain_label(QStringLiteral("Pod %1:").arg(QString::fromStdString(id)), rows);
    label->setFixedWidth(char_width(rows, 10));
    auto* entry = new QLineEdit(rows);
    entry->setFixedWidth(char_width(rows, 5) + 12);
    QLabel* hint = grey_label(QString(), rows);

    QString shown = default_size;
    if (auto it = stored.find(id); it != stored.end())
        shown = QString::fromStdString(value_text(*it));
    // This is the text the next rebuild compares with to tell whether the user changed the row.
    shown_counts_[id] = shown.toStdString();
    TextHolderPtr var = make_text_holder(shown);
    link_line_edit(entry, var);
    // The label goes away with the content, while the binding may keep the holder alive longer.
    QPointer<QLabel> hint_guard(hint);
    std::weak_ptr<TextHolder> weak = var;
    auto update_suffix = [hint_guard, weak] {
        if (auto v = weak.lock(); hint_guard && v)
            hint_guard->setText(QString::fromStdString(pod_size_hint(v->get().toStdString())));
    };
    var->observe(update_suffix);
    update_suffix();

    grid.addWidget(label, row, 0);
    grid.addWidget(entry, row, 1);
    grid.addWidget(hint, row, 2);
    pod_entry_vars_->rows.emplace_back(id, var);
}

void PodSizeEditor::build_pod_list(QWidget* content, const QString& default_size) {
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // No entry shows the default size in this mode, but it stays bound so that its value is still
    // there to read.
    ctx_.bindings->set(std::string(kMaxPodDeskSize),
                       Binding::of_text(FieldKind::Integer, make_text_holder(default_size)));

    const QString start = locator_text(kDesksStartLocator);
    const QString end = locator_text(kDesksEndLocator);
    auto bind_empty = [this] { bind_known_counts(); };
    if (start.isEmpty() || end.isEmpty()) {
        const QColor red(0xd9, 0x53, 0x4f);
        layout->addWidget(centred_message("Set Start/End Locators first.", content, &red));
        bind_empty();
        return;
    }
    const std::string start_text = start.toStdString();
    const std::string end_text = end.toStdString();
    if (!split_locator(start_text) || !split_locator(end_text)) {
        layout->addWidget(centred_message("Invalid Locator Format", content));
        bind_empty();
        return;
    }

    try {
        const std::optional<PodRange> range = expand_pod_range(start_text, end_text);
        // Throwing here sends a range that cannot be expanded down the same path as one that
        // raises an error: a message, and the known counts kept.
        if (!range)
            throw std::runtime_error("invalid locator range");
        const Json stored = known_counts();

        QLabel* header = plain_label("Desk Counts per Pod:", content);
        header->setFont(ui_font("Helvetica", 9, true));
        layout->addWidget(header, 0, Qt::AlignLeft);

        auto* rows = new QWidget(content);
        auto* grid = new QGridLayout(rows);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(5);
        grid->setVerticalSpacing(2);
        grid->setColumnStretch(3, 1);
        layout->addWidget(rows);

        std::int64_t listed_last = range->first - 1;
        int count = 0;
        for (std::int64_t n = range->first; !range->empty() && n <= range->last; ++n) {
            // For pods 1 to 60, rows are made for 1 to 50; the 51st pass adds the message instead
            // and leaves listed_last at 50.
            if (++count > kMaxPodRows) {
                layout->addWidget(centred_message("... too many pods to list ...", content));
                break;
            }
            listed_last = n;
            add_pod_row(*grid, count - 1, range->pod_id(n), stored, default_size);
        }
        // A range that lists no pod (its end before its start) keeps every
        // count; counts for pods of the range beyond the listed rows stay.
        if (range->empty()) {
            pod_entry_vars_->kept = stored;
        } else if (listed_last < range->last) {
            for (const auto& [id, value] : stored.items()) {
                const auto n = pod_number(id);
                // In that example only ids 51 to 60 are kept, and only if spelled as the range
                // spells them. Listed pods are left out because their rows supply the count.
                if (n && *n > listed_last && *n <= range->last && range->pod_id(*n) == id)
                    pod_entry_vars_->kept[id] = value;
            }
        }
        ctx_.bindings->set(std::string(kPodCounts), Binding::of_pods(pod_entry_vars_));
    } catch (const std::exception& e) {
        layout->addWidget(centred_message(
            QStringLiteral("Error parsing range: %1").arg(QString::fromUtf8(e.what())), content));
        bind_empty();
    }
}

} // namespace plotwell
