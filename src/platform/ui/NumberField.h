#pragma once

#include "platform/ui/NumberValidator.h"

#include <QLineEdit>

#include <optional>

namespace lq {

// A field for a number typed in the user's language (NumberValidator). The user's entry ends with
// Return or Enter, or when the keyboard goes to another widget of the window; an entry that ends
// without a number the field takes, and one ended with Escape, takes back what was typed, so the
// field shows again what the program last put there. GUI thread only.
class NumberField : public QLineEdit
{
    Q_OBJECT
public:
    NumberField(double bottom, double top, int decimals, QWidget *parent = nullptr);

    // The number typed, when the field takes it.
    std::optional<double> value() const;
    const NumberValidator &numberValidator() const { return *m_validator; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void takeBackTyping();

    NumberValidator *m_validator;
};

} // namespace lq
