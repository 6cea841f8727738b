/*
 * Implements a highlighter pen button. A colour well shows the current colour, a left click
 * toggles selection, and a right click, a click on the triangle, or a Control or Alt click opens a
 * chooser with four recent colours and "Other" and "Reset" buttons. Selection changes reach a
 * target object through Qt's meta-object system, and only if the target has the named method; the
 * target's editableChanged(bool) signal, if it exists, drives setEnabled. Colours come from the
 * working list in user defaults, and choose() reorders and stores that list before refreshing
 * every swatch. The chooser follows the pen's window through an event filter, closes when focus
 * comes back from another window of this program, and "Other" opens the shared colour dialog
 * between two notifications.
 */
#include "document/BMColorPicker.h"

#include "document/BMColorWell.h"
#include "document/HighlightColors.h"
#include "document/SharedColorPanel.h"
#include "document/ToolPanel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace {

// Closes after a short delay, as the panels do once a choice was made.
constexpr int kCloseDelayMs = 100;
// Both buttons use this fixed height.
constexpr int kButtonHeight = 19;

// The picker is the notification's object, so observers can tell which pen started or ended.
void post(const char *name, const BMColorPicker *picker)
{
    lq::NotificationCenter::defaultCenter().post(QString::fromLatin1(name),
                                                 static_cast<const QObject *>(picker));
}

} // namespace

BMColorPicker::BMColorPicker(QWidget *parent)
    : QWidget(parent), m_currentWell(new BMColorWell(this))
{
    setFocusPolicy(Qt::NoFocus);
    resize(kDefaultSize);
    m_currentWell->setShowDisclosureTriangle(true);
    m_currentWell->setGeometry(rect());
    updateColors();
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            &BMColorPicker::focusWindowChanged);
}

BMColorPicker::~BMColorPicker()
{
    // m_panelClosed stays connected only while the shared dialog is open for this pen, so the end
    // notification is still posted when the pen goes away first.
    if (m_panelClosed)
        colorPanelClosing();
    // The chooser's parent is the pen's window, or none, never the picker itself, so the picker
    // deletes it explicitly.
    delete m_chooser;
}

void BMColorPicker::setTarget(QObject *target)
{
    // Any earlier target's connection is dropped first, so only one target drives setEnabled.
    disconnect(m_editableConnection);
    m_target = target;
    if (!target)
        return;
    const QMetaObject *meta = target->metaObject();
    // The signal is looked up by signature at run time; a target without it leaves the pen's
    // enabled state alone.
    const int changed = meta->indexOfSignal("editableChanged(bool)");
    if (changed >= 0)
        m_editableConnection =
            connect(target, meta->method(changed), this,
                    metaObject()->method(metaObject()->indexOfSlot("setEnabled(bool)")));
}

bool BMColorPicker::selected() const
{
    return m_currentWell->selected();
}

void BMColorPicker::setSelected(bool selected)
{
    m_currentWell->setSelected(selected);
}

QColor BMColorPicker::color() const
{
    return m_currentWell->color();
}

void BMColorPicker::setColor(const std::optional<QColor> &color)
{
    // With no colour given, the first colour of the working list is shown.
    m_currentWell->setColor(color ? *color : colors().first());
}

QList<QColor> BMColorPicker::colors() const
{
    return highlight_colors::workingList(lq::UserDefaults::standard());
}

void BMColorPicker::resizeEvent(QResizeEvent *event)
{
    m_currentWell->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void BMColorPicker::showEvent(QShowEvent *event)
{
    watchWindow();
    QWidget::showEvent(event);
}

void BMColorPicker::watchWindow()
{
    QWidget *top = window();
    // Nothing to do when this window is already watched, or when the pen is a window of its own.
    if (top == m_watchedWindow || top == this)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top;
    top->installEventFilter(this);
}

bool BMColorPicker::eventFilter(QObject *watched, QEvent *event)
{
    // Each move of the pen's window moves the chooser with it and keeps it on top.
    if (watched == m_watchedWindow && m_chooser && event->type() == QEvent::Move) {
        resetChooserPosition();
        if (m_chooser->isVisible())
            m_chooser->raise();
    }
    return QWidget::eventFilter(watched, event);
}

void BMColorPicker::focusWindowChanged(QWindow *focus)
{
    // The window manager's own moves of the window take the keyboard from it while they last, as
    // another program does: only a return from another window of this program counts.
    const QWindow *own = window() == this ? nullptr : window()->windowHandle();
    if (!focus || !own)
        return;
    if (focus != own) {
        m_otherWindowWasActive = true;
        return;
    }
    // Example: the chooser is open, the user clicks in another window of this program (the flag is
    // set), then returns to the pen's window, so the chooser closes after a short delay.
    if (std::exchange(m_otherWindowWasActive, false) && m_chooser && m_chooser->isVisible())
        parentWindowBecameKey();
}

// Clicks

void BMColorPicker::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::RightButton) {
        rightClick();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The triangle counts as a right click only while it is shown.
    const bool inTriangle = m_currentWell->showDisclosureTriangle() &&
                            m_currentWell->triangleFrame().contains(event->position().toPoint());
    if (inTriangle || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        rightClick();
        return;
    }
    // The toggled state decides which action is sent to the target.
    setSelected(!selected());
    if (selected())
        sendSelectedAction();
    else
        sendDeselectedAction();
    // A plain click also closes an open chooser.
    if (m_chooser && m_chooser->isVisible())
        closeChooser();
}

void BMColorPicker::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click of the two has acted already.
    event->accept();
}

void BMColorPicker::rightClick()
{
    if (!m_chooser || !m_chooser->isVisible())
        showChooser();
    else
        closeChooser();
}

void BMColorPicker::sendSelectedAction()
{
    if (m_target && m_target->metaObject()->indexOfMethod("highlightSelectedAction(QColor)") >= 0)
        QMetaObject::invokeMethod(m_target, "highlightSelectedAction", Qt::DirectConnection,
                                  Q_ARG(QColor, color()));
}

void BMColorPicker::sendDeselectedAction()
{
    if (m_target && m_target->metaObject()->indexOfMethod("highlightDeselectedAction()") >= 0)
        QMetaObject::invokeMethod(m_target, "highlightDeselectedAction", Qt::DirectConnection);
}

// The chooser

void BMColorPicker::showChooser()
{
    // An existing chooser is placed before it is shown, and a new one is placed by createChooser.
    if (m_chooser)
        resetChooserPosition();
    else
        createChooser();
    // Swatches are refreshed on every showing, so changes stored by another pen appear.
    updateColors();
    m_chooser->show();
    // Placed again with its frame, where the window system tells it at once.
    resetChooserPosition();
    m_chooser->raise();
}

void BMColorPicker::createChooser()
{
    // Example with a 20-point-high well: the height is 4 * 20 + 73 = 153. Choice 0's bottom is 38
    // + 0 + 3 * 35 / 7 = 53, so it sits at y 80, while choice 3 sits at y 5. "Other" sits at y 105
    // and "Reset" at y 129.
    const int w = m_currentWell->width();
    const int h = m_currentWell->height();
    const int height = 4 * h + 73;
    auto *panel = new ToolPanel(window() == this ? nullptr : window());
    panel->setObjectName(QStringLiteral("highlighterChooser"));
    // Closing only hides the panel, so m_chooser stays valid for the next showing.
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->setStyleSheet(QStringLiteral(
        "QWidget#highlighterChooser { background-color: rgb(40, 40, 40); }"
        "QPushButton { color: white; background-color: rgb(72, 72, 72);"
        " border: 1px solid rgb(110, 110, 110); border-radius: 4px; padding: 0 4px; }"
        "QPushButton:pressed { background-color: rgb(100, 100, 100); }"));
    // The panel is the well's width plus 10, widened to fit the wider button title plus 30.
    int width = w + 10;
    QList<std::pair<QPushButton *, int>> buttons;
    for (const auto &[title, bottom] : {std::pair{tr("Other"), 29}, std::pair{tr("Reset"), 5}}) {
        auto *button = new QPushButton(title, panel);
        button->setFocusPolicy(Qt::NoFocus);
        const int titleWidth = button->fontMetrics().horizontalAdvance(title);
        if (width < titleWidth + 30)
            width = titleWidth + 30;
        buttons.append({button, bottom});
    }
    for (int k = 0; k < 4; ++k) {
        auto *choice = new BMColorChoice(panel);
        choice->setColorPicker(this);
        const int bottom = 38 + k * h + (k + 3) * (height - 4 * h - 38) / 7;
        choice->setGeometry((width - w) / 2, height - bottom - h, w, h);
        m_choices.append(choice);
    }
    for (const auto &[button, bottom] : buttons) {
        const int titleWidth = button->fontMetrics().horizontalAdvance(button->text());
        // A button is as wide as its title plus 20, capped at the panel width minus 10, and never
        // narrower than the well.
        const int buttonWidth = std::max(w, std::min(titleWidth + 20, width - 10));
        button->setGeometry((width - buttonWidth) / 2, height - bottom - kButtonHeight, buttonWidth,
                            kButtonHeight);
        button->raise();
    }
    // buttons[0] is "Other" and buttons[1] is "Reset", in the order of the list above.
    connect(buttons[0].first, &QPushButton::clicked, this, &BMColorPicker::otherClicked);
    connect(buttons[1].first, &QPushButton::clicked, this, &BMColorPicker::resetClicked);
    panel->setFixedSize(width, height);
    m_chooser = panel;
    watchWindow();
    resetChooserPosition();
}

void BMColorPicker::resetChooserPosition()
{
    if (!m_chooser)
        return;
    // Centred below the pen, its frame's top edge at the pen's bottom.
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    // move places the frame, so the offset between the frame and the client left edges is taken
    // off, leaving the client area centred under the pen. That offset is only right once the frame
    // is known, which is why showChooser places the chooser again after show.
    const int frameLeft = m_chooser->geometry().x() - m_chooser->frameGeometry().x();
    m_chooser->move(origin.x() + (width() - m_chooser->width()) / 2 - frameLeft,
                    origin.y() + height());
}

void BMColorPicker::closeChooser()
{
    if (m_chooser)
        m_chooser->close();
}

void BMColorPicker::parentWindowBecameKey()
{
    // The chooser closes after a delay, while the shared dialog, if this pen opened it, closes at
    // once.
    QTimer::singleShot(kCloseDelayMs, this, &BMColorPicker::closeChooser);
    if (m_showingColorPanel)
        SharedColorPanel::panel()->close();
}

void BMColorPicker::updateColors()
{
    const QList<QColor> recent = colors();
    // Relies on the working list holding at least five colours: the current one plus one for each
    // of the four swatches.
    m_currentWell->setColor(recent.at(0));
    // The lowest swatch shows the fifth colour, the top one the second.
    for (qsizetype k = 0; k < m_choices.size(); ++k)
        m_choices[k]->colorWell()->setColor(recent.at(4 - k));
}

void BMColorPicker::choiceClicked(BMColorChoice *choice)
{
    choose(choice->colorWell()->color());
}

// Example: with the list [A, B, C, D, E] and A current, choosing D stores [D, A, B, C, E]. The
// chosen colour becomes current and is never listed twice.
void BMColorPicker::choose(const QColor &chosen)
{
    const QColor current = color();
    QList<QColor> recent{chosen, current};
    for (const QColor &color : colors()) {
        if (color != chosen && color != current)
            recent.append(color);
    }
    highlight_colors::store(lq::UserDefaults::standard(), recent);
    updateColors();
    closeChooser();
    setSelected(true);
    sendSelectedAction();
}

// The shared colour panel

void BMColorPicker::otherClicked()
{
    // Posted before the dialog opens; colorPanelClosing posts the matching end.
    post(kOtherColorPickerStarted, this);
    m_showingColorPanel = true;
    QColorDialog *panel = SharedColorPanel::panel();
    // The old connections are dropped first, so repeated clicks on "Other" never answer twice.
    disconnect(m_panelColor);
    disconnect(m_panelClosed);
    m_panelColor =
        connect(panel, &QColorDialog::currentColorChanged, this, &BMColorPicker::otherColor);
    m_panelClosed = connect(panel, &QDialog::finished, this, &BMColorPicker::colorPanelClosing);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void BMColorPicker::otherColor(const QColor &color)
{
    // The first colour is the choice; the panel closes right after it.
    disconnect(m_panelColor);
    choose(color);
    QTimer::singleShot(kCloseDelayMs, SharedColorPanel::panel(),
                       [] { SharedColorPanel::panel()->close(); });
    m_showingColorPanel = false;
}

void BMColorPicker::colorPanelClosing()
{
    m_showingColorPanel = false;
    disconnect(m_panelColor);
    disconnect(m_panelClosed);
    // Reset, so the destructor does not post the end notification a second time.
    m_panelClosed = {};
    post(kOtherColorPickerEnded, this);
}

void BMColorPicker::resetClicked()
{
    // The stored list goes back to the defaults, and the well and swatches show it at once.
    highlight_colors::reset(lq::UserDefaults::standard());
    updateColors();
}
