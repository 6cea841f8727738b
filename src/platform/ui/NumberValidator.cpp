/*
 * Reads typed text into a number by copying it, one character at a time, into C-locale form:
 * digits of any script become ASCII digits, and an accepted decimal sign becomes '.'. validate and
 * value both go through read, so a field's state and the number it yields always agree. A letter
 * or other foreign character stops the reading as Invalid at once. A group separator, space or
 * minus sign is only noted, so the text can still be typed but reads as no number.
 */
#include "platform/ui/NumberValidator.h"

#include <QLocale>

namespace lq {
namespace {

// Whether text holds mark at index.
bool holdsAt(QStringView text, qsizetype index, const QString &mark)
{
    // An empty mark matches nowhere, so a locale without a group separator refuses no character
    // through this test.
    return !mark.isEmpty() && text.mid(index).startsWith(mark);
}

// The count of digits from index on.
qsizetype digitsFrom(QStringView text, qsizetype index)
{
    qsizetype count = 0;
    while (index + count < text.size() && text.at(index + count).isDigit())
        ++count;
    return count;
}

} // namespace

NumberValidator::NumberValidator(double bottom, double top, int decimals, QObject *parent)
    : QValidator(parent), m_bottom(bottom), m_top(top), m_decimals(decimals)
{}

QValidator::State NumberValidator::validate(QString &input, int &) const
{
    return read(input).first;
}

std::optional<double> NumberValidator::value(const QString &text) const
{
    return read(text).second;
}

std::pair<QValidator::State, std::optional<double>> NumberValidator::read(const QString &text) const
{
    const QLocale language = locale();
    const QString decimalSign = language.decimalPoint();
    const QString groupSeparator = language.groupSeparator();
    const QStringView typed(text);
    // In the C locale's form, digits in any script becoming ASCII ones.
    QString number;
    int signs = 0;
    // A group separator, a space or a minus sign: kept, and no number.
    bool refused = false;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar c = typed.at(i);
        if (c.isDigit()) {
            number += QChar(u'0' + c.digitValue());
        } else if (holdsAt(typed, i, decimalSign)) {
            number += u'.';
            ++signs;
            i += decimalSign.size() - 1;
        } else if (c == u'.' &&
                   !(groupSeparator == QLatin1String(".") && digitsFrom(typed, i + 1) == 3)) {
            // In German, "2.5" reaches here and becomes 2.5, while "2.500" falls to the next
            // branch and is refused.
            number += u'.';
            ++signs;
        } else if (c == u'.' || c == u'-' || holdsAt(typed, i, groupSeparator) ||
                   holdsAt(typed, i, language.negativeSign()) || c.isSpace()) {
            refused = true;
        } else {
            return {Invalid, std::nullopt};
        }
    }
    const qsizetype sign = number.indexOf(u'.');
    // Counts the digits after the first sign. With 2 decimals allowed, "12.345" has 3, and 3 > 2
    // makes it Intermediate.
    const qsizetype decimals = sign < 0 ? 0 : number.size() - sign - 1;
    // Empty text, or a sign alone such as ",", has no digits and is Intermediate.
    const bool hasDigits = number.size() > signs;
    if (refused || signs > 1 || !hasDigits || (signs == 1 && m_decimals == 0) ||
        decimals > m_decimals)
        return {Intermediate, std::nullopt};
    bool isNumber = false;
    // The C locale reads the rebuilt "2.5" whatever the user's language.
    const double value = QLocale::c().toDouble(number, &isNumber);
    if (!isNumber || value < m_bottom || value > m_top)
        return {Intermediate, std::nullopt};
    return {Acceptable, value};
}

} // namespace lq
