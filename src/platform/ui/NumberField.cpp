#include "platform/ui/NumberField.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace lq {

NumberField::NumberField(double bottom, double top, int decimals, QWidget *parent)
    : QLineEdit(parent), m_validator(new NumberValidator(bottom, top, decimals, this))
{
    setValidator(m_validator);
}

std::optional<double> NumberField::value() const
{
    return m_validator->value(text());
}

void NumberField::keyPressEvent(QKeyEvent *event)
{
    // Return enters a number the field takes (returnPressed) before anything is taken back.
    QLineEdit::keyPressEvent(event);
    const bool ends = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (event->key() == Qt::Key_Escape || (ends && !hasAcceptableInput()))
        takeBackTyping();
}

void NumberField::focusOutEvent(QFocusEvent *event)
{
    // A menu or another window taking the keyboard for a while ends no entry.
    const bool ends =
        event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
    if (ends && !hasAcceptableInput())
        takeBackTyping();
    QLineEdit::focusOutEvent(event);
}

void NumberField::takeBackTyping()
{
    // Setting a text starts the field's undo history afresh: what was typed since then goes.
    while (isUndoAvailable())
        undo();
}

} // namespace lq
