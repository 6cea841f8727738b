/*
 * Builds one timeline from a list of files and gaps, reads the media in the background, then opens
 * a player over it and shows its picture in a view. addMediaPaths probes the files, plus the
 * silence resource when gaps need it, and hands the answers to finishLoading. finishLoading
 * assembles the composition, creates the surface, opens the player and then replays any position,
 * start or rate asked for while m_loading was true. m_loadNumber tags each load so that the answer
 * of a replaced load is dropped. Every stop goes through playbackStopped, which removes the boost
 * observer and posts the end notification.
 */
#include "engines/avf/LQPlayerSession.h"

#include "engines/LQMediaCrop.h"
#include "engines/avf/isAVAssetPlayable.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Letterbox.h"
#include "platform/media/NaturalSizeHolder.h"
#include "platform/media/VideoSurface.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Each probe, in the foreground or in the background, gives up after this long.
constexpr std::chrono::seconds kProbeTimeLimit = 10s;
const QString kDidEndPlaying = QStringLiteral("LQPlayerDidEndPlaying");
// start() re-applies the volume whenever a notification of this name arrives.
const QString kAudioBoostChanged = QStringLiteral("audioBootChanged");
const QString kAudioBoostKey = QStringLiteral("audioBoost");

// The file whose probed info fills gaps; its path is also the key by which finishLoading finds the
// silence among the probe results.
QString silencePath()
{
    return lq::Bundle::resourcePath(QStringLiteral("silence.wav"));
}

} // namespace

LQPlayerSession::LQPlayerSession() = default;

// Removes the boost observer that start() may have registered, so that no notification reaches a
// destroyed session.
LQPlayerSession::~LQPlayerSession()
{
    lq::NotificationCenter::defaultCenter().removeObserver(this);
}

const lq::MediaComposition *LQPlayerSession::composition() const
{
    return m_composition ? &*m_composition : nullptr;
}

void LQPlayerSession::appendFile(lq::MediaComposition &composition,
                                 const lq::ProbeResult &result) const
{
    // A file whose info was read but which isAVAssetPlayable rejects is only logged and still
    // appended; only a file without info is left out.
    if (!result.info || !isAVAssetPlayable(*result.info)) {
        lq::log(QStringLiteral("Error loading %1, media asset does not appear to be playable.")
                    .arg(result.path));
    }
    if (!result.info) {
        lq::log(QStringLiteral("Failed to insert asset from %1, %2\n")
                    .arg(result.path, result.error.localizedDescription()));
        return;
    }
    composition.appendFile(result.path, *result.info);
}

void LQPlayerSession::appendGap(lq::MediaComposition &composition, double seconds) const
{
    // Without silence info, a gap is dropped without a log, so the timeline becomes shorter by its
    // length.
    if (m_silence)
        composition.appendGap(seconds, silencePath(), *m_silence);
}

// Example: ["a.mov", gap of 2 s] with a.mov present and no silence yet gives pieces [a.mov, 2.0]
// and reads [a.mov, silence.wav]. Both go to a background probe, and the answer is true.
bool LQPlayerSession::addMediaPaths(const QList<LQMediaElement> &elements)
{
    QList<Piece> pieces;
    QStringList reads;
    bool namesFiles = false;
    bool anyFileExists = false;
    for (const LQMediaElement &element : elements) {
        if (const QString *path = std::get_if<QString>(&element)) {
            namesFiles = true;
            anyFileExists = anyFileExists || QFileInfo(*path).isFile();
            pieces.append(*path);
            reads.append(*path);
        } else if (const auto &gap = std::get<std::shared_ptr<GapEntry>>(element)) {
            double seconds = 0.0;
            if (gap->length(&seconds))
                pieces.append(seconds);
            else
                lq::log(QStringLiteral("%1 has failed to return a length. This should not happen.")
                            .arg(gap->description()));
        }
    }
    const bool hasGaps = std::any_of(pieces.cbegin(), pieces.cend(), [](const Piece &piece) {
        return std::holds_alternative<double>(piece);
    });
    // Silence is read only while m_silence is empty; after that, every later gap reuses it.
    if (hasGaps && !m_silence)
        reads.append(silencePath());

    // Drops the old player and everything pending before the load number moves, so nothing queued
    // for the old timeline is replayed on the new one.
    unload();
    m_moviePaths = elements;
    const int load = ++m_loadNumber;
    m_loading = true;
    // Every named file is missing, so the probes are run here, and the answer is whether any
    // composition came out of them.
    if (namesFiles && !anyFileExists) {
        // Nothing to wait for: reading missing files answers at once.
        QList<lq::ProbeResult> results;
        for (const QString &path : reads) {
            lq::ProbeResult result{path, std::nullopt, lq::Error()};
            result.info = lq::MediaInfo::probe(path, kProbeTimeLimit, &result.error);
            results.append(result);
        }
        finishLoading(pieces, namesFiles, results);
        // False when the missing files leave the composition empty; gaps that could be filled
        // still make it true.
        return m_composition.has_value();
    }
    lq::MediaInfo::probeInBackground(
        reads, kProbeTimeLimit, &m_loadReceiver,
        [this, load, pieces, namesFiles](const QList<lq::ProbeResult> &results) {
            // A later addMediaPaths or trimFrom has raised m_loadNumber, so this answer belongs to
            // a timeline no longer wanted.
            if (load == m_loadNumber) // not replaced by a later load
                finishLoading(pieces, namesFiles, results);
        });
    // The answer comes before anything is known to be playable; an unplayable result surfaces
    // later, when startPending stops playback.
    return true;
}

void LQPlayerSession::finishLoading(const QList<Piece> &pieces, bool namesFiles,
                                    const QList<lq::ProbeResult> &results)
{
    // Cleared first, so that createPlayerLayer, setCurrentTime and setRate, when called from here,
    // act at once instead of deferring again.
    m_loading = false;
    // Linear search by path; when the same path was read twice, its first result is used.
    const auto resultFor = [&results](const QString &path) -> std::optional<lq::ProbeResult> {
        for (const lq::ProbeResult &result : results) {
            if (result.path == path)
                return result;
        }
        return std::nullopt;
    };
    if (const std::optional<lq::ProbeResult> silence = resultFor(silencePath());
        silence && !m_silence) {
        m_silence = silence->info;
        if (!m_silence) {
            lq::log(
                QStringLiteral("Failed to insert asset from %1, %2\n")
                    .arg(silence->path.isEmpty() ? QStringLiteral("silence.wav") : silence->path,
                         silence->error.localizedDescription()));
        }
    }

    lq::MediaComposition composition;
    for (const Piece &piece : pieces) {
        if (const QString *path = std::get_if<QString>(&piece))
            appendFile(composition, resultFor(*path).value_or(lq::ProbeResult{*path, {}, {}}));
        else
            appendGap(composition, std::get<double>(piece));
    }
    // Only a list naming files fails this way; a list of gaps alone keeps even an empty
    // composition.
    if (namesFiles && composition.isEmpty()) {
        lq::log(QStringLiteral("None of the media files could be loaded for playing.\n"));
        // Still run, so that a start asked for during the load is ended as a failure and the end
        // notification is posted.
        startPending();
        return;
    }
    m_composition = std::move(composition);
    // The surface is made first, because openPlayer hands m_surface to the player.
    createPlayerLayer();
    openPlayer();
    startPending();
}

void LQPlayerSession::openPlayer()
{
    lq::Error error;
    const QStringList files = m_composition->playbackFiles(&error);
    // With no playback files, m_player stays null (unload reset it), and the error is logged
    // below.
    if (!files.isEmpty())
        m_player = lq::MediaPlayer::open(files, m_surface, &error);
    if (!m_player) {
        lq::log(QStringLiteral("The timeline cannot be played: %1\n")
                    .arg(error.localizedDescription()));
        return;
    }
    m_player->setEndHandler([this] { itemDidReachEnd(); });
    m_player->setFailureHandler(
        [this](const lq::Error &failure) { itemFailedToReachEnd(failure); });
}

bool LQPlayerSession::addMediaFiles(const QStringList &names, const QString &folder)
{
    // Refused while playing. The same folder and names, with a timeline loaded or being read, are
    // accepted without reading them again.
    if (folder.isNull() || m_playing)
        return false;
    if ((m_composition || m_loading) && path() == folder && m_movieFiles == names)
        return true;
    m_composition.reset();
    QList<LQMediaElement> paths;
    for (const QString &name : names)
        paths.append(QDir(folder).filePath(name));
    // On failure the folder is left as it was, and clearing the names makes the next identical
    // request load again.
    if (!addMediaPaths(paths)) {
        m_movieFiles.clear();
        return false;
    }
    setPath(folder);
    m_movieFiles = names;
    return true;
}

void LQPlayerSession::setPlayerView(QWidget *view)
{
    m_view = view;
    createPlayerLayer();
}

void LQPlayerSession::createPlayerLayer()
{
    // While loading, the picture's size is not known yet: the view is filled once it is.
    if (!m_view || m_loading)
        return;
    const QList<QWidget *> children = m_view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // The current surface is already the view's first child: nothing is rebuilt.
    if (m_surface && !children.isEmpty() && children.first() == m_surface)
        return;
    const QSizeF natural = m_composition ? m_composition->naturalSize() : QSizeF(0.0, 0.0);
    if (auto *holder = dynamic_cast<lq::NaturalSizeHolder *>(m_view.data()))
        holder->setNaturalSize(natural);
    // A timeline without pictures has none to show: the view is left empty, as while sound alone
    // is recorded, neither black nor holding the picture of another time.
    if (m_composition && natural.isEmpty()) {
        qDeleteAll(children);
        return;
    }

    auto *surface = new lq::VideoSurface(m_view);
    surface->setGravity(lq::VideoSurface::Gravity::ResizeAspectFill);
    // A 1920×1080 timeline gives 1.777…; 0 when the height is unknown.
    const double ratio = natural.height() > 0.0 ? natural.width() / natural.height() : 0.0;
    surface->setGeometry(lq::letterboxFrame(ratio, m_view->size()).toRect());
    // The children were listed before the new surface existed, so only the old widgets are
    // deleted.
    qDeleteAll(children);
    surface->show();
    m_surface = surface;

    lq::Error error;
    // A surface that cannot be attached costs the player, so a later startPlaying answers false.
    if (m_player && !m_player->setVideoSurface(surface, &error)) {
        lq::log(QStringLiteral("The picture could not be attached: %1\n")
                    .arg(error.localizedDescription()));
        m_player.reset();
    }
}

bool LQPlayerSession::startPlaying(std::optional<double> offset, bool backwards)
{
    // While loading, the request is only kept; m_playing becomes true at once, so currentTime and
    // stopPlaying already treat the session as playing.
    if (m_loading) {
        m_playing = true;
        m_pendingStart = PendingStart{offset, backwards};
        // A backwards start without an offset shows rate -1 at once; any other start keeps the
        // last rate set.
        m_rateAsSet = !offset && backwards ? -1.0f : m_rateAsSet;
        return true;
    }
    if (!m_composition || !m_player)
        return false;
    return start(offset, backwards);
}

bool LQPlayerSession::start(std::optional<double> offset, bool backwards)
{
    m_playing = true;
    // Taken once per loaded player (unload clears it), so each boost multiplies the player's own
    // volume, not an already boosted one.
    if (!m_initialVolume)
        m_initialVolume = m_player->volume();
    applyVolume();
    // Removed before it is added again, so repeated starts do not stack observers.
    lq::NotificationCenter::defaultCenter().removeObserver(this);
    lq::NotificationCenter::defaultCenter().addObserver(
        this, kAudioBoostChanged, nullptr, [this](const lq::Notification &) { applyVolume(); });

    lq::Error error;
    bool started = false;
    if (offset) {
        // The rate is set only when the seek succeeds.
        started = m_player->seek(*offset, &error) && m_player->setRate(1.0, &error);
    } else if (backwards) {
        started = m_player->playFrom(m_composition->duration(), -1.0, &error);
        m_rateAsSet = -1.0f;
    } else {
        started = m_player->setRate(1.0, &error);
    }
    if (!started) {
        lq::log(QStringLiteral("Playback could not start: %1\n").arg(error.localizedDescription()));
        // A failed start ends like any stop, posting the end notification.
        playbackStopped();
    }
    return started;
}

void LQPlayerSession::startPending()
{
    // The position is applied first, so that a following start without an offset begins from it.
    // It applies even when no start is pending.
    const std::optional<double> position = std::exchange(m_pendingPosition, std::nullopt);
    if (position)
        setCurrentTime(*position);
    const std::optional<PendingStart> pending = std::exchange(m_pendingStart, std::nullopt);
    // A pending rate is taken here in every case, but applied only after a successful start.
    const std::optional<float> rate = std::exchange(m_pendingRate, std::nullopt);
    if (!pending || !m_playing)
        return;
    if (!m_composition || !m_player) {
        // Already logged: the timeline cannot be played.
        playbackStopped();
        return;
    }
    if (start(pending->offset, pending->backwards) && rate)
        setRate(*rate);
}

// Example: an own volume of 0.8 and a boost of 1.5 give 1.2. A missing key or a negative factor
// leaves the own volume.
void LQPlayerSession::applyVolume()
{
    if (!m_playing || !m_player || !m_initialVolume)
        return;
    const QVariant boost = lq::UserDefaults::standard().object(kAudioBoostKey);
    const float factor = lq::UserDefaults::standard().floatForKey(kAudioBoostKey);
    m_player->setVolume(boost.isValid() && factor >= 0.0f ? factor * *m_initialVolume
                                                          : *m_initialVolume);
}

bool LQPlayerSession::stopPlaying()
{
    // While loading with a start pending, this cancels the start and the pending rate, and posts
    // the end notification.
    if (!m_playing || (!m_composition && !m_loading))
        return false;
    m_pendingStart.reset();
    m_pendingRate.reset();
    if (m_player)
        m_player->pause();
    playbackStopped();
    return true;
}

void LQPlayerSession::playbackStopped()
{
    m_playing = false;
    lq::NotificationCenter::defaultCenter().removeObserver(this);
    lq::NotificationCenter::defaultCenter().post(kDidEndPlaying, this);
}

void LQPlayerSession::itemDidReachEnd()
{
    if (!m_playing)
        return;
    playbackStopped();
    // Reaching the end at a negative rate means the start was reached, so the position goes back
    // to 0.
    if (m_rateAsSet < 0.0f)
        setCurrentTime(0.0);
}

void LQPlayerSession::itemFailedToReachEnd(const lq::Error &error)
{
    lq::log(
        QStringLiteral("Player item failed to reach end: %1\n").arg(error.localizedDescription()));
    if (m_playing)
        playbackStopped();
}

// While loading, the rate is kept for startPending, and rateAsSet already reports it.
bool LQPlayerSession::setRate(float rate)
{
    if (m_playing && m_loading) {
        m_pendingRate = rate;
        m_rateAsSet = rate;
        return true;
    }
    if (!m_playing || !m_composition || !m_player)
        return false;
    lq::Error error;
    if (!m_player->setRate(rate, &error)) {
        lq::log(QStringLiteral("The playback rate could not change: %1\n")
                    .arg(error.localizedDescription()));
        return false;
    }
    m_rateAsSet = rate;
    return true;
}

// Example while loading: a pending position of 5 and a pending start at offset 12 answer 12. A
// backwards start without an offset answers false.
bool LQPlayerSession::currentTime(double *seconds)
{
    if (m_playing && m_loading) {
        // Where playback will begin; unknown for the end of a timeline not read yet.
        std::optional<double> start = m_pendingPosition.value_or(0.0);
        if (m_pendingStart && m_pendingStart->offset)
            start = m_pendingStart->offset;
        else if (m_pendingStart && m_pendingStart->backwards)
            start.reset();
        if (start && seconds)
            *seconds = *start;
        return start.has_value();
    }
    if (!m_playing || !m_player)
        return false;
    const std::optional<double> position = m_player->position();
    if (position && seconds)
        *seconds = *position;
    return position.has_value();
}

// The duration is answered whenever a composition exists, whether or not it is playing.
bool LQPlayerSession::length(double *seconds)
{
    if (!m_composition)
        return false;
    if (seconds)
        *seconds = m_composition->duration();
    return true;
}

void LQPlayerSession::setCurrentTime(double seconds)
{
    // While loading, the last position given wins.
    if (m_loading) {
        m_pendingPosition = seconds;
        return;
    }
    lq::Error error;
    if (m_player && !m_player->seek(seconds, &error))
        lq::log(error.localizedDescription());
}

// The surface widget is not deleted here; clearing m_surface makes the next createPlayerLayer
// replace it. m_silence, m_loading and the load number are kept.
void LQPlayerSession::unload()
{
    m_player.reset();
    m_surface = nullptr;
    m_initialVolume.reset();
    m_composition.reset();
    m_pendingStart.reset();
    m_pendingRate.reset();
    m_pendingPosition.reset();
}

bool LQPlayerSession::trimFrom(std::optional<double> offset, QStringList *newFiles)
{
    const QString folder = path();
    const QStringList names = m_movieFiles;
    if (names.isEmpty() || folder.isEmpty() || m_playing || offset.value_or(0.0) < 0.0)
        return false;
    // The engine lets go of the files before they change, and is not used again.
    unload();
    // Raising the number makes a background read still running be dropped when it answers.
    ++m_loadNumber;
    m_loading = false;
    m_movieFiles.clear();
    setPath(QString());
    return cropMediaFiles(folder, names, offset.value_or(0.0), newFiles);
}
