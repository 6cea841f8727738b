// The window state kept with a note, and the media check boxes it holds.
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/WindowFrameString.h"
#include "preferences/PrefsController.h"
#include "shared/WindowFitting.h"
#include "window/DocumentWindow.h"
#include "window/PromotedWindow.h"
#include "window/RecordingController.h"
#include "window/SidebarSection.h"

#include <QCheckBox>

#include <optional>

namespace {

// Keys of the window state archive kept with a note; the two frame keys also make up the default
// state.
const QString kAudioCheckBoxState = QStringLiteral("audioCheckBoxState");
const QString kVideoCheckBoxState = QStringLiteral("videoCheckBoxState");
const QString kAudioSectionState = QStringLiteral("audioSectionState");
const QString kVideoSectionState = QStringLiteral("videoSectionState");
const QString kSlidesSectionState = QStringLiteral("slidesSectionState");
const QString kVideoFrameState = QStringLiteral("videoFrameState");
const QString kSlidesFrameState = QStringLiteral("slidesFrameState");

// A check box state as stored: 0 off, 1 on, -1 mixed.
int storedState(const QCheckBox &box)
{
    switch (box.checkState()) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    // Mixed, and any state not matched above, is stored as -1.
    case Qt::PartiallyChecked:
        break;
    }
    return -1;
}

void setStoredState(QCheckBox &box, int state)
{
    // Any value other than 0 or 1 gives the mixed state, so a stored -1 and a stored 2 both come
    // back mixed.
    box.setCheckState(state == 0 ? Qt::Unchecked : state == 1 ? Qt::Checked : Qt::PartiallyChecked);
}

// A stored number or boolean; none when missing or of another kind.
std::optional<int64_t> integerForKey(const lq::ArchiveDictionary &state, const QString &key)
{
    const lq::ArchiveValue *value = lq::valueForKey(state, key);
    if (!value)
        return std::nullopt;
    // A stored boolean reads as 1 or 0, so section states stored as booleans and box states stored
    // as integers go through this same reader.
    if (value->kind() == lq::ArchiveValue::Kind::Bool)
        return value->toBool() ? 1 : 0;
    if (value->isNumber())
        return value->toInteger();
    return std::nullopt;
}

// A promoted window's frame as stored: four numbers while it shows, none when it does not.
lq::ArchiveValue frameState(const PromotedWindow &window)
{
    lq::ArchiveArray numbers;
    // A hidden window is stored as an empty array, which setState reads as no frame.
    if (window.isVisible()) {
        for (const double number : lq::storedWindowFrame(&window))
            numbers.append(lq::ArchiveValue::real(number));
    }
    return lq::ArchiveValue::array(numbers);
}

// The numbers of a stored frame; fewer than four (or none) when it holds no frame.
QList<double> framesForKey(const lq::ArchiveDictionary &state, const QString &key)
{
    const lq::ArchiveValue *value = lq::valueForKey(state, key);
    QList<double> numbers;
    if (!value || value->kind() != lq::ArchiveValue::Kind::Array)
        return numbers;
    for (const lq::ArchiveValue &number : value->toArray()) {
        // A single item that is not a number discards the whole frame, so a partly broken entry
        // never gives a frame made of the good numbers.
        if (!number.isNumber())
            return {};
        numbers.append(number.kind() == lq::ArchiveValue::Kind::Real ? number.toReal()
                                                                     : double(number.toInteger()));
    }
    return numbers;
}

} // namespace

lq::ArchiveDictionary RecordingController::currentState() const
{
    const DocumentWindow &w = *m_window;
    lq::ArchiveDictionary state{
        {lq::ArchiveValue::string(kAudioCheckBoxState),
         lq::ArchiveValue::integer(storedState(*w.audioCheckBox))},
        {lq::ArchiveValue::string(kVideoCheckBoxState),
         lq::ArchiveValue::integer(storedState(*w.videoCheckBox))},
        {lq::ArchiveValue::string(kAudioSectionState),
         lq::ArchiveValue::boolean(w.audioSectionView->expanded())},
        {lq::ArchiveValue::string(kVideoSectionState),
         lq::ArchiveValue::boolean(w.videoSectionView->expanded())},
        {lq::ArchiveValue::string(kSlidesSectionState),
         lq::ArchiveValue::boolean(w.slidesSectionView->expanded())},
    };
    // The window frames are added from the default state, so both archives store them the same
    // way.
    state.append(currentStateForDefault());
    return state;
}

lq::ArchiveDictionary RecordingController::currentStateForDefault() const
{
    return {
        {lq::ArchiveValue::string(kVideoFrameState), frameState(*m_videoWindow)},
        {lq::ArchiveValue::string(kSlidesFrameState), frameState(*m_slidesWindow)},
    };
}

void RecordingController::setState(const lq::ArchiveDictionary &state)
{
    DocumentWindow &w = *m_window;
    // Each box is restored before its section. Setting a box runs its action, which may expand or
    // collapse the section, and the stored section state then overrides that.
    if (const std::optional<int64_t> box = integerForKey(state, kAudioCheckBoxState))
        setAudioState(static_cast<int>(*box));
    if (const std::optional<int64_t> expanded = integerForKey(state, kAudioSectionState))
        w.audioSectionView->setExpanded(*expanded != 0);
    if (const std::optional<int64_t> box = integerForKey(state, kVideoCheckBoxState))
        setVideoState(static_cast<int>(*box));
    if (const std::optional<int64_t> expanded = integerForKey(state, kVideoSectionState))
        w.videoSectionView->setExpanded(*expanded != 0);
    if (const std::optional<int64_t> expanded = integerForKey(state, kSlidesSectionState))
        w.slidesSectionView->setExpanded(*expanded != 0);
    // A box the note kept ticked stays so only with its device connected here.
    qtDevicesChanged();
    const QList<double> slidesFrame = framesForKey(state, kSlidesFrameState);
    // The slides window is fitted with fitWindowInScreen and promoted only when a frame was stored
    // and applied.
    if (lq::setStoredWindowFrame(m_slidesWindow.get(), slidesFrame)) {
        fitWindowInScreen(m_slidesWindow.get());
        promoteSlidesToWindow();
    }
    const QList<double> videoFrame = framesForKey(state, kVideoFrameState);
    // With fewer than four numbers the video stays where it is.
    if (videoFrame.size() >= 4) {
        // The video view moves into its window without showing it first, so the stored frame is
        // applied to the window already holding it before it is shown.
        moveVideoToWindowAndShow(false);
        if (lq::setStoredWindowFrame(m_videoWindow.get(), videoFrame)) {
            fitWindowInScreen(m_videoWindow.get());
            moveVideoToWindowAndShow(true);
        }
    }
}

void RecordingController::setAudioState(int state)
{
    setStoredState(*m_window->audioCheckBox, state);
    // Unlike the video box, the audio box's action also updates whether the microphone is kept
    // ready.
    audioCheckBoxPressed();
}

void RecordingController::audioCheckBoxPressed()
{
    mediaCheckBoxPressed(*m_window->audioCheckBox, *m_window->audioSectionView,
                         QStringLiteral("autoExpandAudio"));
    updateMicrophoneStandby();
}

void RecordingController::setVideoState(int state)
{
    setStoredState(*m_window->videoCheckBox, state);
    mediaCheckBoxPressed(*m_window->videoCheckBox, *m_window->videoSectionView,
                         QStringLiteral("autoExpandVideo"));
}

void RecordingController::mediaCheckBoxPressed(QCheckBox &box, SidebarSection &section,
                                               const QString &autoExpandKey)
{
    const lq::UserDefaults &defaults = lq::UserDefaults::standard();
    // A missing default counts as on; only an explicit false leaves the section as it is.
    if (defaults.contains(autoExpandKey) && !defaults.boolForKey(autoExpandKey))
        return;
    // Only a ticked box expands the section, while unticked and mixed both collapse it.
    section.setExpanded(box.checkState() == Qt::Checked, false);
}

void RecordingController::qtDevicesChanged()
{
    DocumentWindow &w = *m_window;
    // A null device name means no device is selected, so a ticked box is unticked through its
    // action. A box that is already unticked or mixed is left alone.
    if (m_preferences.selectedAudioDeviceName().isNull() &&
        w.audioCheckBox->checkState() == Qt::Checked) {
        setAudioState(0);
    }
    if (m_preferences.selectedVideoDeviceName().isNull() &&
        w.videoCheckBox->checkState() == Qt::Checked) {
        setVideoState(0);
    }
}
