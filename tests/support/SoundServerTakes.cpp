/*
 * Drives a real note window through the private sound server. The constructor selects the server's
 * monitor as the microphone and builds the preferences, engines, note and window in that order,
 * stopping at the first failure. Each record call presses Record, types one key at keyAt, and
 * presses Stop at length. It then reads back the key's stamp and the probed duration of the
 * session's media, all timed from the press. After any failure, m_failure is set and no further
 * take is recorded. BusyMachine loads every processor with stress-ng while it lives.
 */
#include "support/SoundServerTakes.h"

#include "document/MyDocument.h"
#include "document/WrenTextView.h"
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "platform/foundation/MainThread.h"
#include "platform/media/GstCaptureDevices.h"
#include "platform/media/MediaInfo.h"
#include "platform/ui/ImageButton.h"
#include "preferences/PrefsController.h"
#include "support/FakeUpdater.h"
#include "support/PrivateSoundServer.h"
#include "support/TestDeviceEngines.h"
#include "window/DocumentWindow.h"
#include "window/RecordingController.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <sys/prctl.h>

#include <csignal>

using namespace std::chrono_literals;

namespace lq::test {
namespace {

// The updater the preferences are made with; never asked anything here.
FakeUpdater &updater()
{
    // One instance for every SoundServerTakes made in the process.
    static FakeUpdater instance;
    return instance;
}

double secondsOf(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

SoundServerTakes::SoundServerTakes()
{
    // The machine's own devices, which now are the private server's.
    m_environment.unset("LUMAQUILL_TEST_DEVICES");
    m_devices = std::make_unique<GstCaptureDevices>();
    m_preferences =
        std::make_unique<PrefsController>(PrefsController::Services{m_devices.get(), &updater()});
    QString monitor;
    // Picks the audio device shown under the private server's monitor name; when several match,
    // the last one wins.
    for (const CaptureDevice &device : m_devices->devices(CaptureDeviceKind::Audio)) {
        if (device.displayName == PrivateSoundServer::kMonitorName)
            monitor = device.uniqueId;
    }
    if (monitor.isEmpty()) {
        m_failure = QStringLiteral("The sound server's microphone is not listed.");
        return;
    }
    // The preferences select a device by name, so the id found is mapped back to the name they
    // list it under.
    m_preferences->setSelectedAudioDeviceName(m_preferences->audioDevices().key(monitor));
    m_engines = std::make_unique<TestDeviceEngines>(
        LQRecordingSession::Services{m_preferences.get(), m_devices.get()});
    m_note = MyDocument::create();
    if (!m_note) {
        m_failure = QStringLiteral("No note could be made.");
        return;
    }
    auto window = std::make_unique<RecordingController>(*m_note, *m_preferences);
    // The note owns the controller from here, so m_window stays valid only as long as the note
    // keeps it.
    m_window = window.get();
    m_note->addWindowController(std::move(window));
    // Ticked by the preferences, as for a user with a microphone: it stands by for the takes.
    if (!m_window->window().audioCheckBox->isChecked())
        m_failure = QStringLiteral("The window's Audio box is not ticked.");
}

SoundServerTakes::~SoundServerTakes()
{
    // m_note is null when no note could be made.
    if (m_note)
        m_note->close();
}

std::optional<SoundServerTakes::Take> SoundServerTakes::record(std::chrono::milliseconds length,
                                                               std::chrono::milliseconds keyAt)
{
    if (!m_failure.isEmpty())
        return std::nullopt;
    WrenRecording &recording = m_note->recordingObject();
    // The new take is looked up under this number, the count of sessions before Record.
    const int32_t session = recording.sessionCount();
    Take take;
    // Started just before the click, so every time in Take is seconds since Record was pressed.
    QElapsedTimer pressed;
    pressed.start();
    m_window->window().recordButton->click();
    if (!m_note->recording) {
        m_failure = QStringLiteral("Record started nothing.");
        return std::nullopt;
    }
    // The condition alone sets the wait at keyAt; the five spare seconds only bound it.
    runEventLoopUntil([&] { return pressed.elapsed() >= keyAt.count(); }, keyAt + 5s);
    take.keyTyped = secondsOf(pressed);
    QTest::keyClick(m_note->textView(), Qt::Key_A);
    runEventLoopUntil([&] { return pressed.elapsed() >= length.count(); }, length + 5s);
    take.recordToStop = secondsOf(pressed);
    // Cleared before Stop so that a completion left from the previous take cannot end this wait.
    m_note->finishedRecordingToFile = false;
    m_window->window().recordButton->click();
    // Recording must be off as soon as Stop returns, and writing must finish within 15 s.
    if (m_note->recording ||
        !runEventLoopUntil([&] { return m_note->finishedRecordingToFile.load(); }, 15s)) {
        m_failure = QStringLiteral("Stop did not finish the take.");
        return std::nullopt;
    }
    const auto &keys = recording.events().keyEvents();
    // The newest key event must belong to this take's session; otherwise the key was not stamped
    // in this take.
    if (keys.size() == 0 || keys[keys.size() - 1]->session() != session) {
        m_failure = QStringLiteral("The key typed was not stamped in the take.");
        return std::nullopt;
    }
    take.keyStamped = keys[keys.size() - 1]->offset();
    Error error;
    const std::optional<MediaInfo> media =
        MediaInfo::probe(recording.allRecordingFiles().value(session), 10s, &error);
    if (!media) {
        m_failure = error.localizedDescription();
        return std::nullopt;
    }
    take.media = media->duration;
    return take;
}

BusyMachine::BusyMachine()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("stress-ng"));
    if (program.isEmpty()) {
        m_failure = QStringLiteral("stress-ng is not installed (Debian package stress-ng), so "
                                   "nothing keeps the machine busy.");
        return;
    }
    // Should the test program die first, the load goes with it.
    m_load.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Its errors go to the test's own error output, and its standard output is discarded.
    m_load.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_load.setStandardOutputFile(QProcess::nullDevice());
    // One CPU worker per hardware thread; the 600 s timeout ends the load on its own if the
    // destructor never runs.
    m_load.start(program, {QStringLiteral("--cpu"), QString::number(QThread::idealThreadCount()),
                           QStringLiteral("--timeout"), QStringLiteral("600s")});
    if (!m_load.waitForStarted()) {
        m_failure = QStringLiteral("stress-ng could not be started: %1").arg(m_load.errorString());
        return;
    }
    // Its workers start a moment later.
    runEventLoopUntil([] { return false; }, 500ms);
    if (m_load.state() != QProcess::Running)
        m_failure = QStringLiteral("stress-ng ended at once with code %1.").arg(m_load.exitCode());
}

BusyMachine::~BusyMachine()
{
    // Nothing to stop if it never started or has already ended.
    if (m_load.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, with 5 s to end, then SIGKILL.
    m_load.terminate();
    if (!m_load.waitForFinished(5000)) {
        m_load.kill();
        m_load.waitForFinished();
    }
}

} // namespace lq::test
