#include "editor/review_thumbnails.h"

#include <optional>
#include <string>

#include "imaging/thumbnail.h"

namespace plotwell {

namespace {
constexpr int kKeptLongSide = 400;

QString key_of(const QString& path, int long_side) {
    return QString::number(long_side) + QLatin1Char(':') + path;
}
} // namespace

ReviewThumbnails::ReviewThumbnails(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(2);
}

ReviewThumbnails::~ReviewThumbnails() {
    pool_.clear();
    pool_.waitForDone();
}

QImage ReviewThumbnails::request(const QString& path, int long_side) {
    const QString key = key_of(path, long_side);
    if (auto found = made_.constFind(key); found != made_.constEnd())
        return *found;
    if (in_hand_.contains(key))
        return {};
    in_hand_.insert(key);
    pool_.start([this, key, path, long_side] {
        QImage image;
        if (const std::optional<std::string> jpeg = photo_thumbnail(path.toStdString(), long_side))
            image.loadFromData(reinterpret_cast<const uchar*>(jpeg->data()),
                               static_cast<int>(jpeg->size()), "JPEG");
        // Queued to the loader's thread; the destructor waits for this task,
        // and events still queued for a deleted loader are dropped.
        QMetaObject::invokeMethod(
            this, [this, key, path, long_side, image] { deliver(key, path, long_side, image); },
            Qt::QueuedConnection);
    });
    return {};
}

void ReviewThumbnails::deliver(const QString& key, const QString& path, int long_side,
                               const QImage& image) {
    in_hand_.remove(key);
    // Thumbnails are kept; a large view is made again when asked for.
    if (long_side <= kKeptLongSide)
        made_.insert(key, image);
    emit ready(path, long_side, image);
}

} // namespace plotwell
