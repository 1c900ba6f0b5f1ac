/*
 * Both methods can be called again, or after a panel has died elsewhere, since each QPointer is
 * tested before use.
 */
#include "editor/section_view.h"

namespace plotwell {

void SectionView::hide() const {
    if (header)
        header->hide();
    if (rows)
        rows->hide();
}

void SectionView::destroy() {
    for (QPointer<QWidget>* panel : {&header, &rows}) {
        if (QWidget* w = *panel) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        *panel = nullptr;
    }
}

} // namespace plotwell
