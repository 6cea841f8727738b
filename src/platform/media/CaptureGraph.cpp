#include "platform/media/CaptureGraph.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ThreadHandOver.h"
#include "platform/media/BackgroundTaskPool.h"
#include "platform/media/BusWatch.h"
#include "platform/media/FragmentedMovie.h"
#include "platform/media/GStreamer.h"
#include "platform/media/GstCaptureDevices.h"
#include "platform/media/VideoSurface.h"

#include <QThreadPool>

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <atomic>
#include <cmath>
#include <utility>

namespace lq {
namespace {

const QString kErrorDomain = QStringLiteral("media");
constexpr int kFinishTimeLimitMs = 5000;
constexpr guint64 kLevelInterval = 100 * GST_MSECOND;
// Half a second at 30 frames per second, and at most 2 s down to 7.5: the writer holds a whole
// group of pictures before it writes, and a file switch waits for the next keyframe.
constexpr int kKeyframeDistance = 15;
// Fragments a killed process leaves readable: a kill loses at most the last half second.
constexpr guint kFragmentMs = 500;
// How far the encoders may fall behind the inputs before an input has to wait.
constexpr guint64 kRecordingBacklog = 5 * GST_SECOND;

// Makes elements into a bin; the first missing element is remembered and later calls do
// nothing.
class Builder
{
public:
    explicit Builder(GstElement *bin) : m_bin(GST_BIN(bin)) {}

    GstElement *make(const char *factory) { return adopt(create(factory)); }

    // Not added to the bin.
    GstElement *create(const char *factory)
    {
        if (!m_error.isNull() || !GStreamer::hasElement(QString::fromLatin1(factory), &m_error))
            return nullptr;
        return gst_element_factory_make(factory, nullptr);
    }

    GstElement *adopt(GstElement *element)
    {
        if (element)
            gst_bin_add(m_bin, element);
        return element;
    }

    GstElement *capsFilter(const QString &caps)
    {
        GstElement *filter = make("capsfilter");
        if (filter) {
            GstCaps *parsed = gst_caps_from_string(caps.toUtf8().constData());
            g_object_set(filter, "caps", parsed, nullptr);
            gst_caps_unref(parsed);
        }
        return filter;
    }

    GstElement *discard()
    {
        GstElement *sink = make("fakesink");
        if (sink)
            g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        return sink;
    }

    // Links the elements in order; null entries (optional steps) are skipped. Elements not fed
    // yet can only be checked by what their pads may ever take.
    bool chain(std::initializer_list<GstElement *> elements,
               GstPadLinkCheck check = GST_PAD_LINK_CHECK_DEFAULT)
    {
        GstElement *previous = nullptr;
        for (GstElement *element : elements) {
            if (!element)
                continue;
            if (previous && !gst_element_link_pads_full(previous, nullptr, element, nullptr, check))
                return fail(QStringLiteral("The capture elements could not be connected."));
            previous = element;
        }
        return m_error.isNull();
    }

    bool linkPads(GstPad *from, GstPad *to)
    {
        if (from && to && gst_pad_link(from, to) == GST_PAD_LINK_OK)
            return true;
        return fail(QStringLiteral("The capture elements could not be connected."));
    }

    bool fail(const QString &message)
    {
        if (m_error.isNull())
            m_error = Error(kErrorDomain, 10, message);
        return false;
    }
    void fail(const Error &error)
    {
        if (m_error.isNull())
            m_error = error;
    }

    bool ok() const { return m_error.isNull(); }
    const Error &error() const { return m_error; }

private:
    GstBin *m_bin;
    Error m_error;
};

// Marks the element whose streaming threads, and those of its children, are to run behind the
// interface: everything after the inputs' tees.
void putInBackground(GstElement *element)
{
    g_object_set_qdata(G_OBJECT(element), g_quark_from_static_string("lq-background"),
                       GINT_TO_POINTER(1));
}

bool isInBackground(GstObject *object)
{
    const GQuark mark = g_quark_from_static_string("lq-background");
    for (; object; object = GST_OBJECT_PARENT(object)) {
        if (g_object_get_qdata(G_OBJECT(object), mark))
            return true;
    }
    return false;
}

// Hands a streaming task of the background to threads of lower priority before it starts.
// The posting thread, while the element's state changes.
void onStreamTaskCreated(GstMessage *message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STREAM_STATUS)
        return;
    GstStreamStatusType type;
    GstElement *owner = nullptr;
    gst_message_parse_stream_status(message, &type, &owner);
    const GValue *task = gst_message_get_stream_status_object(message);
    if (type == GST_STREAM_STATUS_TYPE_CREATE && task && G_VALUE_HOLDS(task, GST_TYPE_TASK) &&
        isInBackground(GST_OBJECT(owner)))
        gst_task_set_pool(GST_TASK(g_value_get_object(task)), BackgroundTaskPool::shared());
}

GstElement *queue(Builder &builder, bool leaky)
{
    GstElement *element = builder.make("queue");
    if (!element)
        return nullptr;
    putInBackground(element);
    if (leaky) {
        g_object_set(element, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time",
                     guint64(0), nullptr);
        gst_util_set_object_arg(G_OBJECT(element), "leaky", "downstream");
    } else {
        g_object_set(element, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                     kRecordingBacklog, nullptr);
    }
    return element;
}

GstPad *staticPad(GstElement *element, const char *name)
{
    return element ? gst_element_get_static_pad(element, name) : nullptr;
}

// Where the writer goes when asked for a file it must not have: a file that holds recorded data is
// never opened for writing again.
const char *const kNowhere = "/dev/null";

// The movie header written before the fragments ends each track's edits with the first fragment;
// without them, a file cut off while recording plays all its fragments.
GstPadProbeReturn openFragmentedHeader(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    char head[8];
    const gsize size = gst_buffer_get_size(buffer);
    if (size < sizeof head || gst_buffer_extract(buffer, 0, head, sizeof head) != sizeof head ||
        qstrncmp(head + 4, "moov", 4) != 0)
        return GST_PAD_PROBE_OK;
    QByteArray moov(qsizetype(size), Qt::Uninitialized);
    gst_buffer_extract(buffer, 0, moov.data(), size);
    if (!FragmentedMovie::dropEditsOfFragmentedHeader(moov))
        return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    gst_buffer_fill(buffer, 0, moov.constData(), size);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

// Marks an input as started once its first data passed pad.
void watchFirstData(GstPad *pad, const std::shared_ptr<std::atomic<bool>> &started)
{
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer data) {
            (*static_cast<std::shared_ptr<std::atomic<bool>> *>(data))->store(true);
            return GST_PAD_PROBE_REMOVE;
        },
        new std::shared_ptr<std::atomic<bool>>(started),
        [](gpointer data) { delete static_cast<std::shared_ptr<std::atomic<bool>> *>(data); });
}

// Where a recording begins on the pipeline's running time; unset, nothing passes yet.
struct Cut
{
    static constexpr int64_t kUnset = -1;
    std::atomic<int64_t> at{kUnset};
};

// Sound that begins this much after the cut or less is taken as it is: a device that runs
// gives its first data that late, and a short silence would only break the sound off.
constexpr int64_t kLeadInTolerance = 50 * GST_MSECOND;
// The longest silence put before a sound that began late.
constexpr int64_t kLongestLeadIn = 10 * GST_SECOND;

// The raw sound of buffer, which begins at the running time start on pad, with silence before it
// back to the running time from; null when the sound is not raw interleaved samples or the
// silence would be too long.
GstBuffer *withLeadIn(GstPad *pad, GstBuffer *buffer, int64_t start, int64_t from)
{
    GstCaps *caps = gst_pad_get_current_caps(pad);
    GstAudioInfo info;
    const bool raw = caps && gst_audio_info_from_caps(&info, caps) &&
                     GST_AUDIO_INFO_LAYOUT(&info) == GST_AUDIO_LAYOUT_INTERLEAVED &&
                     GST_AUDIO_INFO_BPF(&info) > 0;
    if (caps)
        gst_caps_unref(caps);
    if (!raw || start - from > kLongestLeadIn)
        return nullptr;
    const guint64 frames = gst_util_uint64_scale_round(
        guint64(start - from), guint64(GST_AUDIO_INFO_RATE(&info)), GST_SECOND);
    const gsize leadIn = gsize(frames) * gsize(GST_AUDIO_INFO_BPF(&info));
    const gsize size = gst_buffer_get_size(buffer);
    GstBuffer *padded = gst_buffer_new_allocate(nullptr, leadIn + size, nullptr);
    GstMapInfo map;
    if (!gst_buffer_map(padded, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(padded);
        return nullptr;
    }
    gst_audio_format_info_fill_silence(info.finfo, map.data, leadIn);
    gst_buffer_extract(buffer, 0, map.data + leadIn, size);
    gst_buffer_unmap(padded, &map);
    const GstClockTime added =
        gst_util_uint64_scale(frames, GST_SECOND, GST_AUDIO_INFO_RATE(&info));
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    GST_BUFFER_PTS(padded) = pts > added ? pts - added : 0;
    GST_BUFFER_DURATION(padded) = GST_CLOCK_TIME_IS_VALID(GST_BUFFER_DURATION(buffer))
                                      ? GST_BUFFER_DURATION(buffer) + added
                                      : GST_CLOCK_TIME_NONE;
    GST_BUFFER_FLAG_SET(padded, GST_BUFFER_FLAG_DISCONT);
    return padded;
}

// Lets through what a branch's pad carries from the cut on: data captured before it is dropped.
// Data passing after the cut was made ends after it, so nothing captured since is lost however
// late the branch was linked. Sound that began only after the cut (a device still starting up)
// gets silence before it, so that the recording's time still counts from the cut.
void cutAt(GstPad *pad, const std::shared_ptr<Cut> &cut)
{
    auto *held = new std::shared_ptr<Cut>(cut);
    // The probe runs on the streaming thread, which the pad's lock hands held to.
    handOver(held);
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *probed, GstPadProbeInfo *info, gpointer data) {
            takeOver(data);
            const int64_t at = (*static_cast<std::shared_ptr<Cut> *>(data))->at.load();
            handOver(data);
            GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            const std::optional<int64_t> end = RecordedDuration::endOf(probed, buffer);
            if (at == Cut::kUnset || (end && *end <= at))
                return GST_PAD_PROBE_DROP;
            const GstClockTime duration = GST_BUFFER_DURATION(buffer);
            const int64_t start =
                end && GST_CLOCK_TIME_IS_VALID(duration) ? *end - int64_t(duration) : at;
            if (start - at > kLeadInTolerance) {
                if (GstBuffer *padded = withLeadIn(probed, buffer, start, at)) {
                    gst_buffer_unref(buffer);
                    GST_PAD_PROBE_INFO_DATA(info) = padded;
                }
            }
            return GST_PAD_PROBE_REMOVE;
        },
        held,
        [](gpointer data) {
            takeOver(data);
            delete static_cast<std::shared_ptr<Cut> *>(data);
        });
}

// Seconds from a running time of the pipeline to its present; 0 when the clock cannot tell.
double secondsSince(GstElement *pipeline, GstClockTime runningTime)
{
    const GstClockTime now = gst_element_get_current_running_time(pipeline);
    return GST_CLOCK_TIME_IS_VALID(now) && now > runningTime
               ? double(now - runningTime) / double(GST_SECOND)
               : 0.0;
}

Error errorOf(GError *failure)
{
    return Error(QString::fromUtf8(g_quark_to_string(failure->domain)), failure->code,
                 QString::fromUtf8(failure->message));
}

// What a recording is built of; the encoders' libraries take long to load.
const char *const kRecordingElements[] = {
    "tee",          "queue",     "level",           "fakesink",     "capsfilter",
    "audioconvert", "avenc_aac", "avenc_alac",      "videoconvert", "videoscale",
    "x264enc",      "h264parse", "aspectratiocrop", "qtmux",        "filesink",
    "splitmuxsink", "videorate",
};

} // namespace

// The inputs as built, with their level and preview branches.
struct CaptureGraph::Branches
{
    QList<GstElement *> inputs; // owned by the pipeline
    GstElement *tees[2] = {nullptr, nullptr};
    QList<GstElement *> levels;
    // Whether each kind of input has given its first data.
    std::shared_ptr<std::atomic<bool>> started[2] = {std::make_shared<std::atomic<bool>>(false),
                                                     std::make_shared<std::atomic<bool>>(false)};
};

// A recording's part of the graph, from the inputs' tees to the writer. Pads are referenced.
struct CaptureGraph::Take
{
    GstElement *bin = nullptr; // in the pipeline, holding every element of the recording
    GstElement *writer = nullptr;
    struct Branch
    {
        GstPad *teePad;
        GstPad *head;
    };
    QList<Branch> branches;

    ~Take()
    {
        for (const Branch &branch : std::as_const(branches)) {
            gst_object_unref(branch.teePad);
            gst_object_unref(branch.head);
        }
    }
};

CaptureGraph::CaptureGraph(QObject *parent) : QObject(parent)
{
    m_finishGuard.setSingleShot(true);
    m_finishGuard.setInterval(kFinishTimeLimitMs);
    connect(&m_finishGuard, &QTimer::timeout, this, [this] {
        std::unique_lock lock(m_locationMutex);
        const QString path = m_lastLocation.isEmpty() ? m_requestedPath : m_lastLocation;
        lock.unlock();
        const Error error = m_fileOpened ? Error(kErrorDomain, 11,
                                                 QStringLiteral("The recording file could not be "
                                                                "finished in time."))
                                         : m_finishError;
        stop();
        finishRecording(path, error);
    });
}

CaptureGraph::~CaptureGraph()
{
    stop();
}

void CaptureGraph::addInput(Kind kind, const QString &uniqueId, bool muxed)
{
    m_inputs[int(kind)] = Input{uniqueId, muxed};
}

void CaptureGraph::removeInput(Kind kind)
{
    m_inputs[int(kind)].reset();
}

void CaptureGraph::setPreviewSurface(VideoSurface *surface)
{
    m_surface = surface;
}

void CaptureGraph::preloadElements()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QThreadPool::globalInstance()->start([] {
            if (!GStreamer::initialize())
                return;
            for (const char *name : kRecordingElements) {
                GstElementFactory *factory = gst_element_factory_find(name);
                if (!factory)
                    continue;
                if (GstPluginFeature *loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)))
                    gst_object_unref(loaded);
                gst_object_unref(factory);
            }
        });
    });
}

bool CaptureGraph::hasInput(Kind kind) const
{
    return m_inputs[int(kind)].has_value();
}

std::optional<double> CaptureGraph::meanLevel(const QList<double> &levels)
{
    if (levels.isEmpty())
        return std::nullopt;
    double sum = 0.0;
    for (const double level : levels)
        sum += level >= kSilenceLevel ? level : kSilenceLevel; // also catches NaN
    return sum / double(levels.size());
}

void CaptureGraph::setMeasuresLevels(bool measures)
{
    m_measuresLevels = measures;
    if (!measures)
        m_levels.clear();
    if (!m_branches)
        return;
    for (GstElement *level : std::as_const(m_branches->levels))
        g_object_set(level, "post-messages", gboolean(measures), nullptr);
}

bool CaptureGraph::runsAsDescribed() const
{
    return m_pipeline && !m_recording && !m_inputFailed && m_builtSurface == m_surface &&
           m_builtInputs[0] == m_inputs[0] && m_builtInputs[1] == m_inputs[1];
}

bool CaptureGraph::start(Error *error)
{
    if (runsAsDescribed())
        return true;
    stop();
    if (build(error) &&
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
        return true;
    if (m_pipeline)
        setError(error, Error(kErrorDomain, 12, QStringLiteral("The capture could not start.")));
    stop();
    return false;
}

bool CaptureGraph::startRecording(const QString &firstPath, Error *error)
{
    if (m_recording)
        stop();
    {
        std::lock_guard lock(m_locationMutex);
        m_nextLocation = firstPath;
        m_lastLocation.clear();
    }
    m_requestedPath = firstPath;
    m_finishError = Error();
    m_fileOpened = false;
    m_duration.reset();
    if (start(error) && attachRecording(error)) {
        m_recording = true;
        return true;
    }
    stop();
    return false;
}

void CaptureGraph::stop()
{
    m_finishGuard.stop();
    m_recording = false;
    m_stopping = false;
    m_recordsFromStart = false;
    m_levels.clear();
    m_builtInputs[0].reset();
    m_builtInputs[1].reset();
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    m_watch.reset();
    m_take.reset();
    m_branches.reset();
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
}

void CaptureGraph::switchFile(const QString &nextPath)
{
    if (!m_recording || m_stopping)
        return;
    {
        std::lock_guard lock(m_locationMutex);
        m_nextLocation = nextPath;
    }
    m_requestedPath = nextPath;
    m_duration.awaitNextFile();
    g_signal_emit_by_name(m_take->writer, "split-now");
}

void CaptureGraph::failCurrentFile(const Error &error)
{
    if (!m_recording || m_stopping)
        return;
    std::unique_lock lock(m_locationMutex);
    const QString path = m_lastLocation.isEmpty() ? m_requestedPath : m_lastLocation;
    lock.unlock();
    Q_EMIT fileFinished(path, error);
}

void CaptureGraph::stopRecording()
{
    if (!m_recording || m_stopping)
        return;
    m_stopping = true;
    m_finishGuard.start();
    for (const Take::Branch &branch : std::as_const(m_take->branches)) {
        // Nothing more enters the branch; what it holds is written out before the end.
        gst_pad_add_probe(
            branch.teePad,
            GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            [](GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_DROP; }, nullptr,
            nullptr);
        gst_pad_send_event(branch.head, gst_event_new_eos());
    }
}

QString CaptureGraph::takeNextLocation()
{
    std::lock_guard lock(m_locationMutex);
    // Each file is handed out once: asked again without a switch (as after a failed write), the
    // writer would truncate the file it just wrote.
    if (m_nextLocation.isEmpty())
        return QString::fromLatin1(kNowhere);
    m_lastLocation = std::exchange(m_nextLocation, QString());
    return m_lastLocation;
}

bool CaptureGraph::build(Error *error)
{
    if (!GStreamer::initialize(error))
        return false;
    m_pipeline = gst_pipeline_new(nullptr);
    // The process's monotonic clock, not a sound device's, which stands still while a sound
    // server holds a new stream back and then runs to catch up: the inputs' data are stamped
    // with when they were captured, and the moment a recording begins reads the same.
    GstClock *clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), clock);
    gst_object_unref(clock);
    m_branches = std::make_unique<Branches>();
    Builder builder(m_pipeline);

    // The source elements; a muxed device serving both kinds is made once.
    const std::optional<Input> &audio = m_inputs[int(Kind::Audio)];
    const std::optional<Input> &video = m_inputs[int(Kind::Video)];
    auto makeSource = [&](const Input &input) -> GstElement * {
        if (!builder.ok())
            return nullptr;
        Error sourceError;
        GstElement *source = GstCaptureDevices::makeSource(input.uniqueId, &sourceError);
        if (!source) {
            builder.fail(sourceError);
            return nullptr;
        }
        m_branches->inputs.append(source);
        return builder.adopt(source);
    };
    GstElement *audioSource = audio ? makeSource(*audio) : nullptr;
    const bool shared =
        audio && video && audio->muxed && video->muxed && audio->uniqueId == video->uniqueId;
    GstElement *videoSource = video ? (shared ? audioSource : makeSource(*video)) : nullptr;
    // A muxed device serving one kind: the other output is discarded.
    const auto discardOutput = [&](GstElement *source, const char *output) {
        GstPad *unused = staticPad(source, output);
        GstPad *sink = staticPad(builder.discard(), "sink");
        builder.linkPads(unused, sink);
        g_clear_object(&unused);
        g_clear_object(&sink);
    };
    if (audioSource && audio->muxed && !shared)
        discardOutput(audioSource, "video");
    if (videoSource && video->muxed && !shared)
        discardOutput(videoSource, "audio");

    auto branchFrom = [&](GstElement *source, const Input &input, Kind kind) {
        GstElement *tee = builder.make("tee");
        if (!tee)
            return static_cast<GstElement *>(nullptr);
        g_object_set(tee, "allow-not-linked", TRUE, nullptr);
        GstPad *output =
            staticPad(source, input.muxed ? (kind == Kind::Audio ? "audio" : "video") : "src");
        GstPad *teeInput = staticPad(tee, "sink");
        if (builder.linkPads(output, teeInput))
            watchFirstData(teeInput, m_branches->started[int(kind)]);
        g_clear_object(&output);
        g_clear_object(&teeInput);
        m_branches->tees[int(kind)] = tee;
        return tee;
    };

    if (audioSource && builder.ok()) {
        GstElement *tee = branchFrom(audioSource, *audio, Kind::Audio);
        GstElement *level = audio->muxed ? nullptr : builder.make("level");
        if (level) {
            g_object_set(level, "interval", kLevelInterval, "post-messages",
                         gboolean(m_measuresLevels), nullptr);
            m_branches->levels.append(level);
            builder.chain({tee, queue(builder, true), level, builder.discard()});
        } else {
            builder.chain({tee, builder.discard()});
        }
    }

    if (videoSource && builder.ok()) {
        GstElement *tee = branchFrom(videoSource, *video, Kind::Video);
        GstElement *previewHead = queue(builder, true);
        GstElement *preview = nullptr;
        if (m_surface) {
            Error sinkError;
            preview = builder.adopt(VideoSurface::makeSink(m_surface, &sinkError));
            if (!preview)
                builder.fail(sinkError);
        } else {
            preview = builder.discard();
        }
        builder.chain({tee, previewHead, preview});
    }

    if (!audioSource && !videoSource && builder.ok())
        builder.fail(QStringLiteral("There is no capture device to record from."));
    if (!builder.ok()) {
        setError(error, builder.error());
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        m_branches.reset();
        return false;
    }
    m_watch = std::make_unique<BusWatch>(
        m_pipeline, [this](GstMessage *message) { onMessage(message); }, &onStreamTaskCreated);
    m_builtInputs[0] = m_inputs[0];
    m_builtInputs[1] = m_inputs[1];
    m_builtSurface = m_surface;
    m_inputFailed = false;
    return true;
}

bool CaptureGraph::attachRecording(Error *error)
{
    // A bin of its own settles the writer's start by itself: the running pipeline never waits
    // for it, which would hold the inputs back until the writer had data, that is for ever.
    GstElement *take = gst_bin_new(nullptr);
    g_object_set(take, "async-handling", TRUE, nullptr);
    gst_bin_add(GST_BIN(m_pipeline), take);
    m_take = std::make_unique<Take>();
    m_take->bin = take;
    Builder builder(take);
    GstElement *muxer = builder.create("qtmux");
    GstElement *sink = muxer ? builder.create("filesink") : nullptr;
    GstElement *writer = sink ? builder.make("splitmuxsink") : nullptr;
    if (writer) {
        g_object_set(muxer, "fragment-duration", kFragmentMs, nullptr);
        gst_util_set_object_arg(G_OBJECT(muxer), "fragment-mode", "first-moov-then-finalise");
        // Written through at once, so that a killed process leaves every finished fragment.
        gst_util_set_object_arg(G_OBJECT(sink), "buffer-mode", "unbuffered");
        GstPad *input = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_BUFFER, &openFragmentedHeader, nullptr,
                          nullptr);
        gst_object_unref(input);
        g_object_set(writer, "muxer", muxer, "sink", sink, "async-finalize", FALSE, "max-size-time",
                     guint64(0), "max-size-bytes", guint64(0), nullptr);
        g_signal_connect(
            writer, "format-location",
            G_CALLBACK(+[](GstElement *, guint, gpointer graph) -> gchar * {
                return g_strdup(
                    static_cast<CaptureGraph *>(graph)->takeNextLocation().toUtf8().constData());
            }),
            this);
        putInBackground(writer);
    } else {
        if (muxer)
            gst_object_unref(muxer);
        if (sink)
            gst_object_unref(sink);
    }

    // Each branch is fed by its input's tee once every element of it runs.
    QList<std::pair<GstElement *, GstElement *>> heads; // tee, head
    constexpr GstPadLinkCheck kUnfed = GST_PAD_LINK_CHECK_TEMPLATE_CAPS;
    auto linkToWriter = [&](GstElement *last, const char *padTemplate) {
        GstPad *output = staticPad(last, "src");
        GstPad *input = gst_element_request_pad_simple(writer, padTemplate);
        builder.linkPads(output, input);
        g_clear_object(&output);
        g_clear_object(&input);
    };
    GstElement *audioTee = m_branches->tees[int(Kind::Audio)];
    if (audioTee && writer) {
        const AudioEncoding &encoding = m_audioEncoding;
        GstElement *head = queue(builder, false);
        GstElement *convert = builder.make("audioconvert");
        GstElement *channels =
            encoding.channels > 0
                ? builder.capsFilter(
                      QStringLiteral("audio/x-raw, channels=(int)%1").arg(encoding.channels))
                : nullptr;
        GstElement *encoder = builder.make(encoding.encoder.toLatin1().constData());
        if (encoder && encoding.bitRate > 0)
            g_object_set(encoder, "bitrate", encoding.bitRate, nullptr);
        if (builder.chain({head, convert, channels, encoder}, kUnfed)) {
            linkToWriter(encoder, "audio_%u");
            heads.append(std::pair(audioTee, head));
        }
    }
    GstElement *videoTee = m_branches->tees[int(Kind::Video)];
    if (videoTee && writer && builder.ok()) {
        const VideoEncoding &encoding = m_videoEncoding;
        const bool scaled = encoding.size.isValid();
        GstElement *head = queue(builder, false);
        GstElement *crop = scaled ? builder.make("aspectratiocrop") : nullptr;
        GstElement *scale = scaled ? builder.make("videoscale") : nullptr;
        if (crop) {
            g_object_set(crop, "aspect-ratio", encoding.size.width(), encoding.size.height(),
                         nullptr);
        }
        GstElement *rate = encoding.maxFrameRate > 0 ? builder.make("videorate") : nullptr;
        if (rate)
            g_object_set(rate, "max-rate", encoding.maxFrameRate, nullptr);
        GstElement *convert = builder.make("videoconvert");
        QString caps = QStringLiteral("video/x-raw, format=(string)I420");
        if (scaled) {
            caps += QStringLiteral(", width=(int)%1, height=(int)%2, "
                                   "pixel-aspect-ratio=(fraction)1/1")
                        .arg(encoding.size.width())
                        .arg(encoding.size.height());
        }
        GstElement *format = builder.capsFilter(caps);
        GstElement *encoder = builder.make("x264enc");
        if (encoder) {
            gst_util_set_object_arg(G_OBJECT(encoder), "tune", "zerolatency");
            gst_util_set_object_arg(G_OBJECT(encoder), "speed-preset", "fast");
            g_object_set(encoder, "key-int-max", kKeyframeDistance, nullptr);
            if (encoding.kilobitRate > 0)
                g_object_set(encoder, "bitrate", guint(encoding.kilobitRate), nullptr);
        }
        GstElement *parse = builder.make("h264parse");
        // The input may run already in a format of the preview's choice.
        if (builder.chain({head, convert, rate, crop, scale, format, encoder, parse}, kUnfed)) {
            linkToWriter(parse, "video");
            heads.append(std::pair(videoTee, head));
        }
    }

    m_take->writer = writer;
    if (builder.ok())
        gst_element_sync_state_with_parent(take);
    const auto cut = std::make_shared<Cut>();
    for (const auto &[tee, head] : std::as_const(heads)) {
        GstPad *teePad = builder.ok() ? gst_element_request_pad_simple(tee, "src_%u") : nullptr;
        if (!teePad)
            break;
        GstPad *input = staticPad(head, "sink");
        // The recorded time runs with what enters the recording, however far the encoders
        // are behind.
        m_duration.watch(input);
        GstPad *entry = gst_ghost_pad_new(nullptr, input);
        gst_object_unref(input);
        gst_pad_set_active(entry, TRUE);
        gst_element_add_pad(take, entry);
        cutAt(teePad, cut);
        m_take->branches.append(Take::Branch{teePad, GST_PAD(gst_object_ref(entry))});
        builder.linkPads(teePad, entry);
    }
    if (!builder.ok()) {
        setError(error, builder.error());
        detachRecording();
        return false;
    }
    const GstClockTime now = gst_element_get_current_running_time(m_pipeline);
    // Sound begins at the cut in any case; pictures only from an input that runs already.
    m_recordsFromStart =
        !m_branches->tees[int(Kind::Video)] || m_branches->started[int(Kind::Video)]->load();
    m_cutAt = GST_CLOCK_TIME_IS_VALID(now) ? int64_t(now) : 0;
    m_cutTimer.start();
    cut->at.store(m_cutAt);
    return true;
}

void CaptureGraph::detachRecording()
{
    if (!m_take)
        return;
    for (const Take::Branch &branch : std::as_const(m_take->branches)) {
        gst_pad_unlink(branch.teePad, branch.head);
        if (GstElement *tee = gst_pad_get_parent_element(branch.teePad)) {
            gst_element_release_request_pad(tee, branch.teePad);
            gst_object_unref(tee);
        }
    }
    gst_element_set_state(m_take->bin, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(m_pipeline), m_take->bin);
    m_take.reset();
}

void CaptureGraph::onMessage(GstMessage *message)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        onError(message);
        return;
    }
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT)
        return;
    const GstStructure *structure = gst_message_get_structure(message);
    if (gst_structure_has_name(structure, "level")) {
        QList<double> levels;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        const auto *rms = static_cast<const GValueArray *>(
            g_value_get_boxed(gst_structure_get_value(structure, "rms")));
        for (guint i = 0; rms && i < rms->n_values; ++i) {
            const double level =
                g_value_get_double(g_value_array_get_nth(const_cast<GValueArray *>(rms), i));
            levels.append(level >= kSilenceLevel ? level : kSilenceLevel);
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
        m_levels = levels;
        return;
    }
    const gchar *location = gst_structure_get_string(structure, "location");
    const QString path = location ? QString::fromUtf8(location) : QString();
    if (gst_structure_has_name(structure, "splitmuxsink-fragment-opened")) {
        m_fileOpened = true;
        GstClockTime runningTime = GST_CLOCK_TIME_NONE;
        double secondsAgo = 0.0;
        if (gst_structure_get_clock_time(structure, "running-time", &runningTime) &&
            GST_CLOCK_TIME_IS_VALID(runningTime)) {
            m_duration.startFile(int64_t(runningTime));
            // The message comes late when the writer or the main thread was held up. Inputs
            // that ran before the recording tell when they captured its first data against the
            // moment it began, which the process's own clock measures best.
            secondsAgo =
                m_recordsFromStart && m_cutTimer.isValid()
                    ? double(m_cutTimer.nsecsElapsed() - (int64_t(runningTime) - m_cutAt)) /
                          double(GST_SECOND)
                    : secondsSince(m_pipeline, runningTime);
        }
        Q_EMIT fileStarted(path, secondsAgo);
    } else if (gst_structure_has_name(structure, "splitmuxsink-fragment-closed")) {
        onFragmentClosed(path);
    }
}

void CaptureGraph::onFragmentClosed(const QString &path)
{
    std::unique_lock lock(m_locationMutex);
    const bool last = m_stopping && path == m_lastLocation;
    lock.unlock();
    if (!last) {
        Q_EMIT fileFinished(path, Error());
        return;
    }
    const QString neverOpened = m_requestedPath != path ? m_requestedPath : QString();
    finishRecording(path, m_finishError);
    // A switch asked for just before the stop that the writer never got to.
    if (!neverOpened.isEmpty())
        Q_EMIT fileFinished(neverOpened, Error());
}

void CaptureGraph::finishRecording(const QString &path, const Error &error)
{
    m_finishGuard.stop();
    m_recording = false;
    m_stopping = false;
    detachRecording();
    Q_EMIT fileFinished(path, error);
}

bool CaptureGraph::isFromInput(GstMessage *message) const
{
    for (GstElement *input : std::as_const(m_branches->inputs)) {
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(input) ||
            gst_object_has_as_ancestor(GST_MESSAGE_SRC(message), GST_OBJECT(input)))
            return true;
    }
    return false;
}

void CaptureGraph::onError(GstMessage *message)
{
    GError *failure = nullptr;
    gchar *details = nullptr;
    gst_message_parse_error(message, &failure, &details);
    const Error error = errorOf(failure);
    log(QStringLiteral("Capture error: %1 (%2)\n")
            .arg(error.localizedDescription(), QString::fromUtf8(details)));
    g_clear_error(&failure);
    g_free(details);

    if (isFromInput(message))
        m_inputFailed = true; // started again at the next start
    if (m_recording && isFromInput(message)) {
        // The writer is still sound: ending its input finalises what was recorded.
        if (m_finishError.isNull())
            m_finishError = error;
        stopRecording();
    } else if (m_recording) {
        // The writer itself failed (a full disk, for example): the file cannot be finalised.
        std::unique_lock lock(m_locationMutex);
        const QString path = m_lastLocation.isEmpty() ? m_requestedPath : m_lastLocation;
        lock.unlock();
        stop();
        Q_EMIT fileFinished(path, error);
    }
}

} // namespace lq
