#pragma once

#include <QWidget>

// A framed pane of the media sidebar that shows what it holds (a video, a slide) in its
// proportions: it asks for the height its width gives them, and when the sidebar has less
// room it takes less, holding its content centred, framed and as large as the proportions let
// it be.
class AspectPane : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kDefaultAspectRatio = 4.0 / 3.0;

    explicit AspectPane(QWidget *parent = nullptr);

    double aspectRatio() const { return m_aspectRatio; }
    // Width over height; a ratio that is not finite and above 0 keeps the default.
    void setAspectRatio(double ratio);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class AspectLayout;

    double m_aspectRatio = kDefaultAspectRatio;
    // Where the content and its frame lie.
    QRect m_framed;
};
