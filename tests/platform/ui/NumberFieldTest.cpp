// Numbers typed in the user's language, and how an entry in a number field ends.

#include "platform/ui/NumberField.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

namespace {

using namespace Qt::StringLiterals;

// The largest int, used as the top bound of whole-number fields so that only the bottom bound
// limits them.
constexpr double kWhole = std::numeric_limits<int>::max();

// Each case builds a fresh validator for its locale, range and decimals. Intermediate covers text
// of digits, signs and separators that is not yet a number in range, such as ".", "-1" or "1 5".
// Letters, even the "e" of "1e1", make the text Invalid.
TEST(NumberValidatorTest, TakesTheLocalesDecimalSignAndRefusesGroupSeparatorsWithoutDroppingThem)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const QLocale french(QLocale::French, QLocale::France);
    const QLocale swiss(QLocale::German, QLocale::Switzerland);
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    using State = QValidator::State;
    const struct
    {
        QLocale locale;
        double bottom, top;
        int decimals;
        QString typed;
        State state;
        // Empty whenever the state is not Acceptable, so value never gives a number for text the
        // validator holds back.
        std::optional<double> value;
    } cases[] = {
        // A speed: every value from 0.4 to 50.2, as the field shows them.
        {english, 0.4, 50.2, 3, u"0.5"_s, State::Acceptable, 0.5},
        {english, 0.4, 50.2, 3, u"0.4"_s, State::Acceptable, 0.4},
        {english, 0.4, 50.2, 3, u"0.399"_s, State::Intermediate, {}},
        {english, 0.4, 50.2, 3, u"50.2"_s, State::Acceptable, 50.2},
        {english, 0.4, 50.2, 3, u"50.201"_s, State::Intermediate, {}},
        {english, 0.4, 50.2, 3, u"0.501"_s, State::Acceptable, 0.501},
        {english, 0.4, 50.2, 3, u"1.2345"_s, State::Intermediate, {}},
        {english, 0.4, 50.2, 3, u"2."_s, State::Acceptable, 2.0},
        {english, 0.4, 50.2, 3, u"."_s, State::Intermediate, {}},
        {english, 0.4, 50.2, 3, QString(), State::Intermediate, {}},
        {english, 0.4, 50.2, 3, u"1,5"_s, State::Intermediate, {}},
        {english, 0.4, 50.2, 3, u"1.5.1"_s, State::Intermediate, {}},
        {english, 0.4, 50.2, 3, u"-1"_s, State::Intermediate, {}},
        {english, 0.4, 50.2, 3, u"1 5"_s, State::Intermediate, {}},
        {english, 0.4, 50.2, 3, u"1e1"_s, State::Invalid, {}},
        {english, 0.4, 50.2, 3, u"fast"_s, State::Invalid, {}},
        // "." is the decimal sign where it cannot be a group separator (three digits after).
        {german, 0.0, 600.0, 1, u"2,5"_s, State::Acceptable, 2.5},
        {german, 0.0, 600.0, 1, u"2.5"_s, State::Acceptable, 2.5},
        {german, 0.0, 600.0, 1, u"2.500"_s, State::Intermediate, {}},
        {german, 0.0, 600.0, 1, u"1.000,5"_s, State::Intermediate, {}},
        {german, 0.0, 600.0, 1, u"2,55"_s, State::Intermediate, {}},
        {german, 0.0, 600.0, 1, u"600"_s, State::Acceptable, 600.0},
        {german, 0.0, 600.0, 1, u"600,1"_s, State::Intermediate, {}},
        {turkish, 0.0, 600.0, 1, u"2,5"_s, State::Acceptable, 2.5},
        {turkish, 0.0, 600.0, 1, u"2.5"_s, State::Acceptable, 2.5},
        {turkish, 0.0, 600.0, 1, u"10.000"_s, State::Intermediate, {}},
        {french, 0.0, 600.0, 1, u"2,5"_s, State::Acceptable, 2.5},
        {french, 0.0, 600.0, 1, u"2.5"_s, State::Acceptable, 2.5},
        {french, 0.0, 600.0, 1, u"1\u202f000"_s, State::Intermediate, {}},
        {swiss, 0.0, 600.0, 1, u"2.5"_s, State::Acceptable, 2.5},
        {swiss, 0.0, kWhole, 0, u"2\u2019500"_s, State::Intermediate, {}},
        {arabic, 0.0, 600.0, 1, u"\u0662\u066b\u0665"_s, State::Acceptable, 2.5},
        {arabic, 0.0, 600.0, 1, u"2.5"_s, State::Acceptable, 2.5},
        // Whole numbers: a decimal sign makes no number, nor is it dropped ("2.5" is not 25).
        {english, 0.0, kWhole, 0, u"12"_s, State::Acceptable, 12.0},
        {english, 0.0, kWhole, 0, u"0"_s, State::Acceptable, 0.0},
        {english, 0.0, kWhole, 0, u"2.5"_s, State::Intermediate, {}},
        {german, 0.0, kWhole, 0, u"2,5"_s, State::Intermediate, {}},
        {german, 0.0, kWhole, 0, u"1.000"_s, State::Intermediate, {}},
        {english, 1.0, kWhole, 0, u"0"_s, State::Intermediate, {}},
        {english, 1.0, kWhole, 0, u"1"_s, State::Acceptable, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.locale.name().toStdString() << " \"" << c.typed.toStdString() << '"');
        lq::NumberValidator validator(c.bottom, c.top, c.decimals);
        // The locale is set after construction, so the cases rely on the validator using the
        // locale it holds when it validates.
        validator.setLocale(c.locale);
        QString typed = c.typed;
        // The cursor is put after the last character, as if the whole text had just been typed.
        int position = int(typed.size());
        EXPECT_EQ(validator.validate(typed, position), c.state);
        // validate takes the text by reference and could rewrite it. Checking the copy shows that
        // separators are kept, so German "1.000" stays as typed and makes no number instead of
        // becoming 1000.
        EXPECT_EQ(typed, c.typed) << "nothing typed is dropped";
        // value is asked about the original case text, apart from the validate call, and must
        // agree with the state, for example 2.5 for German "2,5".
        EXPECT_EQ(validator.value(c.typed), c.value);
    }
}

// An entry ends with Return, Escape or a click elsewhere; what the field cannot take is taken
// back, so the field shows what the program put there before.
TEST(NumberFieldTest, AnEntryEndedWithoutANumberTheFieldTakesIsTakenBack)
{
    // The window owns the layout, the field and the line edit, so all are deleted with it; the
    // line edit gives focus somewhere else to go for the click cases.
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *field = new lq::NumberField(0.4, 50.2, 3);
    auto *other = new QLineEdit;
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    // Key and mouse events need an active window. Without this wait the clicks below might not
    // move focus, and the click-elsewhere cases would test nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const struct
    {
        const char *name;
        QString typed;
        std::function<void()> end;
        QString shown;
        bool entered;
    } cases[] = {
        {"Return with a number", u"2"_s, [&] { QTest::keyClick(field, Qt::Key_Return); }, u"2"_s,
         true},
        {"Return with a number out of range", u"0.3"_s,
         [&] { QTest::keyClick(field, Qt::Key_Return); }, u"1"_s, false},
        {"Return with no number", u"1 5"_s, [&] { QTest::keyClick(field, Qt::Key_Return); }, u"1"_s,
         false},
        {"Enter with a number", u"3"_s, [&] { QTest::keyClick(field, Qt::Key_Enter); }, u"3"_s,
         true},
        {"Escape with a number", u"2"_s, [&] { QTest::keyClick(field, Qt::Key_Escape); }, u"1"_s,
         false},
        {"a click elsewhere, no number", u"60"_s, [&] { QTest::mouseClick(other, Qt::LeftButton); },
         u"1"_s, false},
        {"a click elsewhere, a number", u"6"_s, [&] { QTest::mouseClick(other, Qt::LeftButton); },
         u"6"_s, false},
    };
    // Counts returnPressed, the signal these cases treat as a finished entry. Escape and a click
    // elsewhere must not emit it, even when they leave a number.
    QSignalSpy entries(field, &QLineEdit::returnPressed);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from "1", standing for the value the program put there, which is what
        // the field shows again when an entry is taken back.
        field->setText(u"1"_s);
        entries.clear();
        QTest::mouseClick(field, Qt::LeftButton);
        // Ctrl+A selects all, so the typed text replaces "1" instead of joining it. Without it
        // "0.3" would become "10.3", a number in range, and the case would not test what it names.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, c.typed);
        c.end();
        // A number out of range, such as "0.3" below 0.4, is taken back like text with no number.
        // "6" left by a click stays in the field, yet it still counts as no entry.
        EXPECT_EQ(field->text(), c.shown);
        EXPECT_EQ(entries.count(), c.entered ? 1 : 0);
    }
}

} // namespace
