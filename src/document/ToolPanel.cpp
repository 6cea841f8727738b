#include "document/ToolPanel.h"

#include <QGuiApplication>
#include <QShowEvent>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Tells an X11 window manager what the panel is, on its native window before it is mapped. A
// palette of a tool is a toolbar to the window manager: it offers neither to minimise nor to
// maximise it. The states are added to those the window has, which Qt keeps as it maps it.
void describeToWindowManager(QWidget &panel)
{
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto window = xcb_window_t(panel.winId());
    const std::array types{atomNamed(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                           atomNamed(connection, "_NET_WM_WINDOW_TYPE_UTILITY")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        atomNamed(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        uint32_t(types.size()), types.data());
    const std::array states{atomNamed(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                            atomNamed(connection, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window,
                        atomNamed(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
    xcb_flush(connection);
}

} // namespace

ToolPanel::ToolPanel(QWidget *window)
    : QWidget(window, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void ToolPanel::showEvent(QShowEvent *event)
{
    // Qt's own show comes before the native window is mapped; a spontaneous one after.
    if (!event->spontaneous())
        describeToWindowManager(*this);
    QWidget::showEvent(event);
}
