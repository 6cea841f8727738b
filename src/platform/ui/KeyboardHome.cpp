#include "platform/ui/KeyboardHome.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace lq {
namespace {

// A widget in sight that a click gives the keyboard to: a field, or the home itself. The menu bar
// takes it only to navigate its titles; a field in a collapsed pane would take keys unseen.
bool keepsKeyboard(const QWidget &widget)
{
    return (widget.focusPolicy() & Qt::ClickFocus) && !qobject_cast<const QMenuBar *>(&widget) &&
           !widget.visibleRegion().isEmpty();
}

bool endsEntry(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter ||
           event.key() == Qt::Key_Escape;
}

// Whether a press on widget leaves the keyboard where the window keeps it: Qt gives it to the
// widget or the first of its parents that a click gives it to, and the menu bar opens menus whose
// commands act on the widget that has it.
bool pressKeepsKeyboard(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (qobject_cast<const QMenuBar *>(widget) ||
            (widget->isEnabled() && (widget->focusPolicy() & Qt::ClickFocus)))
            return true;
        if (widget->isWindow())
            return false;
    }
    return false;
}

// Sends a window's keyboard home when the user presses on a widget that takes none: one for the
// application, installed with the first home.
class PressWatch final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (!pressKeepsKeyboard(widget))
                KeyboardHome::sendHome(*widget->window());
        }
        return false;
    }
};

void watchPresses()
{
    static QPointer<PressWatch> watch;
    if (watch || !qApp)
        return;
    watch = new PressWatch(qApp);
    qApp->installEventFilter(watch);
}

const KeyboardHome *homeOf(const QWidget &window)
{
    return window.findChild<KeyboardHome *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

KeyboardHome::KeyboardHome(QWidget &home) : QObject(home.window()), m_home(&home)
{}

KeyboardHome &KeyboardHome::install(QWidget &home)
{
    watchPresses();
    return *new KeyboardHome(home);
}

void KeyboardHome::addField(QWidget &field)
{
    field.installEventFilter(this);
}

void KeyboardHome::takeBack(QWidget &window)
{
    QWidget *focus = window.focusWidget();
    if (focus && keepsKeyboard(*focus))
        return;
    if (const KeyboardHome *home = homeOf(window))
        home->goHome();
    else if (qobject_cast<QMenuBar *>(focus))
        focus->clearFocus();
}

void KeyboardHome::sendHome(QWidget &window)
{
    if (const KeyboardHome *home = homeOf(window))
        home->goHome();
}

void KeyboardHome::goHome() const
{
    if (m_home)
        m_home->setFocus(Qt::OtherFocusReason);
}

bool KeyboardHome::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && endsEntry(*static_cast<QKeyEvent *>(event))) {
        // Queued, so that the field acts on the key first (Return enters its value).
        QMetaObject::invokeMethod(this, &KeyboardHome::goHome, Qt::QueuedConnection);
    }
    return false;
}

} // namespace lq
