#pragma once
// A photo of the review view shown large: scaled to fit the dialog, which
// the user can resize, with the codes read from it below.

#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>

class QLabel;

namespace plotwell {

class ReviewThumbnails;

class ReviewPhotoDialog : public QDialog {
    Q_OBJECT
public:
    // The long side the photo is made at for this view.
    static constexpr int kLongSide = 1600;

    // `codes` are the texts read from the photo, as the view words them.
    ReviewPhotoDialog(const QString& path, const QString& name, const QStringList& codes,
                      ReviewThumbnails& loader, QWidget* parent = nullptr);

    bool has_image() const { return !image_.isNull(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void on_ready(const QString& path, int long_side, const QImage& image);
    void show_scaled();

    QString path_;
    QImage image_;
    QLabel* picture_ = nullptr;
};

} // namespace plotwell
