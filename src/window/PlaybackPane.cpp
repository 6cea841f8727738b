/*
 * The Playback preferences pane. The boost checkbox and slider write lq::UserDefaults directly,
 * and so does the jump-back field; each then posts a PrefsController notification. The lead-in
 * field goes through PrefsController::setEventBuffer. Only user signals are connected to the store
 * methods, so fill and the constructor's setup write nothing. fill reads the stored values back,
 * and runs both at construction and on each visit to the pane.
 */
#include "window/PlaybackPane.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NumberField.h"
#include "preferences/PrefsController.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <limits>

namespace {

const QString kAudioBoostKey = QStringLiteral("audioBoost");
const QString kJumpBackTimeKey = QStringLiteral("defaultJumpBackTime");
// Stored when the box is unticked. fill treats any negative value as off.
constexpr float kBoostOff = -1.0f;
// The slider moves in tenths, from muted (0) to ten times the volume.
constexpr int kSliderScale = 10;
constexpr int kMaximumBoost = 10;
constexpr int kStartingBoost = 5; // shown until a boost is stored
constexpr int kDefaultJumpBackTime = 30;
// The field's top is int's maximum, so its value fits the integer that is stored.
constexpr double kMaximumJumpBack = std::numeric_limits<int>::max();
constexpr double kMaximumLeadIn = 600.0;
constexpr int kFieldCharacters = 6;
// Together these give the seconds fields a width of six digits plus frame, enough for the largest
// lead-in, 600.0.
constexpr int kFieldFrame = 12; // the field's frame and inner margins
constexpr int kIndent = 20;

lq::UserDefaults &defaults()
{
    return lq::UserDefaults::standard();
}

// Seconds from 0 to top, typed with up to decimals digits after the decimal sign.
lq::NumberField *makeSecondsField(double top, int decimals, const char *name)
{
    auto *field = new lq::NumberField(0.0, top, decimals);
    field->setObjectName(name);
    field->setAlignment(Qt::AlignRight);
    field->setMaximumWidth(
        field->fontMetrics().horizontalAdvance(QString(kFieldCharacters, QLatin1Char('0'))) +
        kFieldFrame);
    return field;
}

// A field and the words after it, on one row.
QHBoxLayout *withUnit(QWidget *field, const QString &unit)
{
    auto *row = new QHBoxLayout;
    row->addWidget(field);
    row->addWidget(new QLabel(unit));
    row->addStretch(1);
    return row;
}

} // namespace

PlaybackPane::PlaybackPane(PrefsController &prefs, QWidget *parent)
    : QWidget(parent)
    , m_prefs(prefs)
    , m_boostAudioCheckbox(new QCheckBox(tr("B&oost playback volume")))
    , m_boostAudioSlider(new QSlider(Qt::Horizontal))
    , m_boostAudioValue(new QLabel)
    , m_jumpTextField(makeSecondsField(kMaximumJumpBack, 0, "jumpTextField"))
    , m_eventBufferField(makeSecondsField(kMaximumLeadIn, 1, "eventBufferField"))
{
    m_boostAudioCheckbox->setObjectName("boostAudioCheckbox");
    m_boostAudioSlider->setObjectName("boostAudioSlider");
    // Example: the range is 0 to 100 in tenths, and one page step of 10 moves a whole 1×.
    m_boostAudioSlider->setRange(0, kMaximumBoost * kSliderScale);
    m_boostAudioSlider->setPageStep(kSliderScale);
    // The slider shows 5.0× while disabled, until fill finds a stored boost.
    m_boostAudioSlider->setValue(kStartingBoost * kSliderScale);
    m_boostAudioSlider->setEnabled(false);
    // Sized for the widest text, so the row does not shift as the value changes.
    m_boostAudioValue->setMinimumWidth(
        m_boostAudioValue->fontMetrics().horizontalAdvance(QStringLiteral("00.0×")));
    // valueChanged is connected only below, so the initial label is set here by hand.
    showBoost(m_boostAudioSlider->value());

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_boostAudioCheckbox);
    auto *boost = new QHBoxLayout;
    boost->setContentsMargins(kIndent, 0, 0, 0);
    boost->addWidget(m_boostAudioSlider, 1);
    boost->addWidget(m_boostAudioValue);
    layout->addLayout(boost);
    layout->addSpacing(kIndent / 2);
    auto *fields = new QFormLayout;
    for (const auto &[title, field] : {std::pair{tr("&Back button jumps:"), m_jumpTextField},
                                       {tr("&Start before a clicked word:"), m_eventBufferField}}) {
        auto *label = new QLabel(title);
        // The buddy lets the label's mnemonic move focus to its field.
        label->setBuddy(field);
        fields->addRow(label, withUnit(field, tr("seconds")));
    }
    layout->addLayout(fields);
    layout->addStretch(1);

    // The user's own actions only, so that filling the pane stores nothing.
    connect(m_boostAudioCheckbox, &QCheckBox::clicked, this,
            &PlaybackPane::boostAudioCheckboxPressed);
    connect(m_boostAudioSlider, &QSlider::actionTriggered, this,
            &PlaybackPane::boostAudioSliderMoved);
    // valueChanged also fires for fill's setValue, but it only updates the label.
    connect(m_boostAudioSlider, &QSlider::valueChanged, this, &PlaybackPane::showBoost);
    connect(m_jumpTextField, &QLineEdit::editingFinished, this,
            &PlaybackPane::jumpTextFieldChanged);
    connect(m_eventBufferField, &QLineEdit::editingFinished, this,
            &PlaybackPane::eventBufferFieldChanged);
    fill();
}

void PlaybackPane::fill()
{
    // Example: a stored 2.5 ticks the box, enables the slider and sets it to 25.
    if (defaults().contains(kAudioBoostKey) && defaults().floatForKey(kAudioBoostKey) >= 0.0f) {
        m_boostAudioCheckbox->setChecked(true);
        m_boostAudioSlider->setEnabled(true);
        m_boostAudioSlider->setValue(qRound(defaults().floatForKey(kAudioBoostKey) * kSliderScale));
    }
    showJumpBackTime();
    // Formatted in the validator's locale so that the field accepts its own text back. A negative
    // stored lead-in shows as 0.
    m_eventBufferField->setText(m_eventBufferField->numberValidator().locale().toString(
        std::max(0.0, m_prefs.eventBuffer())));
}

void PlaybackPane::boostAudioCheckboxPressed()
{
    // Ticking stores the slider's current position at once, so the boost applies without moving
    // the slider.
    if (m_boostAudioCheckbox->isChecked()) {
        m_boostAudioSlider->setEnabled(true);
        boostAudioSliderMoved();
        return;
    }
    m_boostAudioSlider->setEnabled(false);
    // The key is set to -1 rather than removed, which fill reads as off.
    defaults().setFloat(kAudioBoostKey, kBoostOff);
    lq::NotificationCenter::defaultCenter().post(PrefsController::kAudioBoostChangedNotification,
                                                 &m_prefs);
}

void PlaybackPane::boostAudioSliderMoved()
{
    if (!m_boostAudioCheckbox->isChecked())
        return;
    // The position the user's action gives; the value follows it after this signal.
    defaults().setFloat(kAudioBoostKey,
                        float(m_boostAudioSlider->sliderPosition()) / float(kSliderScale));
    lq::NotificationCenter::defaultCenter().post(PrefsController::kAudioBoostChangedNotification,
                                                 &m_prefs);
}

void PlaybackPane::jumpTextFieldChanged()
{
    // The field ends an entry only with a number it takes; it takes back any other.
    if (const std::optional<double> seconds = m_jumpTextField->value())
        defaults().setInteger(kJumpBackTimeKey, static_cast<int64_t>(*seconds));
    // Posted whether or not a value was stored.
    lq::NotificationCenter::defaultCenter().post(PrefsController::kJumpBackTimeChangedNotification,
                                                 &m_prefs);
}

void PlaybackPane::showJumpBackTime()
{
    m_jumpTextField->setText(QString::number(defaults().contains(kJumpBackTimeKey)
                                                 ? defaults().integerForKey(kJumpBackTimeKey)
                                                 : kDefaultJumpBackTime));
}

void PlaybackPane::eventBufferFieldChanged()
{
    // A value the field does not take stores nothing, and nothing is posted here.
    if (const std::optional<double> seconds = m_eventBufferField->value())
        m_prefs.setEventBuffer(*seconds);
}

void PlaybackPane::showBoost(int sliderPosition)
{
    m_boostAudioValue->setText(
        tr("%1×").arg(locale().toString(double(sliderPosition) / kSliderScale, 'f', 1)));
}
