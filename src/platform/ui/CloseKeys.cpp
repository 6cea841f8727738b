#include "platform/ui/CloseKeys.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

namespace lq {

CloseKeys::CloseKeys(QWidget &window, std::function<void()> close)
    : QObject(&window), m_window(window), m_close(std::move(close))
{
    // Not a shortcut: an open list closes on the key's shortcut check and leaves the key to the
    // window's shortcuts. A key press reaches the window only when the widget with the keyboard
    // left it, and a pop-up, a window of its own, keeps its keys.
    window.installEventFilter(this);
    // A closed pop-up with the keyboard would take Ctrl+W as a letter to look for.
    connect(new QShortcut(QKeySequence::Close, &window), &QShortcut::activated, this,
            [this] { m_close(); });
}

CloseKeys &CloseKeys::install(QWidget &window, std::function<void()> close)
{
    return *new CloseKeys(window, std::move(close));
}

bool CloseKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
    m_close();
    return true;
}

} // namespace lq
