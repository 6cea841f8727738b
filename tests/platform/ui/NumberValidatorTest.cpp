// Numbers typed in the user's language.

#include "platform/ui/NumberValidator.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

using namespace Qt::StringLiterals;

// What a field takes: the locale's decimal sign, or a "." that cannot group digits; nothing typed
// is dropped, so that a group separator or a decimal sign where none belongs makes no number.
TEST(NumberValidatorTest, TakesTheLocalesDecimalSignAndRefusesGroupSeparatorsWithoutDroppingThem)
{
    // These locales use either "." or "," as the decimal sign, so both readings of a "." are
    // tested.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const QLocale french(QLocale::French, QLocale::France);
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    // Top bound for whole-number cases: the largest int, so only the bottom bound limits them.
    constexpr double kWhole = std::numeric_limits<int>::max();
    using State = QValidator::State;
    const struct
    {
        QLocale locale;
        double bottom, top;
        int decimals;
        QString typed;
        State state;
        // Expected result of value, empty whenever the state is not Acceptable.
        std::optional<double> value;
    } cases[] = {
        // A speed, from 0.4 to 50.2.
        {english, 0.4, 50.2, 3, u"0.5"_s, State::Acceptable, 0.5},
        {english, 0.4, 50.2, 3, u"0.4"_s, State::Acceptable, 0.4},
        {english, 0.4, 50.2, 3, u"0.399"_s, State::Intermediate, {}},
        {english, 0.4, 50.2, 3, u"50.2"_s, State::Acceptable, 50.2},
        {english, 0.4, 50.2, 3, u"50.201"_s, State::Intermediate, {}},
        {english, 0.4, 50.2, 3, u"1.2345"_s, State::Intermediate, {}},
        {english, 0.4, 50.2, 3, u"1,5"_s, State::Intermediate, {}},
        {english, 0.4, 50.2, 3, u"-1"_s, State::Intermediate, {}},
        {english, 0.4, 50.2, 3, u"fast"_s, State::Invalid, {}},
        // A lead-in, from 0 to 600 with one decimal.
        {german, 0.0, 600.0, 1, u"2,5"_s, State::Acceptable, 2.5},
        {german, 0.0, 600.0, 1, u"2.5"_s, State::Acceptable, 2.5},
        {german, 0.0, 600.0, 1, u"2.500"_s, State::Intermediate, {}},
        {german, 0.0, 600.0, 1, u"600"_s, State::Acceptable, 600.0},
        {german, 0.0, 600.0, 1, u"600,1"_s, State::Intermediate, {}},
        {turkish, 0.0, 600.0, 1, u"2,5"_s, State::Acceptable, 2.5},
        {turkish, 0.0, 600.0, 1, u"10.000"_s, State::Intermediate, {}},
        {french, 0.0, 600.0, 1, u"2.5"_s, State::Acceptable, 2.5},
        {french, 0.0, 600.0, 1, u"1\u202f000"_s, State::Intermediate, {}},
        {arabic, 0.0, 600.0, 1, u"\u0662\u066b\u0665"_s, State::Acceptable, 2.5},
        // Whole numbers: "2.5" is not 25.
        {english, 0.0, kWhole, 0, u"12"_s, State::Acceptable, 12.0},
        {english, 0.0, kWhole, 0, u"2.5"_s, State::Intermediate, {}},
        {german, 0.0, kWhole, 0, u"1.000"_s, State::Intermediate, {}},
        {english, 1.0, kWhole, 0, u"0"_s, State::Intermediate, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.locale.name().toStdString() << " \"" << c.typed.toStdString() << '"');
        // A fresh validator for each case, so no locale or range carries over from the case
        // before.
        lq::NumberValidator validator(c.bottom, c.top, c.decimals);
        validator.setLocale(c.locale);
        QString typed = c.typed;
        // The cursor is put at the end of the text, as it stands just after typing.
        int position = int(typed.size());
        EXPECT_EQ(validator.validate(typed, position), c.state);
        // validate gets a copy it may edit and must leave it unchanged. Because of this, German
        // "1.000" stays as typed and reads as no number rather than 1000.
        EXPECT_EQ(typed, c.typed);
        // value parses the case text itself and gives a number only where validate accepts it.
        // German "2,5" gives 2.5, while "600,1" gives nothing because it is above 600.
        EXPECT_EQ(validator.value(c.typed), c.value);
    }
}

} // namespace
