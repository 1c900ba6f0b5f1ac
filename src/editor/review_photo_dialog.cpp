/*
 * Shows one photo large and keeps it fitted to the window. The constructor asks the loader for the
 * image at kLongSide; whether it comes back at once or later by the ready signal, it goes through
 * on_ready(), which keeps it for show_scaled() to fit again at each resize.
 */
#include "editor/review_photo_dialog.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "editor/review_thumbnails.h"
#include "widgets/theme.h"

namespace plotwell {

ReviewPhotoDialog::ReviewPhotoDialog(const QString& path, const QString& name,
                                     const QStringList& codes, ReviewThumbnails& loader,
                                     QWidget* parent)
    : QDialog(parent), path_(path) {
    setObjectName("review_photo_dialog");
    setWindowTitle(name);
    // Closing deletes the dialog, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    picture_ = plain_label(QStringLiteral("Loading the photo..."), this);
    picture_->setObjectName("review_photo_picture");
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setMinimumSize(200, 150);
    picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(picture_, 1);
    auto* read = plain_label(codes.isEmpty() ? QStringLiteral("No code read from this photo.")
                                             : QStringLiteral("Read: ") + codes.join(", "),
                             this);
    read->setObjectName("review_photo_codes");
    read->setWordWrap(true);
    read->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(read);
    resize_to_screen(this, QSize(1000, 760), parent);

    // Connected before the request, so that an answer by signal cannot be missed.
    connect(&loader, &ReviewThumbnails::ready, this, &ReviewPhotoDialog::on_ready);
    const QImage made = loader.request(path, kLongSide);
    if (!made.isNull())
        on_ready(path, kLongSide, made);
}

void ReviewPhotoDialog::on_ready(const QString& path, int long_side, const QImage& image) {
    // The signal also reports other photos and sizes asked of the same loader.
    if (path != path_ || long_side != kLongSide)
        return;
    image_ = image;
    if (image_.isNull())
        picture_->setText(QStringLiteral("The photo could not be read."));
    show_scaled();
}

void ReviewPhotoDialog::show_scaled() {
    if (image_.isNull())
        return;
    // A label of 800 by 600 at ratio 2 needs 1600 by 1200 pixels. Scaling starts from image_ each
    // time, so repeated resizing does not blur the picture.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(
        image_.scaled(picture_->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    picture_->setPixmap(pixmap);
}

void ReviewPhotoDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    show_scaled();
}

} // namespace plotwell
