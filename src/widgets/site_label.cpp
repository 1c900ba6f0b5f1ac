/*
 * Stacks two eliding labels, a bold site name above a smaller grey path. The name comes from a
 * normalised copy of the folder, while the path label shows the folder as it was passed in.
 */
#include "widgets/site_label.h"

#include <QPalette>
#include <QVBoxLayout>

#include "widgets/elided_label.h"
#include "widgets/theme.h"

namespace plotwell {

SiteLabel::SiteLabel(const std::filesystem::path& folder, const std::string& prefix,
                     QWidget* parent)
    : QWidget(parent) {
    setObjectName("site_box");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(1);
    std::filesystem::path normal = folder.lexically_normal();
    // "/srv/ABC/" has an empty filename(), so its parent "/srv/ABC" supplies "ABC". The root "/"
    // is its own parent, stays nameless and takes `prefix`.
    if (normal.filename().empty())
        normal = normal.parent_path();
    QString name = QString::fromStdString(normal.filename().string());
    if (name.isEmpty())
        name = QString::fromStdString(prefix);
    auto* name_label = new ElidedLabel(QStringLiteral("Site: %1").arg(name), this);
    name_label->setObjectName("site_name_label");
    name_label->setFont(ui_font("Helvetica", 10, true));
    auto* path_label = new ElidedLabel(QString::fromStdString(folder.string()), this);
    path_label->setObjectName("site_path_label");
    path_label->setElideMode(Qt::ElideMiddle);
    path_label->setFont(ui_font("Helvetica", 9));
    QPalette pal = path_label->palette();
    pal.setColor(QPalette::WindowText, grey_text_color());
    path_label->setPalette(pal);
    layout->addWidget(name_label);
    layout->addWidget(path_label);
}

} // namespace plotwell
