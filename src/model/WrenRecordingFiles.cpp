/*
 * Finds a recording's media and slides on disk, keeps the per-session lists of media file names,
 * converts media the playability check rejects, repairs where files are believed to live after a
 * crash, and does the bookkeeping for saves. Each session's media is in the package folder when
 * the session is saved, and otherwise in the temporary folder; mediaPathLocked makes that choice.
 * The model mutex guards the sessions, the file map and the change counts, and the *Locked methods
 * expect the caller to hold it. Saving is two calls: prepareToSave records each finished session's
 * change count, and resetExistingSessions marks the sessions whose count did not move as saved.
 */
#include "engines/LQPlaySession.h"
#include "engines/LQRecSession.h"
#include "model/MediaPlayabilityCheck.h"
#include "model/OldMediaConverter.h"
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "model/WrenRecordingInternals.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/AlertPresenter.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

bool isDirectory(const QString &path)
{
    // An empty path counts as no folder.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

using wren_recording::modernEnginesRun;
using wren_recording::waitWhile;

bool WrenRecording::isPlainFileName(const QString &name)
{
    // Example: "a.mov" passes, while "../a.mov", "x/a.mov" and ".." fail.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Media files

bool WrenRecording::setURL(const QUrl &url)
{
    // An empty URL is refused and the stored one stays as it was.
    if (url.isEmpty())
        return false;
    m_packageURL.set(url);
    return true;
}

QUrl WrenRecording::packageURL() const
{
    return m_packageURL.get();
}

QString WrenRecording::tempDir() const
{
    return m_tempDir.get();
}

void WrenRecording::setTempDir(const QString &folder)
{
    m_tempDir.set(folder);
}

// The caller holds m_modelMutex. A saved session in range uses the package folder unless forceTemp
// is set. Any other index, including -1, uses the temporary folder. The result is empty when the
// package URL is empty or the temporary folder is not a directory.
QString WrenRecording::mediaPathLocked(int32_t session, bool forceTemp) const
{
    if (session >= 0 && size_t(session) < m_timerSessions.size() &&
        m_timerSessions[size_t(session)]->saved() && !forceTemp) {
        const QUrl url = packageURL();
        return url.isEmpty() ? QString() : url.toLocalFile();
    }
    const QString folder = tempDir();
    return isDirectory(folder) ? folder : QString();
}

QString WrenRecording::mediaPathWithSession(int32_t session, bool forceTemp) const
{
    std::lock_guard lock(m_modelMutex);
    return mediaPathLocked(session, forceTemp);
}

// Follows the same package-or-temporary rule as media, but it is steered by m_slidesSaved and
// takes no lock.
QString WrenRecording::slidesFileName() const
{
    const QString format = QStringLiteral("%1/%2");
    const QString name = QStringLiteral("slides.pdf");
    if (m_slidesSaved) {
        const QUrl url = packageURL();
        return url.isEmpty() ? QString() : format.arg(url.toLocalFile(), name);
    }
    const QString folder = tempDir();
    return isDirectory(folder) ? format.arg(folder, name) : QString();
}

bool WrenRecording::sessionHasMedia(const WrenTimerSession &session) const
{
    return session.hasAudio() || session.hasVideo();
}

QString WrenRecording::currentRecordingFile() const
{
    // Only answers during a recording with modern engines running. The newest file is taken: a
    // list ["a.mov", "b.mov"] gives folder/b.mov.
    if (!recording() || !modernEnginesRun())
        return {};
    std::lock_guard lock(m_modelMutex);
    const int32_t current = currentSession();
    if (current < 0 || size_t(current) >= m_timerSessions.size() ||
        !sessionHasMedia(*m_timerSessions[size_t(current)]))
        return {};
    const QString folder = mediaPathLocked(current, false);
    const QStringList files = m_recordingFiles.value(current);
    if (folder.isEmpty() || files.isEmpty())
        return {};
    return QDir(folder).filePath(files.last());
}

// Names are appended in stored order. A session with no entry appends nothing and still returns
// true. When there is no folder, nothing is appended and the result is false.
bool WrenRecording::addRecordingFilesLocked(int32_t session, QStringList *paths) const
{
    const QString folder = mediaPathLocked(session, false);
    if (folder.isEmpty())
        return false;
    const QDir dir(folder);
    for (const QString &name : m_recordingFiles.value(session))
        paths->append(dir.filePath(name));
    return true;
}

bool WrenRecording::addRecordingFilesForSession(int32_t session, QStringList *paths) const
{
    std::lock_guard lock(m_modelMutex);
    return addRecordingFilesLocked(session, paths);
}

QStringList WrenRecording::allRecordingFiles() const
{
    std::lock_guard lock(m_modelMutex);
    QStringList paths;
    for (auto it = m_recordingFiles.cbegin(); it != m_recordingFiles.cend(); ++it) {
        // One session whose folder cannot be found empties the whole result rather than returning
        // part of it.
        if (!addRecordingFilesLocked(it.key(), &paths))
            return {};
    }
    return paths;
}

// In session order, a session without media adds itself as a GapEntry. Any other session adds one
// path per file, or nothing if its folder is missing.
QList<LQMediaElement> WrenRecording::allRecordingFilesWithEmpties() const
{
    std::lock_guard lock(m_modelMutex);
    QList<LQMediaElement> elements;
    for (size_t i = 0; i < m_timerSessions.size(); ++i) {
        if (!sessionHasMedia(*m_timerSessions[i])) {
            elements.append(std::static_pointer_cast<GapEntry>(m_timerSessions[i]));
            continue;
        }
        QStringList paths;
        addRecordingFilesLocked(static_cast<int32_t>(i), &paths);
        for (const QString &path : paths)
            elements.append(path);
    }
    return elements;
}

bool WrenRecording::forgetRecordingFile(const QString &path)
{
    std::lock_guard lock(m_modelMutex);
    for (auto it = m_recordingFiles.begin(); it != m_recordingFiles.end(); ++it) {
        const QString folder = mediaPathLocked(it.key(), false);
        if (folder.isEmpty())
            continue;
        const QDir dir(folder);
        for (const QString &name : it.value()) {
            // The match is on the full joined path. Only that one name is removed, and the
            // session's entry stays even if it becomes empty.
            if (dir.filePath(name) == path) {
                QStringList remaining = it.value();
                remaining.removeOne(name);
                it.value() = remaining;
                return true;
            }
        }
    }
    return false;
}

void WrenRecording::setRecordingFiles(const std::optional<QStringList> &files, int32_t session)
{
    std::optional<QStringList> previous;
    {
        std::lock_guard lock(m_modelMutex);
        // previous stays empty when the session had no entry, so undo removes the entry again
        // instead of storing an empty list.
        if (m_recordingFiles.contains(session))
            previous = m_recordingFiles.value(session);
        if (files)
            m_recordingFiles.insert(session, *files);
        else
            m_recordingFiles.remove(session);
        if (session >= 0 && size_t(session) < m_timerSessions.size())
            ++m_changeCounts[m_timerSessions[size_t(session)].get()];
    }
    registerUndo([this, previous, session] { setRecordingFiles(previous, session); });
    // The player is dropped and the position reset, because the loaded media may no longer match
    // the files.
    m_percentageRate = -1.0f;
    dropPlayer();
    if (sessionCount() > 0)
        jumpToPercentage(0.0f);
}

WrenRecording::RecordingFiles WrenRecording::recordingFiles() const
{
    std::lock_guard lock(m_modelMutex);
    return m_recordingFiles;
}

void WrenRecording::markSessionNotSaved(int32_t session)
{
    std::lock_guard lock(m_modelMutex);
    if (session < 0 || size_t(session) >= m_timerSessions.size())
        return;
    m_timerSessions[size_t(session)]->setSaved(false);
    // The change count moves too, so resetExistingSessions leaves this session unsaved.
    ++m_changeCounts[m_timerSessions[size_t(session)].get()];
}

// Old-media check

QStringList WrenRecording::unplayableFiles(int32_t session, const QString &folder) const
{
    QStringList failed;
    const QDir dir(folder);
    for (const QString &name : recordingFiles().value(session)) {
        const QString path = dir.filePath(name);
        // Missing files are not listed. Without a playability checker, every existing file counts
        // as unplayable.
        if (QFileInfo::exists(path) && !(m_playability && m_playability->isPlayable(path)))
            failed.append(name);
    }
    return failed;
}

void WrenRecording::checkRecordingFiles()
{
    if (AVFPlayable() || !modernEnginesRun())
        return;
    QMap<int32_t, QStringList> failed;
    const RecordingFiles files = recordingFiles();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString folder = mediaPathWithSession(it.key());
        // A missing folder ends the check without setting the playable flag, so it runs again next
        // time.
        if (folder.isEmpty())
            return;
        const QStringList names = unplayableFiles(it.key(), folder);
        if (!names.isEmpty())
            failed.insert(it.key(), names);
    }
    if (failed.isEmpty()) {
        setAVFPlayable(true);
        return;
    }
    lq::AlertRequest question;
    question.messageText = QStringLiteral("Convert audio/video?");
    question.informativeText = QStringLiteral(
        "This document contains audio/video that is not compatible with this version of Luma "
        "Quill. To play this back, Luma Quill needs to convert this to a more modern format, "
        "which can take some time. If you choose not to convert now, you will not be able to "
        "play back the audio/video of this note.");
    question.buttons = {QStringLiteral("Convert"), QStringLiteral("Not now")};
    // Index 0 is "Convert"; any other answer leaves the media unconverted and the flag unset.
    if (lq::AlertPresenter::current().runModal(question).buttonIndex != 0)
        return;
    if (m_conversion && convertOldMedia(failed)) {
        setAVFPlayable(true);
        // QPointer lets the posted call do nothing if the recording is gone before it runs.
        lq::postToMainThread([self = QPointer<WrenRecording>(this)] {
            if (self)
                self->addChange();
        });
        return;
    }
    lq::AlertRequest failure;
    failure.messageText = QStringLiteral("Error parsing media");
    failure.informativeText =
        QStringLiteral("Luma Quill failed to convert the audio/video in this note. Luma Quill "
                       "will not be able to play back this note.");
    lq::AlertPresenter::current().runModal(failure);
}

bool WrenRecording::convertOldMedia(const QMap<int32_t, QStringList> &failed)
{
    // The total is counted first so the progress display knows its size. Conversion stops at the
    // first failure, and the progress closes either way.
    int fileCount = 0;
    for (const QStringList &names : failed)
        fileCount += static_cast<int>(names.size());
    m_conversion->showProgress(fileCount);
    bool converted = true;
    for (auto it = failed.cbegin(); converted && it != failed.cend(); ++it) {
        for (const QString &name : it.value()) {
            converted = convertOneFile(it.key(), name);
            if (!converted)
                break;
            m_conversion->advanceProgress();
        }
    }
    m_conversion->closeProgress();
    return converted;
}

bool WrenRecording::convertOneFile(int32_t session, const QString &name)
{
    // The converted file goes to the temporary folder; the session moves there only once the
    // file is really written and plays.
    const QString folder = mediaPathWithSession(session, true);
    // The source is read from the session's current folder, the package when saved, and written
    // under the same name in the temporary folder.
    if (folder.isEmpty() || !convertMediaFile(QDir(mediaPathWithSession(session)).filePath(name),
                                              QDir(folder).filePath(name), session))
        return false;
    markSessionNotSaved(session);
    return true;
}

bool WrenRecording::convertMediaFile(const QString &source, const QString &destination,
                                     int32_t session)
{
    const std::unique_ptr<OldMediaConverter> converter = m_conversion->makeConverter();
    QString error;
    if (!converter || !converter->convertFile(source, session))
        return false;
    if (!converter->outputOpens(&error)) {
        lq::log(QStringLiteral("Failed to convert movie: QT reported: %1\n").arg(error));
        return false;
    }
    // The save's own result is not used; only the file existing and passing the playability check
    // decides success afterwards.
    converter->saveAsMovFile(destination);
    if (!QFileInfo(destination).isFile() || !m_playability ||
        !m_playability->isPlayable(destination)) {
        lq::log(QStringLiteral("Failed to convert movie: nothing playable was written to %1\n")
                    .arg(destination));
        return false;
    }
    return true;
}

// After a crash

void WrenRecording::restorePlaces(const std::vector<bool> &sessionsSaved, bool slidesSaved)
{
    const QString package = packageURL().isEmpty() ? QString() : packageURL().toLocalFile();
    const QString temporary = tempDir();
    const auto holds = [](const QString &folder, const QStringList &names) {
        const QDir dir(folder);
        return isDirectory(folder) &&
               std::all_of(names.begin(), names.end(), [&](const QString &name) {
                   return QFileInfo::exists(dir.filePath(name));
               });
    };
    {
        std::lock_guard lock(m_modelMutex);
        for (size_t i = 0; i < m_timerSessions.size(); ++i) {
            const QStringList names = m_recordingFiles.value(int32_t(i));
            // The recorded flag wins unless the expected folder lacks some of the files and the
            // other folder has all of them. Example: flagged saved, files gone from the package
            // but present in the temporary folder, so the session becomes unsaved. A session with
            // no names only needs its folder to be a directory.
            bool saved = i < sessionsSaved.size() && sessionsSaved[i];
            if (!holds(saved ? package : temporary, names) &&
                holds(saved ? temporary : package, names))
                saved = !saved;
            m_timerSessions[i]->setSaved(saved);
        }
    }
    // A decoded recording's flag tells that it has slides.
    // Slides are a file of their own, never a link to one elsewhere.
    const auto present = [this] {
        const QFileInfo slides(slidesFileName());
        return slides.isFile() && !slides.isSymLink();
    };
    const bool hadSlides = m_slidesSaved || hasSlides();
    // The slides flag takes the given value and flips when no slides file is at that place.
    // present() is asked again afterwards, so the path uses the flipped place, and the flag clears
    // if no slides are left.
    m_slidesSaved = slidesSaved;
    if (hadSlides && !present())
        m_slidesSaved = !slidesSaved;
    m_slides.setPath(hadSlides && present() ? slidesFileName() : QString());
    if (!hasSlides())
        m_slidesSaved = false;
}

// index must name an existing session or equal sessionCount, which appends a new one. Example:
// movies of 3.0 and 4.5 give total 7.5, end = beginning + 7.5, and sub-lengths [3.0, 4.5]. Only
// bare file names are stored, and audio and video flags are only ever turned on.
bool WrenRecording::finishCutOffSession(int32_t index, const std::vector<ImportedMovie> &media)
{
    if (media.empty())
        return false;
    double total = 0.0;
    QStringList names;
    QList<double> lengths;
    bool audio = false;
    bool video = false;
    for (const ImportedMovie &movie : media) {
        total += movie.length;
        names.append(QFileInfo(movie.path).fileName());
        lengths.append(movie.length);
        audio = audio || movie.hasAudio;
        video = video || movie.hasVideo;
    }
    SessionPtr cutOff = session(index);
    if (!cutOff) {
        if (index != sessionCount())
            return false;
        cutOff = WrenTimerSession::sessionWithLength(total);
        addSession(cutOff);
    }
    const ConsistentDate beginning = cutOff->theBeginning().value_or(ConsistentDate::now());
    cutOff->setTheBeginning(beginning);
    cutOff->setTheEnd(beginning.addTimeInterval(total));
    cutOff->setHasAudio(cutOff->hasAudio() || audio);
    cutOff->setHasVideo(cutOff->hasVideo() || video);
    cutOff->setSubSessionLengths(lengths);
    {
        std::lock_guard lock(m_modelMutex);
        m_recordingFiles.insert(index, names);
    }
    // The new files sit in the temporary folder until the next save, so the session is marked
    // unsaved.
    markSessionNotSaved(index);
    m_events->addSessionLength(static_cast<float>(total), index);
    m_videoRecorded = m_videoRecorded || video;
    m_percentageRate = -1.0f;
    return true;
}

// Saving

bool WrenRecording::prepareToSave()
{
    LQRecSession *engine = m_recordingSession.get();
    if (recording() && engine) {
        QStringList files;
        // While recording, the engine's file list becomes the current session's list before
        // waiting for its save to finish.
        if (engine->prepareToSave(&files)) {
            const int32_t current = currentSession();
            std::lock_guard lock(m_modelMutex);
            m_recordingFiles.insert(current, files);
        }
        waitWhile([engine] { return engine->currentlySaving(); });
    } else if (engine) {
        waitWhile([engine] { return engine->writingFile(); });
    }
    {
        std::lock_guard lock(m_modelMutex);
        const int32_t count = static_cast<int32_t>(m_timerSessions.size());
        // The session still being recorded is left out. Example: 4 sessions while recording gives
        // last = 2, so counts are kept for sessions 0 to 2. With no sessions, last is negative and
        // nothing is recorded.
        const int32_t last = count - (recording() ? 2 : 1);
        m_lastSessionBeingSaved = last;
        m_countsAtSave.clear();
        for (int32_t i = 0; i <= last; ++i) {
            const WrenTimerSession *s = m_timerSessions[size_t(i)].get();
            m_countsAtSave[s] = m_changeCounts[s];
        }
    }
    return !isCorrupt();
}

void WrenRecording::resetExistingSessions()
{
    {
        std::lock_guard lock(m_modelMutex);
        // A session changed since prepareToSave has media the save did not cover.
        for (const auto &[s, countAtSave] : m_countsAtSave) {
            // A session is looked up by pointer because the recorded counts are keyed by the
            // session's address.
            if (m_changeCounts[s] != countAtSave)
                continue;
            for (const SessionPtr &candidate : m_timerSessions) {
                if (candidate.get() == s)
                    candidate->setSaved(true);
            }
        }
        m_countsAtSave.clear();
    }
    if (currentSession() >= 0) {
        std::lock_guard lock(m_modelMutex);
        m_reloadAfterReset.cancel(); // a call still pending would outlive the destructor's cancel
        m_reloadAfterReset = lq::postToMainThread([this] { reloadAfterReset(); });
    }
}

void WrenRecording::reloadAfterReset()
{
    updatePercentage();
    // The playback position is read before the player session reloads, then set again on the new
    // player.
    SessionPtr current = session(currentSession());
    // A running player keeps the files it plays; the next play request loads them afresh.
    if (!current || playing())
        return;
    const std::optional<double> offset = currentOffset(*current);
    loadCurrentPlayerSession();
    if (m_playerSession && offset)
        m_playerSession->setCurrentTime(*offset);
}
