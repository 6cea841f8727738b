/*
 * Plays one file, or several as one timeline through splitmuxsrc, with a playbin whose sound
 * passes a filter bin that converts it, keeps its pitch at any rate, amplifies it and limits its
 * peaks. build() waits on the calling thread until the pipeline has prerolled in PAUSED, then
 * hands the bus to a BusWatch. Position is worked out from the last seek's start and rate and the
 * pipeline's running time. While playing it is kept from going back. Rate 0 means paused; a new
 * rate seeks anew. Starting after a rest in which the sound clock ran rebuilds the whole pipeline.
 * The end of the stream rests the player at its end; errors go to the failure handler.
 */
#include "platform/media/MediaPlayer.h"

#include "platform/media/AudioOutput.h"
#include "platform/media/BusWatch.h"
#include "platform/media/FragmentedMovie.h"
#include "platform/media/GStreamer.h"
#include "platform/media/PeakLimiter.h"
#include "platform/media/VideoSurface.h"

#include <QFileInfo>
#include <QUrl>

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>

namespace lq {
namespace {

// Bounds the wait for preroll when opening and after each seek.
constexpr GstClockTime kStateChangeTimeLimit = 10 * GST_SECOND;

// playbin's flags.
constexpr int kPlayVideo = 0x1;
// flags is set to these bits alone, so every other playbin flag stays cleared.
constexpr int kPlayAudio = 0x2;

// Largest gain factor setVolume() accepts; 1.0 leaves the sound as it is.
constexpr double kMaximumVolume = 10.0;

// How far the sound clock may move while the pipeline rests before playing starts on a fresh
// sound output: the sound would start that late.
constexpr GstClockTime kSoundClockSlack = 100 * GST_MSECOND;

// Codes in the shared "media" domain, counting up from 60.
enum ErrorCode { NoFiles = 60, OpenFailed, SeekFailed, PlayFailed, PlaybackFailed };

Error playerError(int code, const QString &message)
{
    return Error(QStringLiteral("media"), code, message);
}

// GStreamer's error text, trimmed, "unknown reason" when it is empty, and always ending with a
// period, so that it can close a sentence.
QString reasonOf(GstMessage *message)
{
    GError *failure = nullptr;
    gst_message_parse_error(message, &failure, nullptr);
    QString reason = failure ? QString::fromUtf8(failure->message).trimmed() : QString();
    g_clear_error(&failure);
    if (reason.isEmpty())
        reason = QStringLiteral("unknown reason");
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    return reason;
}

// The sound on its way to the sink: kept at its pitch at any rate, amplified by the player's
// own gain stage (the element named "gain") and held below full scale. The sink's own volume
// belongs to the desktop's mixer, which remembers it per program: the player never sets it.
GstElement *makeAudioFilter(Error *error)
{
    // Each element is checked first, so a missing plugin gets hasElement's error rather than a
    // parse failure.
    for (const char *element : {"audioconvert", "scaletempo", "volume"}) {
        if (!GStreamer::hasElement(QString::fromLatin1(element), error))
            return nullptr;
    }
    GError *failure = nullptr;
    // Samples become native-endian 32-bit float before scaletempo. TRUE gives the bin ghost pads
    // for its unlinked ends, which playbin needs to link the bin in as its audio filter.
    GstElement *filter = gst_parse_bin_from_description(
        "audioconvert ! audio/x-raw,format=" GST_AUDIO_NE(F32) " ! scaletempo ! volume name=gain",
        TRUE, &failure);
    // A bin may come back together with an error; it is still floating, so it is sunk before unref
    // to destroy it.
    if (failure) {
        setError(error, playerError(OpenFailed, QStringLiteral("The player's sound could not be "
                                                               "set up: %1.")
                                                    .arg(QString::fromUtf8(failure->message))));
        g_clear_error(&failure);
        if (filter)
            gst_object_unref(gst_object_ref_sink(filter));
        return nullptr;
    }
    // The limiter goes on the gain's output, so it sees the sound after amplification. The
    // references taken here are dropped; the bin keeps its elements.
    GstElement *gain = gst_bin_get_by_name(GST_BIN(filter), "gain");
    GstPad *amplified = gst_element_get_static_pad(gain, "src");
    limitPeaks(amplified);
    gst_object_unref(amplified);
    gst_object_unref(gain);
    return filter;
}

// Negative times become 0, and times are rounded to the nearest nanosecond: 1.5 gives
// 1'500'000'000.
GstClockTime toClockTime(double seconds)
{
    return GstClockTime(std::llround(std::max(seconds, 0.0) * GST_SECOND));
}

// Of the pipeline since the last seek: the clock drives it while playing, and it stands still
// while paused.
GstClockTime runningTimeOf(GstElement *pipeline)
{
    // A zero timeout reads the current state without waiting for a pending change.
    GstState state = GST_STATE_NULL;
    gst_element_get_state(pipeline, &state, nullptr, 0);
    GstClock *clock = state == GST_STATE_PLAYING ? gst_element_get_clock(pipeline) : nullptr;
    if (!clock)
        return gst_element_get_start_time(pipeline); // where it stopped, 0 after a seek
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(pipeline);
    // Clock time since the base time: base 5 s and clock 7.25 s give 2.25 s; a clock behind the
    // base gives 0.
    return now > base ? now - base : 0;
}

} // namespace

// The files of the timeline, shared with the splitting source, which asks for them whenever it
// starts.
struct MediaPlayer::Files
{
    // Shared through heap-allocated shared_ptr copies handed to signal connections, so the list
    // lives while either the player or a connected source does.
    QStringList paths;

    // Answers format-location with a newly allocated array of the paths as UTF-8; g_new0 zeroes
    // the last slot, which ends the array.
    static gchar **listFor(GstElement *, gpointer data)
    {
        const QStringList &paths = (*static_cast<std::shared_ptr<Files> *>(data))->paths;
        auto **list = g_new0(gchar *, paths.size() + 1);
        for (qsizetype i = 0; i < paths.size(); ++i)
            list[i] = g_strdup(paths[i].toUtf8().constData());
        return list;
    }

    // Called for each source playbin sets up; only a source with a format-location signal gets the
    // list, each connection through its own shared_ptr copy.
    static void setUpSource(GstElement *, GstElement *source, gpointer data)
    {
        if (!g_signal_lookup("format-location", G_OBJECT_TYPE(source)))
            return;
        auto *files = new std::shared_ptr<Files>(*static_cast<std::shared_ptr<Files> *>(data));
        g_signal_connect_data(source, "format-location", G_CALLBACK(listFor), files,
                              &Files::release, GConnectFlags(0));
    }

    // Frees a connection's copy when its handler goes.
    static void release(gpointer data, GClosure *)
    {
        delete static_cast<std::shared_ptr<Files> *>(data);
    }
};

// m_files exists before build(), which open() calls after filling in the paths.
MediaPlayer::MediaPlayer() : m_files(std::make_shared<Files>())
{}

MediaPlayer::~MediaPlayer()
{
    tearDown();
}

// An empty list is refused before anything is built; when build() fails, the player is destroyed
// and null is returned, with build()'s error.
std::unique_ptr<MediaPlayer> MediaPlayer::open(const QStringList &files, VideoSurface *surface,
                                               Error *error)
{
    if (files.isEmpty()) {
        setError(error, playerError(NoFiles, QStringLiteral("There is no media file to play.")));
        return nullptr;
    }
    std::unique_ptr<MediaPlayer> player(new MediaPlayer);
    player->m_files->paths = files;
    if (!player->build(surface, error))
        return nullptr;
    return player;
}

// Blocks until the pipeline is paused on its first picture and sound, or until it fails or times
// out.
bool MediaPlayer::build(VideoSurface *surface, Error *error)
{
    m_surface = surface;
    const bool several = m_files->paths.size() > 1;
    QStringList elements{QStringLiteral("playbin")};
    if (several)
        elements.append(QStringLiteral("splitmuxsrc"));
    for (const QString &element : elements) {
        if (!GStreamer::hasElement(element, error))
            return false;
    }
    GstElement *audioFilter = makeAudioFilter(error);
    if (!audioFilter)
        return false;
    GstElement *audioSink = AudioOutput::makeSink(error);
    // A picture sink is made only when the sound sink exists and a surface is given; without a
    // surface, no video is played.
    GstElement *videoSink = audioSink && surface ? VideoSurface::makeSink(surface, error) : nullptr;
    if (!audioSink || (surface && !videoSink)) {
        // Only elements not yet handed to playbin are released here; a failed picture sink is
        // null.
        for (GstElement *made : {audioFilter, audioSink}) {
            if (made)
                gst_object_unref(gst_object_ref_sink(made));
        }
        return false;
    }

    QByteArray uri =
        QUrl::fromLocalFile(QFileInfo(m_files->paths.first()).absoluteFilePath()).toEncoded();
    if (several)
        uri.replace(0, int(qstrlen("file")), "splitmux");
    m_pipeline = gst_element_factory_make("playbin", nullptr);
    // The sinks and the filter become playbin's.
    g_object_set(m_pipeline, "uri", uri.constData(), "audio-sink", audioSink, "audio-filter",
                 audioFilter, "flags", kPlayAudio | (videoSink ? kPlayVideo : 0), nullptr);
    // m_gain holds its own reference, dropped in tearDown().
    m_gain = gst_bin_get_by_name(GST_BIN(audioFilter), "gain");
    // A rebuilt pipeline keeps the volume set before.
    g_object_set(m_gain, "volume", m_volume, nullptr);
    // playbin makes a window-system sink even when told to leave video out: a silent one instead.
    g_object_set(m_pipeline, "video-sink",
                 videoSink ? videoSink : gst_element_factory_make("fakesink", nullptr), nullptr);
    if (several) {
        g_signal_connect_data(m_pipeline, "source-setup", G_CALLBACK(&Files::setUpSource),
                              new std::shared_ptr<Files>(m_files), &Files::release,
                              GConnectFlags(0));
    }

    // Waits for the first picture and sound on the calling thread; the bus is read directly
    // until the watch takes it over.
    const QString name = QFileInfo(m_files->paths.first()).fileName();
    GstBus *bus = gst_element_get_bus(m_pipeline);
    const GstStateChangeReturn change = gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    GstMessage *message = nullptr;
    // ASYNC waits up to the limit for an error or for preroll to end. FAILURE looks without
    // waiting for an error that was already posted. SUCCESS and NO_PREROLL need no wait.
    if (change == GST_STATE_CHANGE_ASYNC || change == GST_STATE_CHANGE_FAILURE) {
        message = gst_bus_timed_pop_filtered(
            bus, change == GST_STATE_CHANGE_ASYNC ? kStateChangeTimeLimit : 0,
            GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE));
    }
    // For example, NO_PREROLL counts as ready without any message.
    bool ready = change != GST_STATE_CHANGE_FAILURE;
    if (change == GST_STATE_CHANGE_ASYNC)
        ready = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
    if (!ready) {
        const QString reason = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR
                                   ? reasonOf(message)
                                   : QStringLiteral("it did not get ready in time.");
        setError(error, playerError(OpenFailed, QStringLiteral("The media file “%1” could not be "
                                                               "opened for playing: %2")
                                                    .arg(name, reason)));
    }
    if (message)
        gst_message_unref(message);
    // Turning flushing on and off empties the bus, so the watch starts with none of the messages
    // from opening.
    gst_bus_set_flushing(bus, TRUE); // drops what was read while opening
    gst_bus_set_flushing(bus, FALSE);
    gst_object_unref(bus);
    if (!ready) {
        tearDown();
        return false;
    }

    // Length as the headers tell it; 0 when the pipeline gives none.
    gint64 duration = 0;
    m_duration = gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) && duration > 0
                     ? double(duration) / GST_SECOND
                     : 0.0;
    // A movie cut off while recording plays past the length its header tells; the splitting
    // source counts each file by its header.
    for (const QString &path : std::as_const(m_files->paths)) {
        const std::optional<FragmentedMovie::Lengths> lengths = FragmentedMovie::lengths(path);
        if (lengths && several)
            m_duration += std::max(lengths->fragments - lengths->header, 0.0);
        else if (lengths)
            m_duration = std::max(m_duration, lengths->fragments);
    }
    // A fresh pipeline is paused, and no seek has been made yet.
    m_rate = 0.0;
    m_segmentSeqnum = GST_SEQNUM_INVALID;
    m_segmentStart = 0.0;
    m_segmentRate = 1.0;
    m_reported.reset();
    m_watch = std::make_unique<BusWatch>(m_pipeline,
                                         [this](GstMessage *message) { handleMessage(message); });
    // The sound clock is marked once preroll ends; start() compares against this mark.
    m_soundClockAtRest = soundClockTime();
    return true;
}

// The pipeline is brought to NULL before the watch and the references go. A second call finds no
// pipeline and only clears the clock mark.
void MediaPlayer::tearDown()
{
    m_soundClockAtRest.reset();
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    m_watch.reset();
    gst_object_unref(m_gain);
    m_gain = nullptr;
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
}

// Rebuilds for the new surface, then moves back to the position and rate from before.
bool MediaPlayer::setVideoSurface(VideoSurface *surface, Error *error)
{
    const double at = position().value_or(0.0);
    const double rate = m_rate;
    tearDown();
    if (!build(surface, error))
        return false;
    return seek(at, error) && setRate(rate, error);
}

// The target is kept within 0 and the length when the length is known: 120 s in a 95.2 s file
// seeks to 95.2 s.
bool MediaPlayer::seekAt(double seconds, double rate, Error *error)
{
    if (!m_pipeline) {
        setError(error, playerError(SeekFailed, QStringLiteral("The player has no media open.")));
        return false;
    }
    double target = std::max(seconds, 0.0);
    if (m_duration > 0.0)
        target = std::min(target, m_duration);
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    // Both ends are set: a bound the last seek set in the other direction would end play there.
    const auto at = gint64(toClockTime(target));
    // Forward play runs from the target to the end; backward play runs from the target back to 0.
    GstEvent *event = rate > 0.0
                          ? gst_event_new_seek(rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, at,
                                               GST_SEEK_TYPE_SET, gint64(GST_CLOCK_TIME_NONE))
                          : gst_event_new_seek(rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, 0,
                                               GST_SEEK_TYPE_SET, at);
    const guint32 seqnum = gst_event_get_seqnum(event);
    if (!gst_element_send_event(m_pipeline, event)) {
        setError(error, playerError(SeekFailed, QStringLiteral("The player could not move to %1 "
                                                               "seconds at rate %2.")
                                                    .arg(target)
                                                    .arg(rate)));
        return false;
    }
    // Waits for the flushing seek to preroll; a timeout here is not treated as a failure.
    gst_element_get_state(m_pipeline, nullptr, nullptr, kStateChangeTimeLimit);
    // The seek's seqnum tells later end-of-stream messages from those of stretches the seek
    // discarded.
    m_segmentSeqnum = seqnum;
    m_segmentStart = target;
    m_segmentRate = rate;
    m_reported = target;
    return true;
}

// Keeps the current rate, or plays forward at 1 when paused.
bool MediaPlayer::seek(double seconds, Error *error)
{
    return seekAt(seconds, m_rate != 0.0 ? m_rate : 1.0, error);
}

// Rate 0 keeps the position, pauses only a playing pipeline and marks the sound clock. Any other
// rate seeks again only when it differs from the segment's rate: playing at 1 at 12.3 s,
// setRate(2) seeks to 12.3 s at rate 2, then starts.
bool MediaPlayer::setRate(double rate, Error *error)
{
    if (rate == 0.0) {
        m_reported = position();
        if (m_rate != 0.0 && m_pipeline) {
            gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
            m_soundClockAtRest = soundClockTime();
        }
        m_rate = 0.0;
        return true;
    }
    if (rate != m_segmentRate && !seekAt(position().value_or(0.0), rate, error))
        return false;
    return start(rate, error);
}

// A rate of 0 positions the player and leaves it paused.
bool MediaPlayer::playFrom(double seconds, double rate, Error *error)
{
    if (rate == 0.0)
        return seek(seconds, error) && setRate(0.0, error);
    return seekAt(seconds, rate, error) && start(rate, error);
}

// m_rate changes only once the pipeline has accepted PLAYING.
bool MediaPlayer::start(double rate, Error *error)
{
    if (m_rate == 0.0 && soundClockRanAtRest()) {
        // Played now, the first sound would be scheduled as far ahead as the clock ran, and the
        // clock would stand still until the output caught up: the files are opened anew, on a
        // sound output made now, where the player stands.
        const double at = position().value_or(0.0);
        tearDown();
        if (!build(m_surface, error) || !seekAt(at, rate, error))
            return false;
    }
    if (!m_pipeline) {
        setError(error, playerError(PlayFailed, QStringLiteral("The player has no media open.")));
        return false;
    }
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        setError(error, playerError(PlayFailed, QStringLiteral("The player could not start.")));
        return false;
    }
    m_rate = rate;
    return true;
}

std::optional<uint64_t> MediaPlayer::soundClockTime() const
{
    // Only a clock from the sound sink counts; any other clock gives no time, so no rebuild is
    // triggered.
    GstClock *clock = m_pipeline ? gst_element_provide_clock(m_pipeline) : nullptr;
    std::optional<uint64_t> time;
    if (clock && GST_IS_AUDIO_CLOCK(clock)) {
        const GstClockTime now = gst_clock_get_time(clock);
        if (GST_CLOCK_TIME_IS_VALID(now))
            time = now;
    }
    if (clock)
        gst_object_unref(clock);
    return time;
}

// For example, with the mark at 4.0 s and the clock at 4.25 s, 250 ms exceeds the 100 ms slack, so
// it ran.
bool MediaPlayer::soundClockRanAtRest() const
{
    if (!m_soundClockAtRest)
        return false;
    const std::optional<uint64_t> now = soundClockTime();
    return now && *now > *m_soundClockAtRest + kSoundClockSlack;
}

// The segment start plus the rate times the running time: start 30 s, rate -2 and 1.5 s of running
// give 27 s. The result is then kept within 0 and the length.
std::optional<double> MediaPlayer::position() const
{
    if (!m_pipeline)
        return m_reported;
    const GstClockTime running = runningTimeOf(m_pipeline);
    if (!GST_CLOCK_TIME_IS_VALID(running))
        return m_reported;
    double position = m_segmentStart + m_segmentRate * double(running) / GST_SECOND;
    position = std::max(position, 0.0);
    if (m_duration > 0.0)
        position = std::min(position, m_duration);
    // While paused the computed position is answered as is; while playing it never moves against
    // the direction of play from the last answer.
    if (m_rate == 0.0)
        return position;
    if (m_reported)
        position = m_rate > 0.0 ? std::max(position, *m_reported) : std::min(position, *m_reported);
    m_reported = position;
    return position;
}

// Stored even without a pipeline; build() applies it.
void MediaPlayer::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, kMaximumVolume);
    if (m_gain)
        g_object_set(m_gain, "volume", m_volume, nullptr);
}

// Handles only end-of-stream and errors, on the watch's callback.
void MediaPlayer::handleMessage(GstMessage *message)
{
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type != GST_MESSAGE_EOS && type != GST_MESSAGE_ERROR)
        return;
    // The end of a stretch played before the last seek, delivered after it: that stretch is gone.
    if (type == GST_MESSAGE_EOS && m_segmentSeqnum != GST_SEQNUM_INVALID &&
        gst_message_get_seqnum(message) != m_segmentSeqnum)
        return;
    // The direction of play is taken before pause() runs.
    const double direction = m_rate;
    pause();
    if (type == GST_MESSAGE_EOS) {
        // Rests exactly at the end reached, which the sink's last report may miss a little.
        seek(direction < 0.0 ? 0.0 : m_duration);
        // The handler is called through a copy, so it may replace m_endHandler while it runs.
        if (const auto handler = m_endHandler)
            handler();
        return;
    }
    // The failure carries GStreamer's reason in the shared "media" domain.
    const Error failure(QStringLiteral("media"), PlaybackFailed,
                        QStringLiteral("Playback failed: %1").arg(reasonOf(message)));
    if (const auto handler = m_failureHandler)
        handler(failure);
}

} // namespace lq
