/*
 * Drives one capture graph for the previews and for a recording that is written into numbered
 * partial files. Preview requests add or remove graph inputs, but while a file is being written
 * they only set wish flags, which finishSession applies to a fresh graph. startRecording resets
 * the graph, adds the devices, begins a PartialFiles session and records to its first path;
 * prepareToSave switches to the next path and leaves a provisional length. The graph's fileStarted
 * and fileFinished signals then settle lengths, handle errors and end a stopped session.
 * m_graphMutex guards the graph pointer, because duration reads come from any thread while
 * resetSession swaps it.
 */
#include "engines/legacy/WrenRecordingSession.h"

#include "engines/LQRecordingController.h"
#include "engines/TakeDevices.h"
#include "engines/legacy/CaptureFailure.h"
#include "engines/legacy/CompressionOptions.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/media/CaptureDevices.h"
#include "platform/media/CapturePreviewHost.h"
#include "platform/media/FragmentedMovie.h"
#include "platform/media/MovieIndex.h"
#include "platform/media/NaturalSizeHolder.h"
#include "platform/media/VideoSurface.h"
#include "preferences/PrefsController.h"
#include "shared/RecordingErrors.h"

#include <QFile>
#include <QPointer>
#include <QUrl>
#include <QWidget>

using namespace std::chrono_literals;

namespace {

// How often the audio meter is refreshed from the graph's channel levels.
constexpr auto kLevelPeriod = 100ms;
// Wait before the single retry switches to a new file after a discontinuity.
constexpr auto kRetryDelay = 500ms;
// Gap between a recording error and asking the owning controller to stop.
constexpr auto kStopAfterErrorDelay = 1000ms;
// A stop waits this long for a second of media before it ends the session.
constexpr auto kStartWaitLimit = 10s;
// Seconds of media the current file must hold before a stop goes ahead.
constexpr double kMediaBeforeStop = 1.0;

// The length of a finished movie: its header's, or up to its last complete fragment.
std::optional<double> movieLength(const QString &path)
{
    // A fragmented movie's playable duration is taken first; the header is read only when that
    // gives nothing.
    if (const std::optional<double> fragments = lq::FragmentedMovie::playableDuration(path))
        return fragments;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const lq::movie::MovieLayout layout = lq::movie::readMovieLayout(file);
    const std::optional<lq::movie::Box> header = layout.header();
    const std::optional<lq::movie::MovieTime> time =
        header ? lq::movie::readMovieTime(layout.moov, *header) : std::nullopt;
    // A zero timescale is rejected rather than divided by; for example, a duration of 90000 at
    // timescale 600 gives 150 seconds.
    if (!time || time->timescale == 0)
        return std::nullopt;
    return double(time->duration) / time->timescale;
}

} // namespace

WrenRecordingSession::WrenRecordingSession()
    : WrenRecordingSession(
          Services{&PrefsController::sharedController(), &lq::CaptureDevices::current()})
{}

// m_files is declared before m_join, so it is already constructed when the join is given a
// reference to it.
WrenRecordingSession::WrenRecordingSession(Services services)
    : m_services(services), m_join(m_files, *this)
{
    lq::CaptureGraph::preloadElements();
    m_levelTimer.setInterval(kLevelPeriod);
    connect(&m_levelTimer, &QTimer::timeout, this, &WrenRecordingSession::updateAudioLevels);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(kRetryDelay);
    // The retry only switches files if the session is still recording and writing when it fires;
    // otherwise it is dropped.
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (m_currentlyRecording && m_writingFile)
            switchToNextFile();
    });
    // This creates the first graph, and m_graph is null until it runs.
    resetSession();
}

WrenRecordingSession::~WrenRecordingSession()
{
    m_levelTimer.stop();
    m_retryTimer.stop();
    delete m_graph;
}

// Previews -----------------------------------------------------------------------------------

bool WrenRecordingSession::previewAudio()
{
    return lq::runOnMainThread([this] {
        // A recording keeps its graph; the wish is honoured when the session finishes.
        if (m_writingFile) {
            m_shouldPreviewAudio = true;
            return true;
        }
        // Fails when audio is already an input, or when the preferred device cannot be added.
        if (m_graph->hasInput(Kind::Audio) ||
            !addDevice(m_services.preferences->currentAudioDevice(), Kind::Audio))
            return false;
        m_shouldPreviewAudio = true;
        return true;
    });
}

bool WrenRecordingSession::previewVideo()
{
    return lq::runOnMainThread([this] {
        if (m_writingFile) {
            m_shouldPreviewVideo = true;
            return true;
        }
        if (m_graph->hasInput(Kind::Video))
            return false;
        // The camera comes first, so that a device serving both is opened once.
        if (m_shouldPreviewAudio)
            removeDevice(Kind::Audio);
        const bool added = addDevice(m_services.preferences->currentVideoDevice(), Kind::Video);
        // The result of adding the audio again is ignored; only the camera decides the answer.
        if (m_shouldPreviewAudio)
            addDevice(m_services.preferences->currentAudioDevice(), Kind::Audio);
        if (added)
            m_shouldPreviewVideo = true;
        return added;
    });
}

bool WrenRecordingSession::stopAudioPreview()
{
    return lq::runOnMainThread([this] {
        // Answers whether a wish was pending, and clears it.
        if (m_writingFile)
            return m_shouldPreviewAudio.exchange(false);
        if (!m_graph->hasInput(Kind::Audio))
            return false;
        removeDevice(Kind::Audio);
        m_shouldPreviewAudio = false;
        return true;
    });
}

bool WrenRecordingSession::stopVideoPreview()
{
    return lq::runOnMainThread([this] {
        if (m_writingFile)
            return m_shouldPreviewVideo.exchange(false);
        if (!m_graph->hasInput(Kind::Video))
            return false;
        removeDevice(Kind::Video);
        m_shouldPreviewVideo = false;
        return true;
    });
}

void WrenRecordingSession::restorePreviews()
{
    // Each preview is re-added only if it is wanted and its input is missing; failures are not
    // reported.
    if (m_shouldPreviewVideo && !m_graph->hasInput(Kind::Video))
        addDevice(m_services.preferences->currentVideoDevice(), Kind::Video);
    if (m_shouldPreviewAudio && !m_graph->hasInput(Kind::Audio))
        addDevice(m_services.preferences->currentAudioDevice(), Kind::Audio);
}

// Devices ------------------------------------------------------------------------------------

bool WrenRecordingSession::addDevice(const QString &uniqueId, Kind kind)
{
    const bool audio = kind == Kind::Audio;
    // A device that mayUseDevice refuses, or an empty id, fails before the graph is touched.
    if (!mayUseDevice(audio, uniqueId))
        return false;
    const std::optional<lq::CaptureDevice> device =
        uniqueId.isEmpty() ? std::nullopt : m_services.devices->device(uniqueId);
    if (!device)
        return false;
    // The graph is stopped before its inputs change and is started again by startGraph below.
    m_graph->stop();
    // The muxed flag marks a device that delivers both audio and video.
    m_graph->addInput(kind, uniqueId, device->kind == lq::CaptureDeviceKind::Muxed);
    if (audio) {
        m_graph->setAudioEncoding(
            CompressionOptions::audio(m_services.preferences->currentAudioQuality()));
        m_levelTimer.start();
    } else {
        m_graph->setVideoEncoding(
            CompressionOptions::video(m_services.preferences->currentVideoQuality()));
        m_captureSize = m_services.preferences->currentVideoSize();
        // Only a view that implements NaturalSizeHolder is told the capture size from the
        // preferences.
        if (auto *holder = dynamic_cast<lq::NaturalSizeHolder *>(captureView()))
            holder->setNaturalSize(QSizeF(m_captureSize));
    }
    if (startGraph())
        return true;
    lq::log(QStringLiteral("Failed to open device %1 of type %2\n")
                .arg(uniqueId, audio ? QStringLiteral("audio") : QStringLiteral("video")));
    // Removing the input that failed restarts the graph with whatever inputs remain.
    removeDevice(kind);
    return false;
}

void WrenRecordingSession::removeDevice(Kind kind)
{
    m_graph->stop();
    m_graph->removeInput(kind);
    if (kind == Kind::Audio) {
        m_levelTimer.stop();
        setAudioLevel(kIdleAudioLevel);
    } else {
        m_captureSize = QSize();
    }
    // The graph is restarted only while it still has an input.
    if (m_graph->hasInput(Kind::Audio) || m_graph->hasInput(Kind::Video))
        startGraph();
}

bool WrenRecordingSession::startGraph()
{
    // The preview surface is bound again before every start.
    bindPreview();
    lq::Error error;
    if (m_graph->start(&error))
        return true;
    lq::log(QStringLiteral("Failed to start the capture: %1\n").arg(error.localizedDescription()));
    return false;
}

void WrenRecordingSession::resetSession()
{
    lq::runOnMainThread([this] {
        m_retryTimer.stop();
        m_levelTimer.stop();
        setAudioLevel(kIdleAudioLevel);
        // Every reset builds a new graph wired to this session's file signals.
        auto *graph = new lq::CaptureGraph(this);
        connect(graph, &lq::CaptureGraph::fileStarted, this, &WrenRecordingSession::onFileStarted);
        connect(graph, &lq::CaptureGraph::fileFinished, this,
                &WrenRecordingSession::onFileFinished);
        lq::CaptureGraph *old = nullptr;
        {
            // The swap happens under the mutex, so readers on other threads see either the old
            // graph or the new one, never a half-replaced pointer.
            std::lock_guard lock(m_graphMutex);
            old = std::exchange(m_graph, graph);
        }
        if (old) {
            // The old graph may be the sender of the signal being handled.
            old->disconnect(this);
            old->stop();
            old->deleteLater();
        }
        // Cleared here and set again by onFileStarted when the new graph begins a file.
        m_startedRecording = false;
    });
}

void WrenRecordingSession::bindPreview()
{
    QWidget *view = captureView();
    auto *host = dynamic_cast<CapturePreviewHost *>(view);
    // Uses the host's surface, otherwise the view itself if it is a VideoSurface, otherwise null.
    m_graph->setPreviewSurface(host ? host->previewSurface()
                                    : qobject_cast<lq::VideoSurface *>(view));
}

void WrenRecordingSession::updateAudioLevels()
{
    if (const std::optional<double> level = lq::CaptureGraph::meanLevel(m_graph->channelLevels()))
        setAudioLevel(float(*level));
}

// A session ----------------------------------------------------------------------------------

bool WrenRecordingSession::startRecording(const QString &fileStem, bool audio, bool video)
{
    // On the main thread, a previous session that is still writing gets up to kStartWaitLimit to
    // finish; calls from other threads do not wait here.
    if (lq::isMainThread())
        lq::runEventLoopUntil([this] { return !m_writingFile; }, kStartWaitLimit);
    return lq::runOnMainThread([&] {
        const PrefsController &preferences = *m_services.preferences;
        if (!takeDevicesConnected(
                *m_services.devices,
                {audio, preferences.currentAudioDevice(), video, preferences.currentVideoDevice()},
                errorHandler()))
            return false;
        m_retryTimer.stop();
        // The new graph has no inputs, so failed() puts the wanted previews back.
        resetSession();
        const auto failed = [this] {
            restorePreviews();
            return false;
        };
        if (video && !addDevice(m_services.preferences->currentVideoDevice(), Kind::Video))
            return failed();
        if (audio && !addDevice(m_services.preferences->currentAudioDevice(), Kind::Audio)) {
            // If the video preview is wanted, the video input is kept, since restorePreviews would
            // add it back anyway.
            if (video && !m_shouldPreviewVideo)
                removeDevice(Kind::Video);
            return failed();
        }
        m_stem = fileStem;
        m_files.begin(fileStem);
        const QString first = m_files.nextFile();
        if (first.isEmpty())
            return failed();
        m_currentlyRecording = true;
        m_writingFile = true;
        // Reset so that failing duration reads are logged only after one has succeeded in this
        // session.
        m_previouslyGotTime = false;
        bindPreview();
        lq::Error error;
        if (!m_graph->startRecording(first, &error)) {
            lq::log(QStringLiteral("Failed to start recording to %1: %2\n")
                        .arg(first, error.localizedDescription()));
            m_currentlyRecording = false;
            m_writingFile = false;
            // The half-started graph is discarded, and failed() rebuilds the previews on a fresh
            // one.
            resetSession();
            return failed();
        }
        return true;
    });
}

bool WrenRecordingSession::stopRecording(QStringList *files)
{
    const bool wroteFiles = lq::runOnMainThread([this] {
        // A session stopped at once still gets its first second of media, if it comes at all.
        lq::runEventLoopUntil(
            [this] {
                return !m_writingFile || currentFileDuration().value_or(0.0) >= kMediaBeforeStop;
            },
            kStartWaitLimit);
        // Read before finishSession, which resets the graph and clears the flag.
        const bool started = m_startedRecording;
        m_currentlyRecording = false;
        m_retryTimer.stop();
        if (!started || !m_graph->isRecording()) {
            // Nothing more will finish: never begun, or ended by an error.
            finishSession();
        } else {
            // The session then ends in onFileFinished, once the graph reports its last file.
            m_graph->stopRecording();
        }
        return started;
    });
    // Read after leaving the main thread; checking for missing files can wait up to the
    // PartialFiles limit.
    if (files)
        *files = wroteFiles ? m_files.names(true) : QStringList();
    return true;
}

void WrenRecordingSession::finishSession()
{
    m_writingFile = false;
    m_currentlySaving = false;
    // The graph is replaced before the previews are restored, so they land on the fresh graph, and
    // only then is completion announced.
    resetSession();
    restorePreviews();
    sendSessionRecordingCompleted();
}

bool WrenRecordingSession::nowInterval(double *seconds)
{
    if (!m_currentlyRecording)
        return false;
    const std::optional<double> current = currentFileDuration();
    if (!current) {
        // Without a duration, the failure is logged only when an earlier read had succeeded.
        if (m_previouslyGotTime) {
            lq::log(QStringLiteral("Failed to get current recorded duration from %1\n")
                        .arg(m_files.paths().value(0)));
        }
        return false;
    }
    m_previouslyGotTime = true;
    if (seconds)
        *seconds = m_files.lengthOfAllButLast() + *current;
    return true;
}

bool WrenRecordingSession::capturesFromStart() const
{
    std::lock_guard lock(m_graphMutex);
    return m_currentlyRecording && m_graph && m_graph->recordsFromStart();
}

std::optional<double> WrenRecordingSession::currentFileDuration() const
{
    std::lock_guard lock(m_graphMutex);
    return m_graph ? m_graph->recordedDurationOfCurrentFile() : std::nullopt;
}

std::optional<double> WrenRecordingSession::closedFileDuration() const
{
    std::lock_guard lock(m_graphMutex);
    return m_graph ? m_graph->recordedDurationOfClosedFile() : std::nullopt;
}

// Partial files ------------------------------------------------------------------------------

bool WrenRecordingSession::prepareToSave(QStringList *files)
{
    setCancelMerging(true);
    // While recording, the file being written is not waited for on disk; otherwise absent files
    // are waited for and then left out.
    if (files)
        *files = m_files.names(!m_currentlyRecording);
    if (!m_currentlyRecording)
        return true;
    return lq::runOnMainThread([this] { return switchToNextFile(); });
}

bool WrenRecordingSession::switchToNextFile()
{
    // Read before the switch, so it measures the file being left; an unknown duration counts as 0
    // until it is settled.
    const std::optional<double> ending = currentFileDuration();
    const QString next = m_files.nextFile();
    if (next.isEmpty())
        return false;
    m_files.appendProvisionalLength(ending.value_or(0.0));
    m_currentlySaving = true;
    m_retryTimer.stop();
    m_graph->switchFile(next);
    return true;
}

void WrenRecordingSession::startMerge()
{
    // Queued, so the join starts from this object's event loop after the caller has returned.
    QMetaObject::invokeMethod(
        this, [this] { m_join.start(); }, Qt::QueuedConnection);
}

// The graph's reports ------------------------------------------------------------------------

void WrenRecordingSession::onFileStarted(const QString &path, double secondsAgo)
{
    m_startedRecording = true;
    const QStringList paths = m_files.paths();
    // The first file's start announces the session; a later file's start completes a switch and
    // settles the provisional length with the closed file's recorded time.
    if (!paths.isEmpty() && paths.first() == path) {
        sendDidStartRecordingToOutputFile(QUrl::fromLocalFile(m_stem), secondsAgo);
        return;
    }
    if (const std::optional<double> closed = closedFileDuration())
        m_files.settleProvisionalLength(*closed);
}

void WrenRecordingSession::onFileFinished(const QString &path, const lq::Error &error)
{
    if (!error.isNull()) {
        const CaptureFailure::Kind kind = CaptureFailure::classify(error);
        // The return skips recording the length and clearing m_currentlySaving; the retry timer
        // later switches to a new file.
        if (kind == CaptureFailure::Kind::Discontinuity && m_recordingFailures < 1) {
            // Once in the engine's life the recording goes on, in the next file.
            ++m_recordingFailures;
            m_retryTimer.start();
            return;
        }
        // Ignored errors are handled like success. Any other error stops writing and schedules a
        // stop; a removed device is not reported with a message.
        if (kind != CaptureFailure::Kind::Ignored) {
            m_writingFile = false;
            stopForError();
            if (kind != CaptureFailure::Kind::DeviceRemoved)
                reportRecordingError(errorHandler(), CaptureFailure::message(error, path), false);
        }
    }
    if (m_currentlyRecording) {
        // A length is recorded only while recording continues, so the file that ends a stop is not
        // given one here.
        if (const std::optional<double> length = movieLength(path))
            m_files.setFinishedLength(path, *length);
    }
    m_currentlySaving = false;
    // The last file of a stopped session.
    if (!m_currentlyRecording && !m_graph->isRecording())
        finishSession();
}

void WrenRecordingSession::stopForError()
{
    // Bound to this object, so the stop is dropped if the session is destroyed first; nothing
    // happens when there is no owner controller.
    QTimer::singleShot(kStopAfterErrorDelay, this, [this] {
        if (LQRecordingController *controller = ownerController())
            controller->stopRecording();
    });
}
