// What the recording object reports, shown in the window on the GUI thread.
#include "document/MyDocument.h"
#include "model/WrenRecording.h"
#include "window/AudioMeter.h"
#include "window/DocumentWindow.h"
#include "window/RecordingController.h"
#include "window/TimeView.h"
#include "window/TimerBarSlider.h"

#include <QLabel>

#include <cmath>

void RecordingController::clockTimeChanged(lq::Date clockTime)
{
    onGuiThread([this, clockTime] { showClockTime(clockTime); });
}

void RecordingController::sessionClockTimeChanged(WrenTimerSession *, lq::Date clockTime)
{
    onGuiThread([this, clockTime] { showClockTime(clockTime); });
}

void RecordingController::showClockTime(lq::Date clockTime)
{
    // While playback runs, the clock shows where the playhead is (percentageDoneChanged): the
    // recording's clock ticks at its own times, which trail the player after a change of speed.
    if (!m_document.recordingObject().playing())
        showElapsed(clockTime.timeIntervalSince(lq::clockEpoch()));
    updateChangeCount();
}

void RecordingController::showElapsed(double seconds)
{
    const lq::Date epoch = lq::clockEpoch();
    m_window->timeField->setObjectValue(epoch.addingTimeInterval(seconds));
    m_window->timeField2->setText(
        lq::formatClockTime(epoch.addingTimeInterval(recordingLength() - seconds), true));
}

void RecordingController::updateChangeCount()
{
    // A running recording keeps the note edited.
    if (m_recording.load())
        m_document.updateChangeCount(lq::Document::ChangeKind::Done);
}

void RecordingController::percentageDoneChanged(float percentage)
{
    onGuiThread([this, percentage] {
        m_window->playhead->setValue(percentage);
        if (!m_document.recordingObject().playing())
            return;
        // The whole second the playhead has reached (to the millisecond, as the clock's text), so
        // that both times change together, once a second as the recording's clock does.
        const double position = percentage * recordingLength() / 100.0;
        showElapsed(std::floor(std::round(position * 1000.0) / 1000.0));
    });
}

void RecordingController::selectedPlaybackSpeedChanged(float speed)
{
    onGuiThread([this, speed] { showSpeed(speed); });
}

void RecordingController::audioLevelChanged(float decibels)
{
    onGuiThread([this, decibels] {
        m_window->audioMeter->setLevelValue(decibels);
        m_window->audioMeter->update();
    });
}
