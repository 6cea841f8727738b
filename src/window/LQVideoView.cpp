/*
 * On every resize, places the view's only direct child by lq::letterboxFrame, using the video's
 * natural proportions. Double clicks go to the controller as QTMiniViewDoubleClicked.
 */
#include "window/LQVideoView.h"

#include "platform/media/Letterbox.h"

#include <QResizeEvent>

LQVideoView::LQVideoView(QWidget *parent) : QWidget(parent)
{}

LQVideoView::~LQVideoView() = default;

void LQVideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // With no child, or with several, the resize leaves every child where it is.
    if (children.size() != 1)
        return;
    QWidget *picture = children.first();
    // Without a natural size, the child's own current size gives the ratio, so the child keeps its
    // present proportions.
    const QSizeF ratioSource = m_naturalSize.value_or(QSizeF(picture->size()));
    // A zero height gives an infinite or undefined ratio, which fills the view.
    const double ratio = ratioSource.width() / ratioSource.height();
    picture->setGeometry(lq::letterboxFrame(ratio, QSizeF(event->size())).toRect());
}

void LQVideoView::mouseDoubleClickEvent(QMouseEvent *event)
{
    sendDoubleClick(event, &LQVideoViewController::QTMiniViewDoubleClicked);
}
