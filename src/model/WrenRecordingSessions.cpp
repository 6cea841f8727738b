/*
 * Starts and stops the recording sessions of a WrenRecording, and drives the capture engine,
 * capture view and audio-level feed around them. startSession refuses while a session is starting,
 * running or stopping. It may hand recording to an external application by script, starts the
 * engine, then builds a WrenTimerSession, appends it under m_modelMutex and turns recording on.
 * stopSession guards against re-entry with m_stopping, and stopCurrentSession stops the clock and
 * then the engine, keeps the written files and runs stopSessionPhase2 on the main thread. Phase 2
 * imports the external file if one was used, restores the capture view and plays the session.
 */
#include "engines/LQMediaFileNames.h"
#include "engines/LQRecSession.h"
#include "model/CallRecorderFilePicker.h"
#include "model/RecordingOwner.h"
#include "model/RecordingWindowController.h"
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "model/WrenRecordingInternals.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ScriptRunner.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MediaFlattener.h"
#include "platform/media/MediaInfo.h"
#include "platform/ui/AlertPresenter.h"
#include "shared/RecordingErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <chrono>

namespace {

// User-defaults key: when true, a session is recorded by the application named in
// kCallRecorderApplication, and the own engine records nothing.
const QString kUseCallRecorderKey = QStringLiteral("useCallRecorder");
// Set once the user ticks the suppression box in askAboutCallRecorder; while set, that warning is
// skipped and counts as consent.
const QString kSuppressCallRecorderWarningKey = QStringLiteral("suppressCallRecorderWarning");

// Used both inside the script's tell block and as the target handed to ScriptRunner.
const QString kCallRecorderApplication = QStringLiteral("Skype");
// Raw event sent inside the tell block when a session starts; its stop counterpart is sent by
// takeCallRecorderFile.
const QString kCallRecorderStartEvent = QStringLiteral("\u00abevent CLreStrt\u00bb");
const QString kCallRecorderStopEvent = QStringLiteral("\u00abevent CLreStop\u00bb");

} // namespace

using wren_recording::kMovieWriteLimit;
using wren_recording::modernEnginesRun;
using wren_recording::waitWhile;

// Recording sessions

bool WrenRecording::failStart()
{
    // Clears the two markers startSession sets first, so a later start is allowed again. It always
    // returns false, so callers can return its result directly.
    m_startingSession = false;
    m_currentSession = -1;
    return false;
}

bool WrenRecording::startSession(bool audio, bool video)
{
    // One session records at a time: a second start would leave the first one without an end.
    if (recording() || m_startingSession || m_stopping.load())
        return false;
    // Resets the rate to the same -1 that finishStop leaves behind.
    m_percentageRate = -1.0f;
    setPercentageDone(0.0f);
    // The new session's index is the count of existing sessions: with sessions 0 and 1 recorded,
    // this one is 2.
    const int32_t number = sessionCount();
    m_currentSession = number;
    m_startingSession = true;
    // Cleared so that only a media-begin time recorded during this start is used below.
    m_mediaBeganDuringStart.reset();
    m_usingCallRecorder = lq::UserDefaults::standard().boolForKey(kUseCallRecorderKey);
    if (m_usingCallRecorder) {
        // A declined warning or a failed start script aborts before any engine or session is made.
        if (!askAboutCallRecorder() || !runScript(kCallRecorderStartEvent))
            return failStart();
        // The add-on records; the own engine records nothing.
        audio = false;
        // With both flags false, withMedia is false, so no engine starts and the session gets no
        // rec session.
        video = false;
    }
    const bool withMedia = audio || video;
    if (withMedia && !startEngine(number, audio, video))
        return failStart();

    auto session = std::make_shared<WrenTimerSession>();
    adoptSession(session);
    m_events->setUm(ownerUndoManager());
    session->setHasAudio(audio);
    session->setHasVideo(video);
    if (withMedia)
        session->setRecSession(m_recordingSession);
    // Until the engine writes, the session stands at its start: what is typed meanwhile is
    // stamped there, never after what is typed once the clock runs. An engine whose media begin
    // with its start needs no wait: the session's time runs from the press.
    const bool waitsForMedia =
        withMedia && !m_mediaBeganDuringStart && !m_recordingSession->capturesFromStart();
    // Session 0 starts its clock at 0.0, and later sessions start it at
    // intervalForPreviousSessions(). If the clock refuses, the engine started above is stopped and
    // its level feed dropped before failing.
    if (!session->startSession(number >= 1 ? intervalForPreviousSessions() : 0.0, waitsForMedia)) {
        if (withMedia) {
            m_recordingSession->stopRecording(nullptr);
            observeAudioLevel(false);
        }
        return failStart();
    }
    // If the engine already reported when media began, the clock is reset to that moment, and
    // spinning-up below stays off.
    if (m_mediaBeganDuringStart)
        session->resetSession(*m_mediaBeganDuringStart);
    if (video)
        m_videoRecorded = true;
    if (m_controller)
        observeSessionClock(session);
    {
        // The list append happens under m_modelMutex, the same lock keepSessionFiles takes for
        // m_recordingFiles.
        std::lock_guard lock(m_modelMutex);
        m_timerSessions.push_back(session);
    }
    m_startingSession = false;
    // Stop flags left by the previous session are reset before recording turns on, so
    // stopCurrentSession starts clean.
    m_stopRequestedByEngine = false;
    m_engineStopFailed = false;
    setRecording(true);
    // Until the engine reports that writing began, whether or not the clock waits for it.
    setRecordingSpinningUp(withMedia && !m_mediaBeganDuringStart);
    return true;
}

// Shows a modal with OK at index 0 and Cancel at 1, and only OK counts as consent. A ticked
// suppression box is stored even when Cancel is pressed.
bool WrenRecording::askAboutCallRecorder()
{
    lq::UserDefaults &defaults = lq::UserDefaults::standard();
    if (defaults.boolForKey(kSuppressCallRecorderWarningKey))
        return true;
    lq::AlertRequest warning;
    warning.messageText = QStringLiteral("Are you on a Skype call?");
    warning.informativeText = QStringLiteral(
        "You must already be on the Skype call you wish to record for this to work. Please make "
        "sure Skype is already running and you are already on a call before clicking OK. Also, "
        "make sure you have Call Recorder for Skype installed but not yet recording.");
    warning.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    warning.showsSuppressionButton = true;
    const lq::AlertResponse response = lq::AlertPresenter::current().runModal(warning);
    if (response.suppressed)
        defaults.setBool(kSuppressCallRecorderWarningKey, true);
    return response.buttonIndex == 0;
}

bool WrenRecording::runScript(const QString &event)
{
    // %1 takes the application name and %2 the event, giving three lines: the tell, the indented
    // event, and end tell.
    const QString source = QStringLiteral("tell application \"%1\"\n\t%2\nend tell")
                               .arg(kCallRecorderApplication, event);
    QString error;
    if (lq::ScriptRunner::current().run(source, kCallRecorderApplication, &error))
        return true;
    // On failure the error is both logged and shown modally, so callers need only the false
    // result.
    lq::log(QStringLiteral("Script to %1 failed: %2\n").arg(kCallRecorderApplication, error));
    lq::AlertRequest failure;
    failure.messageText = QStringLiteral("Failed to communicate");
    failure.informativeText =
        QStringLiteral("Failed to communicate with %1. Aborting.").arg(kCallRecorderApplication);
    lq::AlertPresenter::current().runModal(failure);
    return false;
}

bool WrenRecording::startEngine(int32_t session, bool audio, bool video)
{
    LQRecSession *engine = m_recordingSession.get();
    if (!engine)
        return false;
    // The preview switch runs before startRecording with modern engines and after it otherwise;
    // the lambda holds that shared step.
    const bool modern = modernEnginesRun();
    // For audio only, the capture view is dropped. With video, it is turned on only if the engine
    // does not report previewing video.
    const auto showPreview = [this, engine, video] {
        if (!video)
            switchCaptureView(false);
        else if (!engine->shouldPreviewVideo())
            switchCaptureView(true);
    };
    if (modern)
        showPreview();
    // An empty media folder fails the start before startRecording is called.
    const QString folder = mediaPathWithSession(session);
    if (folder.isEmpty() ||
        !engine->startRecording(LQMediaFileNames::sessionStem(folder, session), audio, video))
        return false;
    // The level feed starts only when audio preview is not already running; stopCurrentSession
    // stops it under the same condition.
    if (audio && !engine->shouldPreviewAudio())
        observeAudioLevel(true);
    if (!modern)
        showPreview();
    return true;
}

bool WrenRecording::stopSession()
{
    // A stop asked for while one runs (the stall watch asks from inside it) is that same stop.
    if (m_stopping.exchange(true))
        return false;
    // m_stopping is cleared whether or not the stop worked, so a later stop can run; startSession
    // refuses while it is set.
    const bool stopped = stopCurrentSession();
    m_stopping = false;
    return stopped;
}

bool WrenRecording::stopCurrentSession()
{
    const int32_t index = currentSession();
    const SessionPtr s = session(index);
    if (!s || !recording())
        return false;
    // After an engine that failed to stop, the clock has stopped already: only the engine is
    // asked again.
    if (!m_engineStopFailed && !s->stopSession())
        return false;
    // On its first failure, an engine stop sets m_engineStopFailed and returns false with the
    // session still recording, so the caller can retry. On the second failure the session ends
    // anyway, marked stuck, and an error is reported.
    LQRecSession *engine = m_recordingSession.get();
    bool engineWrote = false;
    bool engineStuck = false;
    if (engine && engine->currentlyRecording()) {
        QStringList files;
        if (engine->stopRecording(&files)) {
            // A stop that returns no file names counts as nothing written.
            engineWrote = !files.isEmpty();
        } else if (!m_engineStopFailed) {
            m_engineStopFailed = true;
            return false;
        } else {
            engineStuck = true;
            reportRecordingError(m_errorHandler,
                                 QStringLiteral("Error: Recording could not be stopped properly. "
                                                "The audio/video of this session may be lost."),
                                 false);
        }
        // An empty list makes keepSessionFiles clear the session's audio and video flags.
        keepSessionFiles(s, index, files);
    } else if (engine && sessionHasMedia(*s)) {
        // The engine stopped by itself after an error: what it wrote up to then stays.
        QStringList files;
        // A failed prepareToSave is treated like an empty list.
        engineWrote = engine->prepareToSave(&files) && !files.isEmpty();
        keepSessionFiles(s, index, engineWrote ? files : QStringList());
    }
    // Cleared once either branch has run, so the next stop asks the clock again.
    m_engineStopFailed = false;
    s->setRecSession(nullptr);
    if (engine && !engine->shouldPreviewAudio())
        observeAudioLevel(false);
    // The recording state is left before waiting for the engine's file, so recording() is already
    // false during that wait.
    finishStop(s, index);
    // An engine that would not stop may never finish its file.
    if (engine && !engineStuck)
        waitWhile([engine] { return engine->writingFile(); });
    // No engine file will report its end: the owner must not wait for one.
    if (!engineWrote && ownerAnswers(RecordingOwner::Callback::SetFinishedRecordingToFile))
        m_owner->setFinishedRecordingToFile(true);
    // Phase 2 switches views and starts playback, so it runs on the main thread. Off it, the call
    // is posted, and the QPointer skips the call if this object is gone by then.
    if (lq::isMainThread()) {
        stopSessionPhase2(s);
    } else {
        m_phase2 = lq::postToMainThread([self = QPointer<WrenRecording>(this), s] {
            if (self)
                self->stopSessionPhase2(s);
        });
    }
    return true;
}

// Stores the list under the session index, behind m_modelMutex. An empty list stores nothing and
// instead marks the session as having neither audio nor video.
void WrenRecording::keepSessionFiles(const SessionPtr &session, int32_t index,
                                     const QStringList &files)
{
    if (files.isEmpty()) {
        session->setHasAudio(false);
        session->setHasVideo(false);
        return;
    }
    std::lock_guard lock(m_modelMutex);
    m_recordingFiles.insert(index, files);
}

// Marks the session unsaved and records its length, when the session can give one, as float
// seconds in the event store. It then leaves the recording state.
void WrenRecording::finishStop(const SessionPtr &session, int32_t index)
{
    markSessionNotSaved(index);
    double seconds = 0.0;
    if (session->length(&seconds))
        m_events->addSessionLength(static_cast<float>(seconds), index);
    m_percentageRate = -1.0f;
    m_currentSession = -1;
    setRecording(false);
}

void WrenRecording::stopSessionPhase2(const SessionPtr &session)
{
    // Sessions are only appended, so the one just stopped is the last, at sessionCount() - 1.
    if (m_usingCallRecorder)
        takeCallRecorderFile(sessionCount() - 1);
    LQRecSession *engine = m_recordingSession.get();
    // A previewing engine keeps the capture view on, and a video session without preview drops it;
    // otherwise the view is left as it is.
    const bool previewing = engine && engine->shouldPreviewVideo();
    if (session->hasVideo() && !previewing)
        switchCaptureView(false);
    else if (previewing)
        switchCaptureView(true);
    // The session is found by pointer in a snapshot of the list, and its position is the index
    // played. If it is gone or has no length, nothing plays.
    const std::vector<SessionPtr> sessions = timerSessions();
    const auto found = std::find(sessions.begin(), sessions.end(), session);
    double seconds = 0.0;
    if (found != sessions.end() && session->length(&seconds))
        playSession(static_cast<int32_t>(found - sessions.begin()), seconds, std::nullopt,
                    std::nullopt, true);
}

void WrenRecording::takeCallRecorderFile(int32_t index)
{
    // If the stop script fails or the picker has no start folder, nothing is imported. The
    // session's length, if known, is handed to the picker.
    if (!runScript(kCallRecorderStopEvent) || CallRecorderFilePicker::startFolder().isEmpty())
        return;
    const SessionPtr s = session(index);
    double seconds = 0.0;
    const std::optional<double> sessionLength =
        s && s->length(&seconds) ? std::optional<double>(seconds) : std::nullopt;
    if (const std::optional<QString> movie = CallRecorderFilePicker().pick(sessionLength))
        replaceMediaForSession(index, *movie);
}

bool WrenRecording::replaceMediaForSession(int32_t index, const QString &moviePath)
{
    const SessionPtr s = session(index);
    lq::Error error;
    // Probing runs only for an existing session. When the probe succeeds but the folder is empty,
    // the error is shown with an empty detail.
    const std::optional<lq::MediaInfo> movie =
        s ? lq::MediaInfo::probe(moviePath, CallRecorderFilePicker::kProbeTimeLimit, &error)
          : std::nullopt;
    const QString folder = mediaPathWithSession(index, true);
    if (!movie || folder.isEmpty()) {
        reportCallRecorderFileError(movie ? QString() : error.localizedDescription());
        return false;
    }
    const QString name = freeMovieName(index, folder);
    bool written = false;
    const auto write = [&] {
        written = lq::MediaFlattener::flatten(moviePath, QDir(folder).filePath(name),
                                              kMovieWriteLimit, &error);
    };
    // The write runs inside the owner's synchronous file access when the owner answers that
    // callback; otherwise it runs here directly.
    if (ownerAnswers(RecordingOwner::Callback::SynchronousFileAccess))
        m_owner->performSynchronousFileAccess(write);
    else
        write();
    if (!written) {
        lq::log(QStringLiteral("Error writing movie file from Call Recorder: %1\n")
                    .arg(error.localizedDescription()));
        reportCallRecorderFileError(error.localizedDescription());
        return false;
    }
    // The audio and video flags follow the streams the probe found in the imported movie.
    s->setHasAudio(!movie->audioStreams.isEmpty());
    s->setHasVideo(!movie->videoStreams.isEmpty());
    markSessionNotSaved(index);
    setRecordingFiles(QStringList{name}, index);
    return true;
}

// A name counts as taken if any session lists it, or it exists in the target folder or the saved
// package. For session 3 the tries are recording-3.mov, recording-3-1.mov, recording-3-2.mov and
// so on, until one is free.
QString WrenRecording::freeMovieName(int32_t session, const QString &folder) const
{
    QStringList listed;
    for (const QStringList &names : recordingFiles())
        listed += names;
    // An unsaved recording has no package, so only the list and the folder are checked.
    const QString package = packageURL().isEmpty() ? QString() : packageURL().toLocalFile();
    const auto taken = [&](const QString &name) {
        return listed.contains(name) || QFileInfo::exists(QDir(folder).filePath(name)) ||
               (!package.isEmpty() && QFileInfo::exists(QDir(package).filePath(name)));
    };
    QString name = QString::asprintf("%s-%d.mov", "recording", session);
    for (int variant = 1; taken(name); ++variant)
        name = QString::asprintf("%s-%d-%d.mov", "recording", session, variant);
    return name;
}

void WrenRecording::reportCallRecorderFileError(const QString &detail)
{
    // The headline comes from a fixed importing error; the detail passed in becomes the
    // informative text.
    const lq::Error error(QStringLiteral("importing"), 79,
                          QStringLiteral("Could not parse file from Call Recorder."));
    lq::AlertRequest alert;
    alert.messageText = error.localizedDescription();
    alert.informativeText = detail;
    lq::AlertPresenter::current().runModal(alert);
}

bool WrenRecording::previewAudio()
{
    // The level feed follows the engine: it starts only if the engine started the audio preview.
    if (!m_recordingSession || !m_recordingSession->previewAudio())
        return false;
    observeAudioLevel(true);
    return true;
}

bool WrenRecording::stopAudioPreview()
{
    if (!m_recordingSession || !m_recordingSession->stopAudioPreview())
        return false;
    observeAudioLevel(false);
    return true;
}

bool WrenRecording::previewVideo()
{
    if (!m_recordingSession)
        return false;
    // Modern engines get the view before the preview starts and return the preview's own result.
    // Others get a view only after a successful start.
    if (modernEnginesRun()) {
        switchCaptureView(true);
        return m_recordingSession->previewVideo();
    }
    if (!m_recordingSession->previewVideo())
        return false;
    switchCaptureView(true);
    return true;
}

bool WrenRecording::stopVideoPreview()
{
    if (!m_recordingSession || !m_recordingSession->stopVideoPreview())
        return false;
    const SessionPtr current = session(currentSession());
    // The capture view stays while the current session plays with video. Otherwise it is dropped
    // and, if the recording has video and is not closing, session 0 is played.
    if (!(playing() && current && current->hasVideo())) {
        switchCaptureView(false);
        if (hasVideo() && !m_closing)
            playSession(0, std::nullopt, std::nullopt, std::nullopt, true);
    }
    return true;
}

void WrenRecording::setMicrophoneStandby(bool standby)
{
    // Standby is forced off while closing.
    if (m_recordingSession)
        m_recordingSession->setMicrophoneStandby(standby && !m_closing);
}

// Always discards the current view through deleteLater and makes a new one only when turning on.
// The engine is handed the view only when on, while the controller is told of the new view or of
// null.
void WrenRecording::switchCaptureView(bool on)
{
    if (m_captureView)
        m_captureView->deleteLater();
    m_captureView = nullptr;
    if (on) {
        m_captureView = makeVideoView(VideoViewFactory::Content::Capture);
    }
    if (m_recordingSession && on)
        m_recordingSession->setCaptureView(m_captureView);
    if (m_controller)
        m_controller->setVideoView(m_captureView);
}

void WrenRecording::observeAudioLevel(bool observe)
{
    // The previous connection is always dropped first, so feeds never stack. The lambda holds the
    // controller pointer, and the connection ends with this object.
    disconnect(m_audioLevelConnection);
    m_audioLevelConnection = {};
    if (!observe || !m_controller || !m_recordingSession)
        return;
    RecordingWindowController *controller = m_controller;
    m_audioLevelConnection =
        connect(m_recordingSession.get(), &LQRecSession::audioLevelChanged, this,
                [controller](float decibels) { controller->audioLevelChanged(decibels); });
}
