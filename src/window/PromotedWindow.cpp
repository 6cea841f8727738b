/*
 * Builds a top-level main window whose central widget holds one promoted view at a time in a
 * margin-less layout, shows the current main menu in its menu bar, and sizes itself by that
 * content. Accepted closes and activation changes are reported through willClose and keyChanged,
 * and key presses reaching the window go to the typing target when one is set.
 */
#include "window/PromotedWindow.h"

#include "platform/ui/MainMenu.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QVBoxLayout>

PromotedWindow::PromotedWindow(const QString &title, QWidget *parent)
    : QMainWindow(parent, Qt::Window), m_content(new QWidget(this))
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(m_content);
    if (lq::MainMenu *menu = lq::MainMenu::current())
        menu->attachTo(menuBar());
    resize(480, 360);
}

QList<QWidget *> PromotedWindow::contentSubviews() const
{
    return m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
}

void PromotedWindow::setContentSubview(QWidget *view)
{
    for (QWidget *other : contentSubviews()) {
        if (other != view)
            other->setParent(nullptr);
    }
    view->setParent(m_content);
    m_content->layout()->addWidget(view);
    view->show();
}

// For example, a 480×360 window whose content is 480×336 becomes 640×504 when asked for 640×480.
void PromotedWindow::setContentSize(const QSize &size)
{
    // The menu bar and any other chrome keep their size.
    resize(this->size() - m_content->size() + size);
}

void PromotedWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT willClose(this);
}

void PromotedWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        Q_EMIT keyChanged(this, isActiveWindow());
}

void PromotedWindow::keyPressEvent(QKeyEvent *event)
{
    if (!m_typingTarget) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    QCoreApplication::sendEvent(m_typingTarget, event);
}
