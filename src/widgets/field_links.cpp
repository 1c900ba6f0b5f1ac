/*
 * Each link copies the holder's value into the widget, then registers an observer for later
 * changes; entries and toggles also write back. Comparing before those two-way writes stops the
 * directions from answering each other.
 */
#include "widgets/field_links.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace plotwell {

void link_line_edit(QLineEdit* edit, const TextHolderPtr& var) {
    edit->setText(var->get());
    QObject::connect(edit, &QLineEdit::textChanged, edit, [var](const QString& text) {
        if (text != var->get())
            var->set(text);
    });
    // The observer is handed to the holder, so it refers to it weakly: a shared pointer would let
    // the holder keep itself alive. The guard turns null if the entry is destroyed first.
    QPointer<QLineEdit> guard(edit);
    std::weak_ptr<TextHolder> weak = var;
    var->observe([guard, weak] {
        auto v = weak.lock();
        // setText moves the cursor to the end, so an equal text must not be set again during
        // typing.
        if (guard && v && guard->text() != v->get())
            guard->setText(v->get());
    });
}

void link_label(QLabel* label, const TextHolderPtr& var) {
    label->setTextFormat(Qt::PlainText);
    label->setText(var->get());
    QPointer<QLabel> guard(label);
    std::weak_ptr<TextHolder> weak = var;
    var->observe([guard, weak] {
        auto v = weak.lock();
        if (guard && v)
            guard->setText(v->get());
    });
}

void link_toggle(QAbstractButton* toggle, const FlagHolderPtr& var) {
    toggle->setChecked(var->get());
    // This side shares ownership, so the holder lives at least as long as the connection.
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, [var](bool on) {
        if (on != var->get())
            var->set(on);
    });
    QPointer<QAbstractButton> guard(toggle);
    std::weak_ptr<FlagHolder> weak = var;
    var->observe([guard, weak] {
        auto v = weak.lock();
        if (guard && v && guard->isChecked() != v->get())
            guard->setChecked(v->get());
    });
}

} // namespace plotwell
