#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace lq {

// Where a window's keyboard belongs (a note's window: its notes). The keyboard goes back there
// when a menu closes (MainMenu), when Return, Enter or Escape ends an entry in one of the window's
// fields, and when the user presses on a widget of the window that takes no keyboard (a button, a
// box, a label); meanwhile only a widget a click gives the keyboard to (a field the user clicked
// into) keeps it. Main thread only.
class KeyboardHome final : public QObject
{
    Q_OBJECT
public:
    // From now on home's window sends its keyboard to home; the window owns the answer.
    static KeyboardHome &install(QWidget &home);

    // Return, Enter or Escape typed in field send the keyboard home once the field took the key.
    void addField(QWidget &field);

    // The keyboard of window (a top-level one) goes home unless a field of it holds it; a window
    // without a home only takes it from its menu bar, which keeps it after Escape to navigate its
    // titles.
    static void takeBack(QWidget &window);
    // The keyboard of window (a top-level one) goes home, wherever it is; nothing for a window
    // without a home.
    static void sendHome(QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyboardHome(QWidget &home);
    void goHome() const;

    QPointer<QWidget> m_home;
};

} // namespace lq
