#pragma once
// Two-way links between value holders and the widgets that show them.

#include "widgets/value_holders.h"

class QLineEdit;
class QLabel;
class QAbstractButton;

namespace plotwell {

// The entry shows the holder's text; typing writes the holder, and writes to
// the holder update the entry.
void link_line_edit(QLineEdit* edit, const TextHolderPtr& var);

// The label shows the holder's text (plain text).
void link_label(QLabel* label, const TextHolderPtr& var);

// A checkable button (toggle switch) shows and writes the flag.
void link_toggle(QAbstractButton* toggle, const FlagHolderPtr& var);

} // namespace plotwell
