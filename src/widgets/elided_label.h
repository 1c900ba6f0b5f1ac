#pragma once
// A one-line label that shortens its text with an ellipsis when it lacks the
// room, and then shows the whole text as its tooltip. The text is shown
// literally, never as rich text.

#include <QFrame>
#include <QString>

namespace plotwell {

class ElidedLabel : public QFrame {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    const QString& fullText() const { return text_; }
    void setText(const QString& text);
    // The text as painted now (with an ellipsis when shortened).
    QString shownText() const;
    bool isElided() const { return shownText() != text_; }

    // Wide enough for `chars` digits when there is room; never narrower than
    // a few characters.
    void setPreferredChars(int chars);
    // Where the ellipsis goes (at the right end unless set).
    void setElideMode(Qt::TextElideMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void update_tooltip();

    QString text_;
    int preferred_chars_ = 0;
    Qt::TextElideMode mode_ = Qt::ElideRight;
};

} // namespace plotwell
