#pragma once
// The photos of the folder in hand as thumbnails, each with the codes read
// from it; made off the user-interface thread and filled in as they come.
// A click opens the photo large.

#include <filesystem>
#include <vector>

#include <QListWidget>

#include "script/site_check.h"

namespace plotwell {

class ReviewThumbnails;

class ReviewPhotoStrip : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kThumbnailSide = 160;

    ReviewPhotoStrip(ReviewThumbnails& loader, QWidget* parent = nullptr);

    // Shows the photos of `folder` (under `base_dir`); `struck` texts are
    // marked as struck where a photo reads them.
    void show_folder(const std::filesystem::path& base_dir, const CheckFolder* folder,
                     const std::vector<std::string>& struck);
    // How many photos have their thumbnail on show.
    int thumbnails_shown() const;

signals:
    // The photo's path, name and the codes read from it, as listed.
    void photoOpened(const QString& path, const QString& name, const QStringList& codes);

private:
    void on_ready(const QString& path, int long_side, const QImage& image);
    void set_thumbnail(QListWidgetItem* item, const QImage& image);

    ReviewThumbnails& loader_;
    QIcon placeholder_;
    int made_side_ = kThumbnailSide; // the long side thumbnails are made at
};

} // namespace plotwell
