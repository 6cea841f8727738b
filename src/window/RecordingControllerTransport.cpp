// The transport buttons, the playhead, the speed controls and the input previews.
#include "document/MyDocument.h"
#include "engines/LQEngineFactory.h"
#include "model/WrenRecording.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/MainMenu.h"
#include "preferences/PrefsController.h"
#include "window/AudioMeter.h"
#include "window/DocumentWindow.h"
#include "window/PromotedWindow.h"
#include "window/RecordingController.h"
#include "window/TimerBarSlider.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace {

// Defaults key whose stored integer decides which image family the back button uses;
// renderBackButton reads it on every render.
const QString kJumpBackTimeKey = QStringLiteral("defaultJumpBackTime");
// When no value is stored, or the stored value equals this, the standard back image is kept; any
// other stored value picks the bare image.
constexpr int64_t kStandardJumpBack = 30;

// A transport button's image family and tool tips; no active tip: the button has no state 2.
struct ButtonLook
{
    // Base image name; renderButton appends "-disabled" or "-active" to it for the other states.
    const char *image;
    const char *toolTip;
    // A null pointer here means the look cannot be rendered as Active: renderButton answers false
    // for that code and leaves the button untouched.
    const char *activeToolTip;
};

constexpr ButtonLook kRecordLook{
    "LUMArecord", QT_TRANSLATE_NOOP("RecordingController", "Record - Ctrl+Alt+R"),
    QT_TRANSLATE_NOOP("RecordingController", "Stop Recording - Ctrl+Alt+R")};
constexpr ButtonLook kPlayLook{
    "LUMAplay", QT_TRANSLATE_NOOP("RecordingController", "Play - Ctrl+Alt+P"),
    QT_TRANSLATE_NOOP("RecordingController", "Stop Playing - Ctrl+Alt+P")};
constexpr ButtonLook kBackLook{
    "LUMAreplay", QT_TRANSLATE_NOOP("RecordingController", "Back - Ctrl+Alt+B"), nullptr};
// Shares kBackLook's tool tip and differs only in its image family.
constexpr ButtonLook kBareBackLook{"LUMAreplay-bare", kBackLook.toolTip, nullptr};
constexpr ButtonLook kFastForwardLook{
    "LUMAfast_forward", QT_TRANSLATE_NOOP("RecordingController", "Fast Forward - Ctrl+Alt+Right"),
    QT_TRANSLATE_NOOP("RecordingController", "Stop Fast Forwarding - Ctrl+Alt+Right")};
constexpr ButtonLook kRewindLook{
    "LUMArewind", QT_TRANSLATE_NOOP("RecordingController", "Rewind - Ctrl+Alt+Left"),
    QT_TRANSLATE_NOOP("RecordingController", "Stop Rewinding - Ctrl+Alt+Left")};
constexpr ButtonLook kPauseLook{
    "LUMApause", QT_TRANSLATE_NOOP("RecordingController", "Pause - Ctrl+Alt+S"), nullptr};

// Uses the "RecordingController" context that QT_TRANSLATE_NOOP marked the look strings with, so
// the stored literals are translated only when a button is rendered.
QString translated(const char *text)
{
    return QCoreApplication::translate("RecordingController", text);
}

// Renders code 0, 1 or 2 (2 only for a look with an active tip); answers whether it did.
bool renderButton(lq::ImageButton &button, int code, const ButtonLook &look,
                  bool withAlternate = false)
{
    // The return value tells callers whether the button was re-rendered, so they update the
    // playhead and menu items only when it was; any code other than Disabled, Enabled or Active,
    // Leave included, changes nothing and answers false.
    const QString image = QString::fromLatin1(look.image);
    // Only renderBackButton asks for an alternate image, and it is always the "-active" variant.
    const QString alternate = withAlternate ? image + QStringLiteral("-active") : QString();
    switch (code) {
    case RecordingController::Disabled:
        button.setEnabled(false);
        button.setImages(image + QStringLiteral("-disabled"), alternate);
        // A disabled button shows no tool tip at all.
        button.setToolTip(QString());
        return true;
    case RecordingController::Enabled:
        button.setEnabled(true);
        button.setImages(image, alternate);
        button.setToolTip(translated(look.toolTip));
        return true;
    case RecordingController::Active:
        // Checked before the button is touched, so a refused Active leaves the button exactly as
        // it was.
        if (!look.activeToolTip)
            return false;
        button.setEnabled(true);
        button.setImages(image + QStringLiteral("-active"));
        button.setToolTip(translated(look.activeToolTip));
        return true;
    default:
        return false;
    }
}

// The main menu's item for a transport button follows its state.
void retitleMenuItem(int code, const QString &start, const QString &stop)
{
    // For Active, the item now titled start is renamed stop; for any other code, the item titled
    // stop goes back to start. For example, recording Active turns "Start Recording" into "Stop
    // Recording", and a later Enabled turns it back; a title that is not present is left alone.
    if (code == RecordingController::Active)
        RecordingController::setRecordingButton(start, stop);
    else
        RecordingController::setRecordingButton(stop, start);
}

// The speed as the field shows it: up to three significant digits ("1", "0.9", "1.26").
QString speedText(double speed)
{
    // 'g' with precision 3 keeps at most three significant digits in the current locale and drops
    // trailing zeros: 1.256 gives "1.26" and 0.90 gives "0.9"; a decimal-comma locale shows
    // "1,26".
    return QLocale().toString(speed, 'g', 3);
}

} // namespace

// Each argument is Disabled, Enabled, Active, or Leave to keep that button as it is; a Leave
// renders nothing and leaves the matching menu item alone.
void RecordingController::setRecord(int record, int back, int play, int ff, int rw, int pause)
{
    DocumentWindow &w = *m_window;
    // The menu item is retitled only when the button itself was re-rendered.
    if (renderButton(*w.recordButton, record, kRecordLook))
        retitleMenuItem(record, tr("Start Recording"), tr("Stop Recording"));
    // The legacy engines show, crop and export a recording but never play it.
    const bool enginesPlay =
        LQEngineFactory::current().runTimeFamily() != LQEngineFactory::Family::Legacy;
    // Under the legacy engines, every play code except Leave is forced to Disabled, so the play
    // button can never become Enabled or Active there.
    if (renderButton(*w.playButton, enginesPlay || play == Leave ? play : Disabled, kPlayLook)) {
        retitleMenuItem(play, tr("Start Playback"), tr("Stop Playback"));
        // The playhead is lit only while play is Active.
        w.playhead->setLit(play == Active);
        // This replaces the empty tool tip that the Disabled rendering just set.
        if (!enginesPlay) {
            w.playButton->setToolTip(
                tr("Recordings cannot be played with the legacy media engines.\nStart Luma "
                   "Quill without LUMAQUILL_MEDIA_ENGINE=legacy to play them."));
        }
    }
    // The back button is rendered separately because its look depends on a preference, and here
    // Leave still re-renders it.
    renderBackButton(back);
    renderButton(*w.ffButton, ff, kFastForwardLook);
    renderButton(*w.rwButton, rw, kRewindLook);
    renderButton(*w.pauseButton, pause, kPauseLook);
}

void RecordingController::renderBackButton(int code)
{
    lq::ImageButton &button = *m_window->backButton;
    const lq::UserDefaults &defaults = lq::UserDefaults::standard();
    // A missing key counts as the standard value, so the bare look needs a stored value different
    // from kStandardJumpBack.
    const bool bare = defaults.contains(kJumpBackTimeKey) &&
                      defaults.integerForKey(kJumpBackTimeKey) != kStandardJumpBack;
    // Leave re-renders the button in its current enabled state, so a changed preference can swap
    // the image without changing the state.
    if (code == Leave)
        code = button.isEnabled() ? Enabled : Disabled;
    // Active is never rendered for the back button, since neither back look has an active tip.
    if (code == Enabled || code == Disabled)
        renderButton(button, code, bare ? kBareBackLook : kBackLook, true);
}

// Renames only the first item in the main menu's "Recording" menu whose plain title equals from;
// nothing happens without a main menu, without that menu, with either title empty, or when no item
// matches.
void RecordingController::setRecordingButton(const QString &from, const QString &to)
{
    lq::MainMenu *mainMenu = lq::MainMenu::current();
    QMenu *menu = mainMenu ? mainMenu->menuTitled(QStringLiteral("Recording")) : nullptr;
    if (!menu || from.isEmpty() || to.isEmpty())
        return;
    for (QAction *item : menu->actions()) {
        if (lq::MainMenu::plainTitle(item->text()) == from) {
            item->setText(to);
            return;
        }
    }
}

// With every code Leave, only the back button is re-rendered, picking up the new preference; the
// other buttons and the menu items stay as they are.
void RecordingController::jumpBackChanged()
{
    setRecord(Leave, Leave, Leave, Leave, Leave, Leave);
}

void RecordingController::setRecordingExists()
{
    // The widget work is wrapped in onGuiThread, as in stopRecording.
    onGuiThread([this] {
        // Only Play changes state, and the playhead and the second time field appear with it.
        setRecord(Leave, Leave, Enabled, Leave, Leave, Leave);
        m_window->playhead->show();
        m_window->timeField2->show();
    });
}

void RecordingController::setRecordingGone()
{
    onGuiThread([this] {
        setRecord(Leave, Leave, Disabled, Leave, Leave, Leave);
        m_window->playhead->hide();
        m_window->timeField2->hide();
    });
}

void RecordingController::recordButtonPressed()
{
    // Record acts as a toggle: pressed during a take, it ends the take.
    if (m_recording) {
        stopRecording();
        return;
    }
    const DocumentWindow &w = *m_window;
    const bool audio = w.audioCheckBox->checkState() == Qt::Checked;
    const bool video = w.videoCheckBox->checkState() == Qt::Checked;
    // With no microphone the Audio box is off: a take would be silent, so the user is asked.
    if (audio || !m_preferences.selectedAudioDeviceName().isNull()) {
        startTake(audio, video);
        return;
    }
    lq::AlertRequest question;
    question.messageText = tr("No microphone is connected, so Luma Quill cannot record sound.");
    question.informativeText = tr("Plug a microphone in, or choose one in Preferences > "
                                  "Recording, then press Record again.");
    // Index 0 is Cancel and does nothing; index 1 records video only.
    question.buttons = {tr("Cancel"), tr("Record Without Sound")};
    lq::AlertPresenter::current().beginSheet(
        question, m_window.get(),
        [self = QPointer<RecordingController>(this), video](const lq::AlertResponse &answer) {
            // The m_recording check keeps a late answer from starting a second take once one is
            // already running.
            if (self && answer.buttonIndex == 1 && !self->m_recording)
                self->startTake(false, video);
        });
}

void RecordingController::startTake(bool audio, bool video)
{
    DocumentWindow &w = *m_window;
    // When the document refuses to start, the window stays unchanged and m_recording stays false.
    if (!m_document.startRecording(audio, video))
        return;
    // During a take, only Record (showing Stop) and Pause can be used.
    setRecord(Active, Disabled, Disabled, Disabled, Disabled, Enabled);
    w.playhead->hide();
    w.timeField2->hide();
    // The meter follows whether this take records audio, not the preview box.
    setMeterEnabled(audio);
    // The four media boxes stay locked until stopRecording enables them again.
    for (QCheckBox *box :
         {w.audioCheckBox, w.videoCheckBox, w.audioPreviewCheckBox, w.videoPreviewCheckBox})
        box->setEnabled(false);
    // This is set only after the document has started, so the next Record press after a failed
    // start tries again instead of stopping.
    m_recording = true;
    // The slide on screen is where the new session starts.
    if (m_slideNum.load() != 0)
        tellNoteOfSlide();
}

void RecordingController::stopRecording()
{
    // Any thread: the note stops on the caller's thread, the window follows on the GUI thread.
    if (!m_document.stopRecording())
        return;
    // This is cleared on the caller's thread right after the document stops, before the queued
    // window update runs.
    m_recording = false;
    onGuiThread([this] {
        DocumentWindow &w = *m_window;
        // Afterwards Record and Play are enabled and everything else is disabled, the same set
        // that playbackStopped restores.
        setRecord(Enabled, Disabled, Enabled, Disabled, Disabled, Disabled);
        w.playhead->show();
        w.timeField2->show();
        // The meter goes back to following the audio preview box.
        setMeterEnabled(w.audioPreviewCheckBox->checkState() == Qt::Checked);
        for (QCheckBox *box :
             {w.audioCheckBox, w.videoCheckBox, w.audioPreviewCheckBox, w.videoPreviewCheckBox})
            box->setEnabled(true);
    });
}

void RecordingController::playButtonPressed()
{
    // A pause changes the buttons once the recording object reports that playback stopped.
    if (m_document.playing) {
        m_document.pausePlaying();
        return;
    }
    if (!m_document.startPlaying())
        return;
    DocumentWindow &w = *m_window;
    // While playing, Record is disabled and Play shows Stop.
    setRecord(Disabled, Enabled, Active, Enabled, Enabled, Enabled);
    WrenRecording &recording = m_document.recordingObject();
    // The meter is switched off only when the preview was on and stopAudioPreview reports that it
    // stopped.
    if (w.audioPreviewCheckBox->checkState() == Qt::Checked && recording.stopAudioPreview())
        setMeterEnabled(false);
    if (w.videoPreviewCheckBox->checkState() == Qt::Checked)
        recording.stopVideoPreview();
    // Standby needs the Audio box checked and m_document.playing false, so it is recomputed now
    // that playback has begun.
    updateMicrophoneStandby();
    // Disabled, not cleared: the previews start again when playback stops.
    w.audioPreviewCheckBox->setEnabled(false);
    w.videoPreviewCheckBox->setEnabled(false);
}

void RecordingController::pauseButtonPressed()
{
    // Pause during a take ends the take; otherwise it pauses playback.
    if (m_recording)
        stopRecording();
    else
        m_document.pausePlaying();
}

void RecordingController::backButtonPressed()
{
    m_document.recordingObject().jumpBack();
}

void RecordingController::ffButtonPressed()
{
    const int result = m_document.toggleFF();
    // Fast forward takes the returned state and rewind is reset to Enabled, so at most one of the
    // two shows Active; for example, Active gives FF Active and RW Enabled. Any other result
    // leaves every button as it is.
    if (result == Enabled || result == Active)
        setRecord(Leave, Leave, Leave, result, Enabled, Leave);
}

void RecordingController::rwButtonPressed()
{
    const int result = m_document.toggleRW();
    // This mirrors ffButtonPressed with the roles swapped.
    if (result == Enabled || result == Active)
        setRecord(Leave, Leave, Leave, Enabled, result, Leave);
}

bool RecordingController::validateUserInterfaceItem(const QAction *item) const
{
    // A null item gets an empty name and so falls through to false.
    const QString action = item ? item->objectName() : QString();
    // The zoom actions are always valid here.
    if (action == QLatin1String("zoomVideoIn") || action == QLatin1String("zoomVideoOut") ||
        action == QLatin1String("zoomVideoNatural") || action == QLatin1String("zoomSlidesIn") ||
        action == QLatin1String("zoomSlidesOut"))
        return true;
    if (action == QLatin1String("videoMenuItemSelected")) {
        const auto holdsAView = [](const QWidget *view) {
            // True when the view has at least one direct child widget.
            return view->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
        };
        // The video item stays valid while the main window's display area holds a view, while the
        // video window has content, or while that window is visible, so it can still be closed.
        return holdsAView(m_window->videoDisplayView) ||
               !m_videoWindow->contentSubviews().isEmpty() || m_videoWindow->isVisible();
    }
    if (action == QLatin1String("slidesMenuItemSelected"))
        return !slidesPath().isEmpty() || m_slidesWindow->isVisible();
    // Every other action is refused.
    return false;
}

void RecordingController::playbackStopped()
{
    onGuiThread([this] {
        DocumentWindow &w = *m_window;
        setRecord(Enabled, Disabled, Enabled, Disabled, Disabled, Disabled);
        w.audioPreviewCheckBox->setEnabled(true);
        w.videoPreviewCheckBox->setEnabled(true);
        WrenRecording &recording = m_document.recordingObject();
        // A checked preview is restarted; the meter comes on only if previewAudio succeeds.
        if (w.audioPreviewCheckBox->checkState() == Qt::Checked && recording.previewAudio())
            setMeterEnabled(true);
        if (w.videoPreviewCheckBox->checkState() == Qt::Checked)
            recording.previewVideo();
        updateMicrophoneStandby();
    });
}

void RecordingController::setMeterEnabled(bool enabled)
{
    m_window->audioMeter->setMeterEnabled(enabled);
    m_window->audioMeter->update();
}

void RecordingController::updateMicrophoneStandby()
{
    m_document.recordingObject().setMicrophoneStandby(
        m_window->audioCheckBox->checkState() == Qt::Checked && !m_document.playing);
}

void RecordingController::showSpeed(float speed)
{
    // This only updates the display, feeding one value to both the slider and the text field; the
    // handlers below only send a new speed to the recording object.
    m_window->speedSlide->showSpeed(speed);
    m_window->speedTextField->setText(speedText(speed));
}

float RecordingController::speedSlideCurrentValue() const
{
    // The slider's double speed is narrowed to float.
    return static_cast<float>(m_window->speedSlide->speed());
}

void RecordingController::setSelectedPlaybackSpeed(double speed)
{
    // Every speed control ends here, and none of them updates the slider or the field themselves.
    m_document.recordingObject().setSelectedPlaybackSpeed(static_cast<float>(speed));
}

void RecordingController::speedSlideMoved()
{
    setSelectedPlaybackSpeed(speedSlideCurrentValue());
}

void RecordingController::speedMinusPressed()
{
    // The next step is computed from the slider's value, not from the text field.
    setSelectedPlaybackSpeed(SpeedSlider::slowerSpeed(speedSlideCurrentValue()));
}

void RecordingController::speedPlusPressed()
{
    setSelectedPlaybackSpeed(SpeedSlider::fasterSpeed(speedSlideCurrentValue()));
}

void RecordingController::speedTextEntered()
{
    // An empty optional means the text did not parse; it is ignored and the field keeps what was
    // typed.
    if (const std::optional<double> speed = m_window->speedTextField->value())
        setSelectedPlaybackSpeed(*speed);
}

void RecordingController::playheadMoved(double percentage)
{
    m_document.recordingObject().jumpToPercentage(static_cast<float>(percentage));
}

void RecordingController::audioPreviewCheckBoxPressed()
{
    const Qt::CheckState state = m_window->audioPreviewCheckBox->checkState();
    WrenRecording &recording = m_document.recordingObject();
    // Checked starts the preview and Unchecked stops it, with the meter changed only when the call
    // succeeds; a partially checked state does neither.
    if (state == Qt::Checked && recording.previewAudio())
        setMeterEnabled(true);
    else if (state == Qt::Unchecked && recording.stopAudioPreview())
        setMeterEnabled(false);
}

void RecordingController::videoPreviewCheckBoxPressed()
{
    const Qt::CheckState state = m_window->videoPreviewCheckBox->checkState();
    WrenRecording &recording = m_document.recordingObject();
    if (state == Qt::Checked)
        recording.previewVideo();
    else if (state == Qt::Unchecked)
        recording.stopVideoPreview();
}

void RecordingController::wireUserActions()
{
    DocumentWindow &w = *m_window;
    // Each transport button is paired with its handler so that one loop connects them all.
    const std::pair<lq::ImageButton *, void (RecordingController::*)()> transport[] = {
        {w.recordButton, &RecordingController::recordButtonPressed},
        {w.playButton, &RecordingController::playButtonPressed},
        {w.pauseButton, &RecordingController::pauseButtonPressed},
        {w.backButton, &RecordingController::backButtonPressed},
        {w.ffButton, &RecordingController::ffButtonPressed},
        {w.rwButton, &RecordingController::rwButtonPressed},
    };
    for (const auto &[button, action] : transport)
        connect(button, &lq::ImageButton::clicked, this, action);
    // The lock button and its text label do the same thing.
    for (QToolButton *lock : {w.editLockButton, w.editLockText})
        connect(lock, &QToolButton::clicked, this, [this] { m_document.editLockClicked(); });
    connect(w.collapseButton, &QToolButton::clicked, this,
            [this] { m_document.collapseButtonPressed(); });
    connect(w.shareButton, &QToolButton::clicked, this,
            [this] { m_document.openExportWebDialog(); });
    // Alt held makes the new list a numbered one.
    connect(w.listButton, &QToolButton::clicked, this, [this] {
        // The Alt key is read from the keyboard state at the moment of the click.
        m_document.toggleList(QGuiApplication::keyboardModifiers() & Qt::AltModifier);
    });
    connect(w.playhead, &TimerBarSlider::sliderMoved, this, &RecordingController::playheadMoved);
    connect(w.speedSlide, &SpeedSlider::sliderMoved, this, &RecordingController::speedSlideMoved);
    connect(w.speedMinusButton, &QToolButton::clicked, this,
            &RecordingController::speedMinusPressed);
    connect(w.speedPlusButton, &QToolButton::clicked, this, &RecordingController::speedPlusPressed);
    connect(w.speedTextField, &QLineEdit::returnPressed, this,
            &RecordingController::speedTextEntered);
    connect(w.audioPreviewCheckBox, &QCheckBox::clicked, this,
            &RecordingController::audioPreviewCheckBoxPressed);
    connect(w.videoPreviewCheckBox, &QCheckBox::clicked, this,
            &RecordingController::videoPreviewCheckBoxPressed);
    connect(w.audioCheckBox, &QCheckBox::clicked, this, &RecordingController::audioCheckBoxPressed);
    // The video box goes through the shared media handler with its own section view and defaults
    // key, while the audio box has a handler of its own.
    connect(w.videoCheckBox, &QCheckBox::clicked, this, [this] {
        mediaCheckBoxPressed(*m_window->videoCheckBox, *m_window->videoSectionView,
                             QStringLiteral("autoExpandVideo"));
    });
}
