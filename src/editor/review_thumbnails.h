#pragma once
// Photos of the review view made small off the user-interface thread: each
// request is read on a thread of the loader's own pool and handed back by
// `ready`. Images already made are kept, so a folder shown again fills at
// once.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

namespace plotwell {

class ReviewThumbnails : public QObject {
    Q_OBJECT
public:
    explicit ReviewThumbnails(QObject* parent = nullptr);
    // Drops the requests not started and waits for those in hand.
    ~ReviewThumbnails() override;

    // The image of `path` with a long side of at most `long_side` pixels,
    // when made already; a null image otherwise, and it is being made.
    QImage request(const QString& path, int long_side);

signals:
    // The image made for a request; a null image when the photo could not
    // be read.
    void ready(const QString& path, int long_side, const QImage& image);

private:
    void deliver(const QString& key, const QString& path, int long_side, const QImage& image);

    QThreadPool pool_;
    QHash<QString, QImage> made_;
    QSet<QString> in_hand_;
};

} // namespace plotwell
