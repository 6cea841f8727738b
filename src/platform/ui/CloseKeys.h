#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace lq {

// Escape and Ctrl+W close a window. Escape acts as in a dialog: only on a key press that no control
// of the window and no pop-up it opened took, so the first Escape on an open list closes the list
// alone. Main thread only.
class CloseKeys final : public QObject
{
public:
    // From now on the keys in window run close; the window owns the answer.
    static CloseKeys &install(QWidget &window, std::function<void()> close);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CloseKeys(QWidget &window, std::function<void()> close);

    QWidget &m_window;
    std::function<void()> m_close;
};

} // namespace lq
