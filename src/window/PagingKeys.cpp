/*
 * Gives the window one shortcut QAction per group of paging keys. Each action works out its target
 * page when it fires and hands it to turnToPage, which ignores pages out of range or already
 * shown.
 */
#include "window/PagingKeys.h"

#include "window/PdfView.h"

#include <QAction>

#include <functional>

void addPagingKeys(QWidget &window, PdfView &view)
{
    const struct
    {
        QList<QKeySequence> keys;
        // Evaluated on each trigger, so it reads the current page at that moment rather than when
        // the keys were added.
        std::function<int()> page;
    } turns[] = {
        {{Qt::Key_PageDown, Qt::Key_Down, Qt::Key_Right, Qt::Key_Space},
         [&view] { return view.currentPage() + 1; }},
        {{Qt::Key_PageUp, Qt::Key_Up, Qt::Key_Left}, [&view] { return view.currentPage() - 1; }},
        {{Qt::Key_Home}, [] { return 0; }},
        {{Qt::Key_End}, [&view] { return view.pageCount() - 1; }},
    };
    for (const auto &turn : turns) {
        auto *action = new QAction(&window);
        action->setShortcuts(turn.keys);
        // view is the connection's context, so the slot is dropped when view is destroyed. page is
        // copied because turns ends with this function.
        QObject::connect(action, &QAction::triggered, &view,
                         [&view, page = turn.page] { view.turnToPage(page()); });
        window.addAction(action);
    }
}
