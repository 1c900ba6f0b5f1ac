/*
 * Shows the photos of one folder as captioned tiles and reports a clicked one with its path, name
 * and codes. show_folder() first gives each item a placeholder, then asks the loader for its
 * thumbnail, which is set at once if returned or later through on_ready(). The path string in the
 * item data links an arriving image to its tile, so images for a folder no longer shown find no
 * match and are dropped.
 */
#include "editor/review_photo_strip.h"

#include <algorithm>
#include <filesystem>

#include <QPixmap>

#include "editor/review_thumbnails.h"

namespace plotwell {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kCodesRole = Qt::UserRole + 2;
// Set by set_thumbnail() alone. A placeholder is an icon too, so the icon cannot tell whether the
// real picture has come.
constexpr int kShownRole = Qt::UserRole + 3;

// A tile in the proportion 4 to 3: a side of 200 gives 200 by 150.
QIcon blank_tile(int side) {
    QPixmap pixmap(side, side * 3 / 4);
    pixmap.fill(QColor(0xe9, 0xec, 0xef));
    return QIcon(pixmap);
}

} // namespace

ReviewPhotoStrip::ReviewPhotoStrip(ReviewThumbnails& loader, QWidget* parent)
    : QListWidget(parent), loader_(loader), placeholder_(blank_tile(kThumbnailSide)) {
    setObjectName("review_photos");
    setViewMode(QListView::IconMode);
    setIconSize(QSize(kThumbnailSide, kThumbnailSide));
    setGridSize(QSize(kThumbnailSide + 24, kThumbnailSide + 64));
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setWrapping(true);
    setWordWrap(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideMiddle);
    connect(&loader_, &ReviewThumbnails::ready, this, &ReviewPhotoStrip::on_ready);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        emit photoOpened(item->data(kPathRole).toString(), item->data(kNameRole).toString(),
                         item->data(kCodesRole).toStringList());
    });
}

// A null folder just empties the strip. made_side_ has to be set before the first request, because
// on_ready() and set_thumbnail() both use it; a pixel ratio of 1.5 rounds to 2 and doubles the
// side.
void ReviewPhotoStrip::show_folder(const std::filesystem::path& base_dir, const CheckFolder* folder,
                                   const std::vector<std::string>& struck) {
    clear();
    if (!folder)
        return;
    // Made at the screen's pixel density, so that they stay sharp when the
    // desktop scales.
    made_side_ = kThumbnailSide * std::max(1, qRound(devicePixelRatioF()));
    for (const CheckPhoto& photo : folder->photos) {
        const QString path =
            QString::fromStdString((base_dir / folder->folder / photo.name).string());
        const QString name = QString::fromStdString(photo.name);
        QStringList codes;
        for (const std::string& code : photo.codes) {
            const bool is_struck = std::find(struck.begin(), struck.end(), code) != struck.end();
            // With codes A1 and B2 and B2 struck, the list reads "A1", "B2 (struck)". These worded
            // texts are also what photoOpened hands on.
            codes << QString::fromStdString(code) + (is_struck ? QStringLiteral(" (struck)") : "");
        }
        // A location label is not a code, but says why the photo is there:
        // its locator (the label's large text) beside the codes.
        QStringList shown = codes;
        // Holds the whole location paths for the tooltip, while the caption gets just the last
        // part: "B1/R2/ABC.01" shows as "location label ABC.01".
        QStringList locations;
        for (const std::string& where : photo.locations) {
            locations << QString::fromStdString(where);
            shown << QStringLiteral("location label %1")
                         .arg(QString::fromStdString(
                             std::filesystem::path(where).filename().string()));
        }
        QString caption = name + QLatin1Char('\n');
        // A read error takes the place of codes and locations in the caption; the tooltip still
        // lists whatever there is.
        if (!photo.read_error.empty())
            caption += QStringLiteral("not readable");
        else
            caption += shown.isEmpty() ? QStringLiteral("no code") : shown.join(", ");
        auto* item = new QListWidgetItem(placeholder_, caption, this);
        item->setData(kPathRole, path);
        item->setData(kNameRole, name);
        item->setData(kCodesRole, codes);
        QString tip = name;
        if (!codes.isEmpty())
            tip += QStringLiteral("\nRead: ") + codes.join(", ");
        if (!locations.isEmpty())
            tip += QStringLiteral("\nLocation label of: ") + locations.join(", ");
        if (!photo.read_error.empty())
            tip += QStringLiteral("\nNot readable: ") + QString::fromStdString(photo.read_error);
        item->setToolTip(tip);
        const QImage made = loader_.request(path, made_side_);
        if (!made.isNull())
            set_thumbnail(item, made);
    }
}

void ReviewPhotoStrip::on_ready(const QString& path, int long_side, const QImage& image) {
    // The loader may also report other sizes, which are not meant for the tiles. After a null
    // image the tile keeps its placeholder.
    if (long_side != made_side_ || image.isNull())
        return;
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(kPathRole).toString() == path)
            set_thumbnail(item(i), image);
}

void ReviewPhotoStrip::set_thumbnail(QListWidgetItem* item, const QImage& image) {
    QPixmap pixmap = QPixmap::fromImage(image);
    // Brings the picture back to kThumbnailSide on screen: one made at twice the side gets ratio
    // 2.
    pixmap.setDevicePixelRatio(static_cast<qreal>(made_side_) / kThumbnailSide);
    item->setIcon(QIcon(pixmap));
    item->setData(kShownRole, true);
}

// An item without kShownRole yields an invalid QVariant, which toBool() turns into false.
int ReviewPhotoStrip::thumbnails_shown() const {
    int shown = 0;
    for (int i = 0; i < count(); ++i)
        shown += item(i)->data(kShownRole).toBool() ? 1 : 0;
    return shown;
}

} // namespace plotwell
