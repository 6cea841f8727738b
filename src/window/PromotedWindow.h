#pragma once

#include <QMainWindow>
#include <QPointer>

// A window of its own for the slides or the video of a note, promoted out of the media sidebar.
// Its content view holds the promoted view, filling it. It shows the main menu, so that the
// menus' shortcuts work while it is the active window. It has no text of its own: keys typed
// while it is active that nothing in it takes (its shortcuts, its paging keys) go to its note's
// text, which takes them as if typed there, the window staying in front.
class PromotedWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit PromotedWindow(const QString &title, QWidget *parent = nullptr);

    QWidget *contentView() const { return m_content; }
    // The views inside the content view.
    QList<QWidget *> contentSubviews() const;
    // Makes view the content view's only subview, filling it.
    void setContentSubview(QWidget *view);
    QSize contentSize() const { return m_content->size(); }
    // Resizes the window so that its content view gets size.
    void setContentSize(const QSize &size);
    // Where keys typed here go (not owned; none: they go nowhere).
    void setTypingTarget(QWidget *target) { m_typingTarget = target; }

Q_SIGNALS:
    // The window is about to close (its close is accepted).
    void willClose(PromotedWindow *window);
    // The window became (true) or stopped being (false) the active window.
    void keyChanged(PromotedWindow *window, bool key);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_content;
    QPointer<QWidget> m_typingTarget;
};
