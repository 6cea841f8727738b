/*
 * Implements the core of the recording object: building and tearing it down, wiring it to its
 * owner, error handler, undo managers and window controller, the mutex-guarded session list, the
 * recording and playing flags, and the callbacks from the engine and the sessions. Sessions get
 * this object as owner, plus the error handler and the undo manager, through adoptSession.
 * loadController connects this object's signals and each session's clock to the controller. It
 * keeps those connections in m_controllerConnections so that a reload or close() can drop them.
 * The destructor cancels posted calls and detaches views, sessions, the engine and undo actions
 * before the members go.
 */
#include "model/WrenRecording.h"

#include "engines/LQEngineFactory.h"
#include "engines/LQRecSession.h"
#include "model/MediaImportDialog.h"
#include "model/RecordingOwner.h"
#include "model/RecordingWindowController.h"
#include "model/WrenEvents.h"
#include "model/WrenRecordingInternals.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/SystemSleepMonitor.h"

#include <algorithm>
#include <chrono>

namespace {

// Time limit handed to the event-loop wait in waitWhile: a full day.
constexpr auto kEngineWaitLimit = std::chrono::hours(24);

} // namespace

namespace wren_recording {

// The constructor uses this as the first AVFPlayable value.
bool modernEnginesRun()
{
    return LQEngineFactory::current().runTimeFamily() == LQEngineFactory::Family::Modern;
}

// Keeps the event loop running, so that engine callbacks can still arrive, until busy() turns
// false or kEngineWaitLimit passes.
void waitWhile(const std::function<bool()> &busy)
{
    lq::runEventLoopUntil([&busy] { return !busy(); }, kEngineWaitLimit);
}

// Copies to a temporary file beside destination and then replaces destination with it, so a failed
// copy never overwrites destination; && stops at the first failure, which fills error.
bool copyReplacing(const QString &source, const QString &destination, lq::Error *error)
{
    lq::FileOperations &files = lq::FileOperations::current();
    const QString temporary = lq::temporaryPathBeside(destination);
    if (files.copy(source, temporary, error) && files.replace(temporary, destination, error))
        return true;
    // A leftover temporary from a failed copy or replace is removed; the removal's own error is
    // ignored.
    if (files.exists(temporary))
        files.remove(temporary, nullptr);
    return false;
}

} // namespace wren_recording

using wren_recording::modernEnginesRun;

// The factory may give no recording engine; every later use checks m_recordingSession first.
WrenRecording::WrenRecording()
    : m_recordingSession(LQEngineFactory::current().makeRecordingEngine())
    , m_events(std::make_shared<WrenEvents>())
    , m_clockTime(lq::clockEpoch())
{
    if (m_recordingSession)
        m_recordingSession->setOwner(this);
    m_avfPlayable = modernEnginesRun();
}

WrenRecording::~WrenRecording()
{
    // Posted calls are cancelled first so that none runs on a half-destroyed object.
    m_delayedPlay.cancel();
    m_reloadAfterReset.cancel();
    m_pendingPercentage.cancel();
    m_phase2.cancel();
    lq::NotificationCenter::defaultCenter().removeObserver(this);
    m_timers.stopAll();
    disconnect(m_audioLevelConnection);
    // QPointer is null for a view already deleted; deleteLater defers the deletion to the event
    // loop.
    for (QWidget *view : {m_captureView.data(), m_movieView.data()}) {
        if (view)
            view->deleteLater();
    }
    for (const SessionPtr &session : m_timerSessions) {
        // Only sessions still owned by this object are detached; one whose owner changed keeps it.
        if (session->owner() == this)
            session->setOwner(nullptr);
    }
    if (m_recordingSession)
        m_recordingSession->setOwner(nullptr);
    // An undo run after this object is gone must not reach it.
    for (const QPointer<lq::UndoManager> &undoManager : m_undoManagersUsed) {
        // A null entry is an undo manager already deleted.
        if (undoManager)
            undoManager->removeAllActions(this);
    }
}

// Wiring

bool WrenRecording::ownerAnswers(RecordingOwner::Callback callback) const
{
    // False without an owner.
    return m_owner && m_owner->answers(callback);
}

lq::UndoManager *WrenRecording::ownerUndoManager() const
{
    return ownerAnswers(RecordingOwner::Callback::UndoManager) ? m_owner->undoManager() : nullptr;
}

// Does nothing without an undo manager. Each manager is remembered once, however many actions it
// gets, so that the destructor can clear them all.
void WrenRecording::registerUndo(std::function<void()> action)
{
    lq::UndoManager *undoManager = ownerUndoManager();
    if (!undoManager)
        return;
    undoManager->registerUndo(this, std::move(action));
    const bool known = std::any_of(
        m_undoManagersUsed.begin(), m_undoManagersUsed.end(),
        [undoManager](const QPointer<lq::UndoManager> &used) { return used == undoManager; });
    if (!known)
        m_undoManagersUsed.emplace_back(undoManager);
}

void WrenRecording::adoptSession(const SessionPtr &session)
{
    session->setOwner(this);
    session->setErrorHandler(m_errorHandler);
    if (ownerAnswers(RecordingOwner::Callback::UndoManager))
        session->setUm(m_owner->undoManager());
}

// undoManager may be null. Sessions get it only when the owner answers, but the event store always
// gets it, so setOwner(nullptr) clears the store's manager and leaves the sessions' as they were.
void WrenRecording::setOwner(RecordingOwner *owner)
{
    m_owner = owner;
    lq::UndoManager *undoManager = ownerUndoManager();
    if (ownerAnswers(RecordingOwner::Callback::UndoManager)) {
        for (const SessionPtr &session : timerSessions())
            session->setUm(undoManager);
    }
    m_events->setUm(undoManager);
}

void WrenRecording::setErrorHandler(BMRecordingErrorHandler *handler)
{
    m_errorHandler = handler;
    // Only sessions listed now are updated; sessions added later get the handler in adoptSession.
    for (const SessionPtr &session : timerSessions())
        session->setErrorHandler(handler);
    if (m_recordingSession)
        m_recordingSession->setErrorHandler(handler);
}

LQRecordingController *WrenRecording::controller()
{
    return m_controller;
}

void WrenRecording::observeSessionClock(const SessionPtr &session)
{
    RecordingWindowController *controller = m_controller;
    WrenTimerSession *observed = session.get();
    // The session is the context object, so the connection ends with the session. The lambda keeps
    // a raw controller pointer, which is why removeControllerObservations must run before the
    // controller changes.
    m_controllerConnections.push_back(connect(
        observed, &WrenTimerSession::clockTimeChanged, observed,
        [controller, observed](lq::Date time) {
            controller->sessionClockTimeChanged(observed, time);
        },
        Qt::DirectConnection));
}

void WrenRecording::removeControllerObservations()
{
    for (const QMetaObject::Connection &connection : m_controllerConnections)
        disconnect(connection);
    m_controllerConnections.clear();
}

void WrenRecording::loadController(RecordingWindowController *controller)
{
    // Drops an earlier controller's connections, so a reload never calls the old controller.
    removeControllerObservations();
    m_controller = controller;
    const std::vector<SessionPtr> sessions = timerSessions();
    if (!sessions.empty())
        controller->setRecordingExists();
    // Slides of the package, or (after a crash) of the temporary folder.
    if (hasSlides() || (!packageURL().isEmpty() && m_slidesSaved)) {
        m_slides.setPath(slidesFileName());
        controller->setSlidesPath(slidesFileName());
        controller->gotoSlide(1, true);
        controller->expandSlidesSection();
    }
    m_controllerConnections.push_back(connect(
        this, &WrenRecording::clockTimeChanged, this,
        [controller](lq::Date time) { controller->clockTimeChanged(time); }, Qt::DirectConnection));
    for (const SessionPtr &session : sessions)
        observeSessionClock(session);
    if (!sessions.empty()) {
        // The first session is set to its start offset and positioned at 0.
        sessions.front()->setStartOffset();
        sessions.front()->jumpToOffset(0.0);
    }
    if (m_videoRecorded)
        controller->expandVideoSection();
    m_controllerConnections.push_back(connect(
        this, &WrenRecording::percentageDoneChanged, this,
        [controller](float percentage) { controller->percentageDoneChanged(percentage); },
        Qt::DirectConnection));
    m_controllerConnections.push_back(connect(
        this, &WrenRecording::selectedPlaybackSpeedChanged, this,
        [controller](float speed) { controller->selectedPlaybackSpeedChanged(speed); },
        Qt::DirectConnection));
    // Set before playSession below. With dontplay and delay, that call positions session 0 half a
    // second later without playing.
    m_loadingComplete = true;
    // Shows the first picture of the recording.
    if (hasVideo())
        playSession(0, std::nullopt, std::nullopt, std::nullopt, true, true);
}

void WrenRecording::close()
{
    // Set first, so work started during the shutdown can see that the object is closing.
    m_closing = true;
    m_delayedPlay.cancel();
    m_pendingPercentage.cancel();
    {
        // m_reloadAfterReset is guarded by m_modelMutex.
        std::lock_guard lock(m_modelMutex);
        m_reloadAfterReset.cancel();
    }
    if (playing())
        stopPlayback();
    stopSession();
    if (m_recordingSession) {
        m_recordingSession->setMicrophoneStandby(false);
        m_recordingSession->stopVideoPreview();
        m_recordingSession->stopAudioPreview();
    }
    // A recording session is stopped and unhooked from the engine; a playing one is only stopped.
    if (SessionPtr s = session(currentSession())) {
        if (s->mode() == WrenTimerSession::Recording) {
            s->stopSession();
            s->setRecSession(nullptr);
            setRecording(false);
        } else if (s->mode() == WrenTimerSession::Playing) {
            s->stopPlayback();
        }
    }
    m_timers.stopAll();
    observeAudioLevel(false);
    if (m_controller) {
        removeControllerObservations();
        // The member is cleared before controller->close(), so calls made during that close find
        // no controller.
        RecordingWindowController *controller = std::exchange(m_controller, nullptr);
        controller->close();
    }
}

void WrenRecording::addChange()
{
    if (ownerAnswers(RecordingOwner::Callback::UpdateChangeCount))
        m_owner->updateChangeCount(0);
}

// Sessions

std::vector<WrenRecording::SessionPtr> WrenRecording::timerSessions() const
{
    std::lock_guard lock(m_modelMutex);
    // Returns a copy, so callers iterate without holding the lock.
    return m_timerSessions;
}

int32_t WrenRecording::sessionCount() const
{
    std::lock_guard lock(m_modelMutex);
    return static_cast<int32_t>(m_timerSessions.size());
}

WrenRecording::SessionPtr WrenRecording::session(int32_t index) const
{
    std::lock_guard lock(m_modelMutex);
    // Gives null for any out-of-range index, including -1 (no current session).
    if (index < 0 || size_t(index) >= m_timerSessions.size())
        return nullptr;
    return m_timerSessions[size_t(index)];
}

void WrenRecording::addSession(const SessionPtr &session)
{
    adoptSession(session);
    {
        std::lock_guard lock(m_modelMutex);
        m_timerSessions.push_back(session);
    }
    // Puts the rate back to its -1 starting value, because a new session changes the recording.
    m_percentageRate = -1.0f;
    if (m_controller)
        observeSessionClock(session);
}

void WrenRecording::setRecording(bool recording)
{
    m_recording = recording;
    updateWorkspaceObservation();
}

void WrenRecording::setPlaying(bool playing)
{
    m_playing = playing;
    updateWorkspaceObservation();
}

void WrenRecording::updateWorkspaceObservation()
{
    const bool wanted = recording() || playing();
    // Adds observers only when the wanted state changes, so they are never added twice;
    // removeObserver(this) drops both.
    if (wanted == m_observingWorkspace)
        return;
    m_observingWorkspace = wanted;
    lq::NotificationCenter &center = lq::NotificationCenter::defaultCenter();
    if (!wanted) {
        center.removeObserver(this);
        return;
    }
    for (const char *name : {lq::SystemSleepMonitor::kWillSleepNotification,
                             lq::SystemSleepMonitor::kSessionDidResignActiveNotification})
        center.addObserver(this, QLatin1String(name), nullptr,
                           [this](const lq::Notification &) { systemSleeping(); });
}

void WrenRecording::systemSleeping()
{
    // A recording is stopped through the controller; with no controller, nothing is stopped.
    if (recording()) {
        if (m_controller)
            m_controller->stopRecording();
    } else if (playing()) {
        stopPlayback();
    }
}

double WrenRecording::intervalForPreviousSessions() const
{
    std::lock_guard lock(m_modelMutex);
    double total = 0.0;
    const int32_t current = currentSession();
    // Adds the lengths of the sessions before the current one, and a length that cannot be read
    // counts as 0. For example, with current = 2 and lengths 10 and 5.5, the result is 15.5; with
    // current = -1, it is 0.
    for (int32_t i = 0; i < current && size_t(i) < m_timerSessions.size(); ++i) {
        double length = 0.0;
        if (m_timerSessions[size_t(i)]->length(&length))
            total += length;
    }
    return total;
}

bool WrenRecording::hasAudio() const
{
    for (const SessionPtr &s : timerSessions()) {
        if (s->hasAudio())
            return true;
    }
    return false;
}

bool WrenRecording::hasVideo() const
{
    for (const SessionPtr &s : timerSessions()) {
        if (s->hasVideo())
            return true;
    }
    return false;
}

std::optional<ConsistentDate> WrenRecording::recordingBeginning() const
{
    const SessionPtr first = session(0);
    // Empty when there are no sessions.
    return first ? first->theBeginning() : std::nullopt;
}

lq::Date WrenRecording::clockTime() const
{
    return m_clockTime.get();
}

void WrenRecording::setClockTime(lq::Date clockTime)
{
    m_clockTime.set(clockTime);
    Q_EMIT clockTimeChanged(clockTime);
}

void WrenRecording::mergeRecordings()
{
    if (m_recordingSession)
        m_recordingSession->startMerge();
}

bool WrenRecording::merging() const
{
    return m_recordingSession && m_recordingSession->merging();
}

// Owner callbacks

bool WrenRecording::answers(LQRecSessionOwner::Callback) const
{
    return true;
}

void WrenRecording::didStartRecordingToOutputFile(const QUrl &, double secondsAgo)
{
    // The session's time starts with the first sample of the media, however late this report.
    const ConsistentDate firstSample = ConsistentDate::now().addTimeInterval(-secondsAgo);
    // While startSession runs, the date is kept for it, since the current session may not be set
    // up yet. For example, a report with secondsAgo = 0.3 dates the first sample 0.3 s before now.
    if (m_startingSession)
        m_mediaBeganDuringStart = firstSample;
    // The spin-up flag is cleared, and the session is reset, only once the recording flag is on.
    if (!recording())
        return;
    setRecordingSpinningUp(false);
    if (SessionPtr current = session(currentSession()))
        current->resetSession(firstSample);
}

void WrenRecording::sessionRecordingCompleted(LQRecSession *)
{
    if (ownerAnswers(RecordingOwner::Callback::SetFinishedRecordingToFile))
        m_owner->setFinishedRecordingToFile(true);
}

void WrenRecording::recordingStopped()
{
    // The engine captures no more: the session must not go on without media.
    if (!recording() || m_stopRequestedByEngine)
        return;
    // Set before stopping, so a second report during this stop returns early.
    m_stopRequestedByEngine = true;
    if (m_controller)
        m_controller->stopRecording();
    else
        stopSession();
}

bool WrenRecording::answers(WrenTimerSessionOwner::Callback) const
{
    // Every session callback is answered.
    return true;
}
