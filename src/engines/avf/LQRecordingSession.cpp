/*
 * Runs one capture graph for previews, for a standby microphone and for takes, and splits a take
 * into numbered files whenever the current one grows past a size limit. Public calls move to the
 * main thread and take m_lock; methods holding it call others that take it again. The graph's
 * fileStarted and fileFinished signals drive the bookkeeping. A finished last file ends the take,
 * reports completion and restores whatever preview is wanted. Each closed file gets a length in
 * m_fileLengths: first a provisional one taken at the switch, then the closed file's duration,
 * then the probed duration. m_sessionNumber lets a later take ignore probe answers meant for an
 * earlier one.
 */
#include "engines/avf/LQRecordingSession.h"

#include "engines/LQMediaFileNames.h"
#include "engines/TakeDevices.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/media/CaptureDevices.h"
#include "platform/media/GStreamer.h"
#include "platform/media/Letterbox.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/NaturalSizeHolder.h"
#include "platform/media/VideoSurface.h"
#include "preferences/PrefsController.h"
#include "shared/RecordingErrors.h"

#include <QEvent>
#include <QFileInfo>
#include <QResizeEvent>
#include <QUrl>
#include <QWidget>

#include <algorithm>

using lq::CaptureGraph;
using Kind = lq::CaptureGraph::Kind;
using namespace std::chrono_literals;

namespace {

// How often updateAudioLevels reads the meter once an audio input has started the timer.
constexpr auto kLevelPeriod = 100ms;
// How long a rebuild waits for the last file of a session to be finished.
constexpr auto kWritingWaitLimit = 30s;
constexpr auto kProbeTimeLimit = 10s;

} // namespace

LQRecordingSession::LQRecordingSession()
    : LQRecordingSession(
          Services{&PrefsController::sharedController(), &lq::CaptureDevices::current()})
{}

LQRecordingSession::LQRecordingSession(Services services) : m_services(services)
{
    CaptureGraph::preloadElements();
    m_levelTimer.setInterval(kLevelPeriod);
    connect(&m_levelTimer, &QTimer::timeout, this, &LQRecordingSession::updateAudioLevels);
    // kSizeCheckPeriod is only the default; setSizeCheck replaces it.
    m_sizeCheckTimer.setInterval(kSizeCheckPeriod);
    connect(&m_sizeCheckTimer, &QTimer::timeout, this, &LQRecordingSession::sizeCheck);
    // Once the owner is set and the devices are listed; a device that comes or goes is taken.
    connect(m_services.devices, &lq::CaptureDevices::devicesChanged, this,
            &LQRecordingSession::standBy);
    QMetaObject::invokeMethod(this, &LQRecordingSession::standBy, Qt::QueuedConnection);
}

LQRecordingSession::~LQRecordingSession()
{
    // The timers stop before the graph goes, so no tick reaches it while it is being deleted.
    m_levelTimer.stop();
    m_sizeCheckTimer.stop();
    delete m_graph;
}

bool LQRecordingSession::exceedsSizeLimit(qint64 bytes, qint64 limit)
{
    // Strictly greater: a file exactly at the limit does not switch.
    return bytes > limit;
}

QRectF LQRecordingSession::aspectFitFrame(const QRectF &frame, const QSizeF &size)
{
    // The side that stays whole keeps the frame's origin.
    QRectF fitted = lq::letterboxFrame(size.width() / size.height(), frame.size());
    // A size that already fits is returned with its own origin untouched. Otherwise only one
    // coordinate is reset, and the other stays where letterboxFrame put it.
    if (fitted.size() == frame.size())
        return frame;
    if (fitted.width() == frame.width())
        fitted.moveLeft(frame.x());
    else
        fitted.moveTop(frame.y());
    return fitted;
}

void LQRecordingSession::setSizeCheck(qint64 limitBytes, std::chrono::milliseconds period)
{
    m_sizeLimit = limitBytes;
    // Setting the interval of a running QTimer restarts it, so the new period counts from now.
    m_sizeCheckTimer.setInterval(period);
}

// Previews ---------------------------------------------------------------------------------------

bool LQRecordingSession::previewAudio()
{
    // While recording or writing, the wish is only noted and true is returned. Otherwise the graph
    // is rebuilt with audio (and video if wanted) and started; on failure the wish is not noted.
    return lq::runOnMainThread([this] {
        std::lock_guard lock(m_lock);
        // A recording keeps its graph; the wish is honoured when the session finishes.
        if (!m_currentlyRecording && !m_writingFile &&
            !(rebuildWithDevices(true, m_shouldPreviewVideo) && startGraph()))
            return false;
        m_shouldPreviewAudio = true;
        return true;
    });
}

bool LQRecordingSession::previewVideo()
{
    return lq::runOnMainThread([this] {
        std::lock_guard lock(m_lock);
        if (!m_currentlyRecording && !m_writingFile &&
            !(rebuildWithDevices(m_shouldPreviewAudio, true) && startGraph()))
            return false;
        m_shouldPreviewVideo = true;
        return true;
    });
}

bool LQRecordingSession::stopAudioPreview()
{
    return lq::runOnMainThread([this] {
        std::lock_guard lock(m_lock);
        // False when no audio preview was wanted; otherwise resetPreview rebuilds for the wish
        // that remains, or falls back to standby.
        if (!m_shouldPreviewAudio)
            return false;
        m_shouldPreviewAudio = false;
        if (!m_currentlyRecording && !m_writingFile)
            resetPreview();
        return true;
    });
}

bool LQRecordingSession::stopVideoPreview()
{
    return lq::runOnMainThread([this] {
        std::lock_guard lock(m_lock);
        if (!m_shouldPreviewVideo)
            return false;
        m_shouldPreviewVideo = false;
        if (!m_currentlyRecording && !m_writingFile)
            resetPreview();
        return true;
    });
}

void LQRecordingSession::setMicrophoneStandby(bool standby)
{
    std::lock_guard lock(m_lock);
    // An unchanged setting does nothing, so no rebuild happens.
    if (m_microphoneStandby == standby)
        return;
    m_microphoneStandby = standby;
    standBy();
}

bool LQRecordingSession::rebuildWithDevices(bool audio, bool video)
{
    // Clears every input, or creates the graph on first use, before the devices are added again.
    describeAnew();
    m_graph->setMeasuresLevels(true);
    // When the microphone cannot be added, false is returned and video is not tried.
    if (audio && !addDevice(m_services.preferences->currentAudioDevice(), Kind::Audio))
        return false;
    return !video || addDevice(m_services.preferences->currentVideoDevice(), Kind::Video);
}

void LQRecordingSession::resetPreview()
{
    // Video takes precedence, and previewVideo includes audio whenever an audio preview is also
    // wanted.
    if (m_shouldPreviewVideo)
        previewVideo();
    else if (m_shouldPreviewAudio)
        previewAudio();
    else
        standBy();
}

void LQRecordingSession::standBy()
{
    std::lock_guard lock(m_lock);
    // Standby runs only when nothing else uses the graph and the device list is known; the queued
    // call from the constructor and devicesChanged bring it back once that holds.
    if (m_currentlyRecording || m_writingFile || m_shouldPreviewAudio || m_shouldPreviewVideo ||
        !m_services.devices->isListed())
        return;
    // A device that also gives pictures would light its camera: it starts with the take.
    const QString microphone =
        m_microphoneStandby ? m_services.preferences->currentAudioDevice() : QString();
    const std::optional<lq::CaptureDevice> device =
        microphone.isEmpty() ? std::nullopt : m_services.devices->device(microphone);
    // A missing, refused or non-audio device tears the graph down instead of holding a microphone
    // open.
    if (!device || device->kind != lq::CaptureDeviceKind::Audio ||
        refusesDevice(true, microphone)) {
        destroySession();
        return;
    }
    describeAnew();
    // Unheard: no level is shown.
    m_levelTimer.stop();
    // Standby captures without measuring, so the meter shows idle rather than a stale level.
    setAudioLevel(kIdleAudioLevel);
    m_graph->setMeasuresLevels(false);
    m_graph->addInput(Kind::Audio, microphone, false);
    startGraph();
}

// Recording --------------------------------------------------------------------------------------

bool LQRecordingSession::startRecording(const QString &fileStem, bool audio, bool video)
{
    return lq::runOnMainThread([&] {
        const PrefsController &preferences = *m_services.preferences;
        // Checked before the lock, so the handler can tell the user which device is missing before
        // anything is rebuilt.
        if (!takeDevicesConnected(
                *m_services.devices,
                {audio, preferences.currentAudioDevice(), video, preferences.currentVideoDevice()},
                errorHandler()))
            return false;
        std::lock_guard lock(m_lock);
        if (!rebuildWithDevices(audio, video))
            return false;
        // A new session number makes probe answers for the previous take's files be ignored.
        ++m_sessionNumber;
        m_recFileStem = fileStem;
        m_recFiles.clear();
        m_fileLengths.clear();
        // -1 means no file's length is provisional.
        m_provisionalLength = -1;
        m_recFileNumber = 0;
        // The first file gets number 0, and the counter moves on for size switches.
        const QString first = nextFile();
        lq::Error error;
        if (!m_graph->startRecording(first, &error)) {
            lq::log(QStringLiteral("Failed to start recording to %1: %2\n")
                        .arg(first, error.localizedDescription()));
            // Cleared, so that a later stopRecording or prepareToSave lists no file for a take
            // that never started.
            m_recFiles.clear();
            return false;
        }
        m_currentlyRecording = true;
        m_writingFile = true;
        m_sizeCheckTimer.start();
        return true;
    });
}

bool LQRecordingSession::stopRecording(QStringList *files)
{
    return lq::runOnMainThread([&] {
        std::lock_guard lock(m_lock);
        // m_writingFile stays true until the graph reports the last file finished, so the list
        // returned may name a file still being written.
        if (m_graph)
            m_graph->stopRecording();
        endRecordingState();
        if (files)
            *files = lastPathForRecFiles();
        return true;
    });
}

void LQRecordingSession::endRecordingState()
{
    m_currentlyRecording = false;
    m_sizeCheckTimer.stop();
    m_levelTimer.stop();
    setAudioLevel(kIdleAudioLevel);
}

bool LQRecordingSession::nowInterval(double *seconds)
{
    std::lock_guard lock(m_lock);
    const std::optional<double> current =
        m_graph ? m_graph->recordedDurationOfCurrentFile() : std::nullopt;
    if (m_recFiles.isEmpty() || !current)
        return false;
    double total = *current;
    // Example: three files, lengths [60, 58.5] and 12 s in the current file: earlier = min(2, 2) =
    // 2, and the total is 130.5. The min keeps the loop within both lists.
    const qsizetype earlier = std::min(m_recFiles.size() - 1, m_fileLengths.size());
    for (qsizetype i = 0; i < earlier; ++i)
        total += m_fileLengths[i];
    if (seconds)
        *seconds = total;
    return true;
}

bool LQRecordingSession::prepareToSave(QStringList *files)
{
    if (files)
        *files = lastPathForRecFiles();
    return true;
}

QString LQRecordingSession::nextFile()
{
    std::lock_guard lock(m_lock);
    // The path is appended before it is handed out, so that sizeCheck, onFileStarted and
    // onFileFinished can match it against m_recFiles.
    const QString path = LQMediaFileNames::fileName(m_recFileStem, m_recFileNumber++);
    m_recFiles.append(path);
    return path;
}

QStringList LQRecordingSession::lastPathForRecFiles() const
{
    std::lock_guard lock(m_lock);
    QStringList names;
    for (const QString &path : m_recFiles)
        names.append(QFileInfo(path).fileName());
    return names;
}

void LQRecordingSession::sizeCheck()
{
    std::lock_guard lock(m_lock);
    // Only the last file is checked; a missing file is logged and checked again at the next tick.
    if (!m_currentlyRecording || m_recFiles.isEmpty())
        return;
    const QFileInfo file(m_recFiles.last());
    if (!file.exists()) {
        lq::log(QStringLiteral("Failed to get attributes of current recording file %1: %2\n")
                    .arg(file.filePath(), QStringLiteral("no such file")));
        return;
    }
    if (!exceedsSizeLimit(file.size(), m_sizeLimit))
        return;
    // Until its finish replaces it, the closing file counts with what it held now.
    const std::optional<double> current = m_graph->recordedDurationOfCurrentFile();
    // An unknown duration counts as 0 until onFileStarted or the probe replaces it.
    m_fileLengths.append(current.value_or(0.0));
    m_provisionalLength = m_fileLengths.size() - 1;
    m_graph->switchFile(nextFile());
}

void LQRecordingSession::onFileStarted(const QString &path, double secondsAgo)
{
    std::unique_lock lock(m_lock);
    // Only the first file of a take announces the start of recording, with how long ago it began.
    const bool first = !m_recFiles.isEmpty() && m_recFiles.first() == path;
    // The file before holds what the encoders had not written when its switch was asked for.
    const std::optional<double> closed =
        m_graph ? m_graph->recordedDurationOfClosedFile() : std::nullopt;
    // A later file's start replaces the provisional length with the closed file's duration, but
    // only while the index is still valid.
    if (!first && closed && m_provisionalLength >= 0 && m_provisionalLength < m_fileLengths.size())
        m_fileLengths[m_provisionalLength] = *closed;
    if (!first)
        m_provisionalLength = -1;
    // Released before the notice goes out, so that its receivers may call back into the session.
    lock.unlock();
    if (first)
        sendDidStartRecordingToOutputFile(QUrl::fromLocalFile(path), secondsAgo);
}

void LQRecordingSession::onFileFinished(const QString &path, const lq::Error &error)
{
    std::unique_lock lock(m_lock);
    const bool last = !m_recFiles.isEmpty() && m_recFiles.last() == path;
    const int session = m_sessionNumber;
    // Worked out before anything changes: the inputs are kept only for a clean finish with the
    // graph still running.
    const bool keepsInputs = error.isNull() && m_graph && m_graph->isRunning();
    if (last) {
        m_writingFile = false;
        // m_currentlyRecording still true means no stopRecording came, so the take ends here.
        if (m_currentlyRecording) // ended by a failure, not by a stop
            endRecordingState();
    }
    lock.unlock();

    // The stop notice goes out at once; the alert is queued and shown after this handler returns.
    if (!error.isNull()) {
        stopForError();
        QMetaObject::invokeMethod(
            this, [this, path, error] { reportError(path, error); }, Qt::QueuedConnection);
    }

    // The length arrives later: the window must not wait for the file to be read.
    if (QFileInfo::exists(path)) {
        // The probe is tagged with this take's number, so its answer is dropped if another take
        // has begun.
        lq::MediaInfo::probeInBackground(
            {path}, kProbeTimeLimit, this, [this, session](const QList<lq::ProbeResult> &results) {
                if (results.value(0).info)
                    setFileLength(session, results[0].path, results[0].info->duration);
            });
    }

    if (!last)
        return; // a size switch
    // Sound inputs go on running for the next take.
    if (!keepsInputs)
        destroySession();
    sendSessionRecordingCompleted();
    // Brings back the preview or standby wanted, now that the file is no longer being written.
    resetPreview();
}

void LQRecordingSession::setFileLength(int session, const QString &path, double seconds)
{
    std::lock_guard lock(m_lock);
    if (session != m_sessionNumber)
        return; // a later session has its own files
    // Example: files [a, b, c] with lengths [60, 58.5]. The answer for b replaces 58.5, while c,
    // at index 2 == size, is appended. An index beyond that is logged.
    const qsizetype index = m_recFiles.lastIndexOf(path);
    // The probed length is final, so nothing is provisional any more.
    if (index == m_provisionalLength)
        m_provisionalLength = -1;
    if (index >= 0 && index < m_fileLengths.size())
        m_fileLengths[index] = seconds;
    else if (index >= 0 && index == m_fileLengths.size())
        m_fileLengths.append(seconds);
    else
        lq::log(QStringLiteral("Finished file %1 has no place in the length list.\n").arg(path));
}

// Errors -----------------------------------------------------------------------------------------

void LQRecordingSession::stopForError()
{
    // Only the stop notice; the graph itself is handled by onFileFinished's own checks.
    sendRecordingStopped();
}

void LQRecordingSession::reportError(const QString &path, const lq::Error &error)
{
    lq::log(QStringLiteral("Error recording to %1, domain=%2, code=%3, %4\n")
                .arg(QUrl::fromLocalFile(path).toString(), error.domain())
                .arg(error.code())
                .arg(error.localizedDescription()));
    // The user is told the cause in words, without the media layer's codes.
    QString cause = error.localizedDescription().trimmed();
    // Trailing periods are cut so the message ends with exactly one: "Stream error.." becomes "…:
    // Stream error."
    while (cause.endsWith(QLatin1Char('.')))
        cause.chop(1);
    reportRecordingError(errorHandler(),
                         lq::GStreamer::isDiskFull(error)
                             ? QStringLiteral("Error, disk is full. Cannot continue recording.")
                             : QStringLiteral("Error recording to %1: %2.").arg(path, cause),
                         false);
}

// The capture graph ------------------------------------------------------------------------------

void LQRecordingSession::waitWhileWritingFile()
{
    // Tearing the graph down now would lose the end of the last file.
    if (m_writingFile && lq::isMainThread())
        lq::runEventLoopUntil([this] { return !m_writingFile; }, kWritingWaitLimit);
}

// On first use it creates the graph; afterwards it keeps the graph, removes both inputs, and
// recreates the preview when the view has changed.
void LQRecordingSession::describeAnew()
{
    std::lock_guard lock(m_lock);
    // Waits, on the main thread, for up to 30 s for the last file to be finished before the graph
    // is touched.
    waitWhileWritingFile();
    if (!m_graph) {
        resetSession();
        return;
    }
    m_graph->removeInput(Kind::Audio);
    m_graph->removeInput(Kind::Video);
    if (captureView() && (!m_preview || m_preview->parentWidget() != captureView()))
        createCaptureLayer();
}

bool LQRecordingSession::capturesFromStart() const
{
    std::lock_guard lock(m_lock);
    // False outside a take, even if the graph itself records from the start.
    return m_currentlyRecording && m_graph && m_graph->recordsFromStart();
}

void LQRecordingSession::resetSession()
{
    std::lock_guard lock(m_lock);
    waitWhileWritingFile();
    destroySession();
    // The graph is a child of the session, and its file signals drive the take's bookkeeping.
    m_graph = new CaptureGraph(this);
    connect(m_graph, &CaptureGraph::fileStarted, this, &LQRecordingSession::onFileStarted);
    connect(m_graph, &CaptureGraph::fileFinished, this, &LQRecordingSession::onFileFinished);
    if (captureView())
        createCaptureLayer();
}

void LQRecordingSession::destroySession()
{
    std::lock_guard lock(m_lock);
    m_sizeCheckTimer.stop();
    if (m_graph) {
        // The graph may be the sender of the signal being handled.
        m_graph->disconnect(this);
        m_graph->stop();
        m_graph->deleteLater();
        m_graph = nullptr;
    }
    if (m_preview)
        m_preview->deleteLater();
    m_preview = nullptr;
    setAudioLevel(kIdleAudioLevel);
}

bool LQRecordingSession::startGraph()
{
    lq::Error error;
    // Needs m_graph; every caller has just rebuilt or described it.
    if (m_graph->start(&error))
        return true;
    lq::log(QStringLiteral("Failed to start the capture: %1\n").arg(error.localizedDescription()));
    return false;
}

void LQRecordingSession::createCaptureLayer()
{
    QWidget *view = captureView();
    // Every direct child of the view is deleted, so only the new preview remains in it.
    for (QWidget *child : view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete child;
    m_preview = new lq::VideoSurface(view);
    m_preview->setGravity(lq::VideoSurface::Gravity::ResizeAspectFill);
    m_preview->setGeometry(view->rect());
    m_preview->show();
    // Removed before it is installed, so that repeated calls leave one filter, not several.
    view->removeEventFilter(this);
    view->installEventFilter(this);
    m_graph->setPreviewSurface(m_preview);
}

bool LQRecordingSession::eventFilter(QObject *watched, QEvent *event)
{
    // The picture keeps its margins as the view resizes.
    if (event->type() == QEvent::Resize && watched == captureView() && m_preview) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // Example: growing from 640×360 to 740×410 widens the preview by 100 and heightens it by
        // 50, keeping its origin and margins. The first resize, without an old size, is ignored.
        if (resize->oldSize().isValid()) {
            const QSize grown = resize->size() - resize->oldSize();
            m_preview->setGeometry(
                m_preview->geometry().adjusted(0, 0, grown.width(), grown.height()));
        }
    }
    return LQRecSession::eventFilter(watched, event);
}

bool LQRecordingSession::addDevice(const QString &uniqueId, Kind kind)
{
    // The wait happens only when called on the main thread; from another thread the device is
    // added without waiting.
    waitWhileWritingFile();
    return lq::runOnMainThread([&] { return addDeviceOnMain(uniqueId, kind); });
}

bool LQRecordingSession::addDeviceOnMain(const QString &uniqueId, Kind kind)
{
    const bool audio = kind == Kind::Audio;
    // A device the preferences forbid is refused before its id is looked up.
    if (!mayUseDevice(audio, uniqueId))
        return false;
    const std::optional<lq::CaptureDevice> device =
        uniqueId.isEmpty() ? std::nullopt : m_services.devices->device(uniqueId);
    if (!device || !m_graph)
        return false;
    // A device giving sound and pictures together is added with the muxed flag.
    const bool muxed = device->kind == lq::CaptureDeviceKind::Muxed;
    m_graph->addInput(kind, uniqueId, muxed);
    if (audio) {
        m_graph->setAudioEncoding(
            lq::AudioEncoding::forToken(m_services.preferences->currentAudioQuality()));
        // Level polling starts only once an audio input exists.
        m_levelTimer.start();
        return true;
    }
    m_graph->setVideoEncoding(
        lq::VideoEncoding::forToken(m_services.preferences->currentVideoQuality()));
    // The chosen capture size is told to the view and fits the preview, so that the picture keeps
    // its aspect.
    m_captureSize = m_services.preferences->currentVideoSize();
    if (auto *holder = dynamic_cast<lq::NaturalSizeHolder *>(captureView()))
        holder->setNaturalSize(QSizeF(m_captureSize));
    if (m_preview)
        m_preview->setGeometry(aspectFitFrame(m_preview->geometry(), m_captureSize).toRect());
    return true;
}

void LQRecordingSession::updateAudioLevels()
{
    std::lock_guard lock(m_lock);
    const std::optional<double> level =
        m_graph ? CaptureGraph::meanLevel(m_graph->channelLevels()) : std::nullopt;
    // Without a graph or a level, the last level shown is left as it was.
    if (level)
        setAudioLevel(float(*level));
}
