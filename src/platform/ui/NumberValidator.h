#pragma once

#include <QValidator>

#include <optional>

namespace lq {

// A number of 0 or more typed in the user's language (the validator's locale): digits with at
// most one decimal sign, the locale's or a "." that cannot be read as the locale's group
// separator (one not followed by exactly three digits). Group separators are refused, never
// dropped: "2.500" in German is no number here, neither 2.5 nor 2500; so are minus signs. Only
// characters that belong to no number are refused as typed (Invalid); a text that is no number
// between bottom and top with at most decimals digits after the sign is Intermediate, so that its
// field takes nothing.
class NumberValidator : public QValidator
{
    Q_OBJECT
public:
    NumberValidator(double bottom, double top, int decimals, QObject *parent = nullptr);

    State validate(QString &input, int &position) const override;
    // The number text stands for, when the validator accepts it.
    std::optional<double> value(const QString &text) const;

private:
    // The number and its state; no number unless Acceptable.
    std::pair<State, std::optional<double>> read(const QString &text) const;

    double m_bottom;
    double m_top;
    int m_decimals;
};

} // namespace lq
