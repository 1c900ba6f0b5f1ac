#pragma once
// One built section view: its two panels and its field bindings.

#include <QPointer>
#include <QWidget>

#include "editor/bindings.h"

namespace plotwell {

struct SectionView {
    QPointer<QWidget> header; // in the header area: name field, Room Available
    QPointer<QWidget> rows;   // in the attribute panel: one row per attribute
    BindingMapPtr bindings = std::make_shared<BindingMap>();
    // Reserved bindings, never harvested as attributes.
    TextHolderPtr name_holder;  // the name field
    TextHolderPtr end_suffix; // the letter after the end locator; null without that row

    void hide() const;
    // Takes both panels out of the layout and deletes them once control is
    // back in the event loop (a delete button of the row panel may be the
    // sender of the call that destroys it).
    void destroy();
};

} // namespace plotwell
