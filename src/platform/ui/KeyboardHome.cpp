#include "platform/ui/KeyboardHome.h"

#include <QKeyEvent>
#include <QMenuBar>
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

} // namespace

KeyboardHome::KeyboardHome(QWidget &home) : QObject(home.window()), m_home(&home)
{}

KeyboardHome &KeyboardHome::install(QWidget &home)
{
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
    if (const auto *home = window.findChild<KeyboardHome *>(QString(), Qt::FindDirectChildrenOnly))
        home->goHome();
    else if (qobject_cast<QMenuBar *>(focus))
        focus->clearFocus();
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
