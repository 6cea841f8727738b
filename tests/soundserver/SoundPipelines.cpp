/*
 * Builds GStreamer pipelines for the tests. Each capture pipeline ends in an appsink named
 * "analysis", which turns any sound into mono 32-bit floats at kAnalysisRate. SoundCapture gathers
 * those samples under a mutex as they arrive on streaming threads: decode reads a whole file and
 * waits for its end, and record follows a live source until stop. TonePlayer plays a live test
 * tone, either into the program's output or into pulsesink with a set buffer time. Both classes
 * own their pipeline, and their destructors set it to null before releasing it.
 */
#include "soundserver/SoundPipelines.h"

#include "platform/foundation/Error.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/GStreamer.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>

namespace lq::test {
namespace {

// Upper bound on decode's wait for end of stream or an error; a file not finished by then counts
// as a failure.
constexpr GstClockTime kDecodeLimit = 30 * GST_SECOND;
// How long play waits for the tone pipeline to reach playing; a change still pending after this
// counts as not started.
constexpr GstClockTime kStartLimit = 10 * GST_SECOND;

// sync=false lets the appsink take buffers as soon as they come instead of on the clock, so a file
// decodes faster than real time; the caps fix the format the callback reads as floats.
QByteArray toAnalysis()
{
    return QStringLiteral("audioconvert ! audioresample ! "
                          "audio/x-raw,format=F32LE,rate=%1,channels=1 ! "
                          "appsink name=analysis sync=false")
        .arg(kAnalysisRate)
        .toUtf8();
}

// Frees the error it is given, so the caller must not use or free it again; error must be
// non-null.
QString messageOf(GError *error)
{
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message;
}

// The first error the pipeline posted, waiting up to timeout for it or for the end of stream;
// empty at the end of stream, a sentence when neither came.
QString errorOrEnd(GstElement *pipeline, GstClockTime timeout)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_timed_pop_filtered(
        bus, timeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    // Null means the timeout ran out with neither message posted.
    if (!message)
        return QStringLiteral("The pipeline came to no end.");
    QString text;
    // End of stream leaves text empty, which decode reads as success.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        text = messageOf(error);
    }
    gst_message_unref(message);
    return text;
}

// Does not wait: it only pops an error already queued on the bus, and gives empty when there is
// none.
QString errorPosted(GstElement *pipeline)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message)
        return {};
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    gst_message_unref(message);
    return messageOf(error);
}

// why is written only on failure, so callers that check isEmpty afterwards see it unchanged on
// success.
bool initialize(QString *why)
{
    Error error;
    if (GStreamer::initialize(&error))
        return true;
    *why = error.localizedDescription();
    return false;
}

} // namespace

SoundCapture::SoundCapture(GstElement *pipeline) : m_pipeline(pipeline)
{
    GstElement *sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "analysis");
    GstAppSinkCallbacks callbacks{};
    // Runs on a streaming thread; the lambda captures nothing, so it converts to the C callback,
    // and data is m_samples. Returning EOS when no sample can be pulled ends the stream.
    callbacks.new_sample = [](GstAppSink *appSink, gpointer data) {
        GstSample *sample = gst_app_sink_pull_sample(appSink);
        if (!sample)
            return GST_FLOW_EOS;
        GstMapInfo map;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            auto *samples = static_cast<Samples *>(data);
            const auto *first = reinterpret_cast<const float *>(map.data);
            std::lock_guard lock(samples->mutex);
            // map.size is in bytes; for example 3200 bytes append 800 samples, 50 ms at 16000 Hz.
            samples->values.insert(samples->values.end(), first, first + map.size / sizeof(float));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    // No destroy notify is given: m_samples lives inside the capture, whose destructor stops the
    // pipeline.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &m_samples, nullptr);
    gst_object_unref(sink);
}

SoundCapture::~SoundCapture()
{
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
}

std::vector<float> SoundCapture::decode(const QString &path, QString *why)
{
    if (!initialize(why))
        return {};
    GError *error = nullptr;
    GstElement *pipeline =
        gst_parse_launch(("filesrc name=file ! decodebin ! " + toAnalysis()).constData(), &error);
    if (error) {
        *why = messageOf(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return {};
    }
    GstElement *file = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    g_object_set(file, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(file);
    // The local capture owns the pipeline from here, and its destructor tears it down when decode
    // returns.
    SoundCapture capture(pipeline);
    if (!capture.play(why))
        return {};
    *why = errorOrEnd(pipeline, kDecodeLimit);
    // An empty why means end of stream came, so every sample is handed back; otherwise the result
    // is empty and why holds the error or the timeout sentence.
    return why->isEmpty() ? capture.take() : std::vector<float>();
}

std::unique_ptr<SoundCapture> SoundCapture::record(GstElement *source, QString *why)
{
    GstElement *pipeline = gst_pipeline_new(nullptr);
    // The pipeline takes over the source, so releasing the pipeline on a later failure releases
    // the source too.
    gst_bin_add(GST_BIN(pipeline), source);
    GError *error = nullptr;
    // TRUE ghosts the bin's unlinked pads, so the whole bin links to the source as one element.
    GstElement *analysis = gst_parse_bin_from_description(toAnalysis().constData(), TRUE, &error);
    if (!analysis) {
        *why = messageOf(error);
        gst_object_unref(pipeline);
        return nullptr;
    }
    gst_bin_add(GST_BIN(pipeline), analysis);
    if (!gst_element_link(source, analysis)) {
        *why = QStringLiteral("The source gives no sound that can be analysed.");
        gst_object_unref(pipeline);
        return nullptr;
    }
    std::unique_ptr<SoundCapture> capture(new SoundCapture(pipeline));
    // When play fails, the capture's destructor tears the pipeline down.
    return capture->play(why) ? std::move(capture) : nullptr;
}

bool SoundCapture::play(QString *why)
{
    // An asynchronous change counts as started; only an outright failure looks for an error on the
    // bus.
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
        return true;
    *why = errorPosted(m_pipeline);
    if (why->isEmpty())
        *why = QStringLiteral("The pipeline could not start.");
    return false;
}

std::vector<float> SoundCapture::stop(QString *why)
{
    *why = errorPosted(m_pipeline);
    // The bus is read before the state goes to null. take then empties the store, so a second stop
    // returns nothing new.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    return take();
}

std::size_t SoundCapture::taken()
{
    std::lock_guard lock(m_samples.mutex);
    return m_samples.values.size();
}

std::vector<float> SoundCapture::takenSince(std::size_t first)
{
    std::lock_guard lock(m_samples.mutex);
    const std::vector<float> &values = m_samples.values;
    // first is clamped to the count, so an index past the end gives an empty vector rather than
    // reading out of range.
    return {values.begin() + std::ptrdiff_t(std::min(first, values.size())), values.end()};
}

std::vector<float> SoundCapture::take()
{
    std::lock_guard lock(m_samples.mutex);
    // The store is left empty, so taken counts again from zero afterwards.
    return std::exchange(m_samples.values, {});
}

std::unique_ptr<TonePlayer> TonePlayer::play(double frequency, QString *why,
                                             std::chrono::milliseconds latency)
{
    if (!initialize(why))
        return nullptr;
    GError *error = nullptr;
    GstElement *tone = gst_parse_bin_from_description(
        QStringLiteral("audiotestsrc is-live=true freq=%1 ! audioconvert ! audioresample")
            .arg(frequency)
            .toUtf8()
            .constData(),
        TRUE, &error);
    if (!tone) {
        *why = messageOf(error);
        return nullptr;
    }
    GstElement *pipeline = gst_pipeline_new(nullptr);
    gst_bin_add(GST_BIN(pipeline), tone);
    Error sinkError;
    // A positive latency picks pulsesink directly, because buffer-time is set on it; zero uses the
    // program's own output.
    GstElement *sink = latency.count() > 0 ? gst_element_factory_make("pulsesink", nullptr)
                                           : AudioOutput::makeSink(&sinkError);
    if (sink && latency.count() > 0)
        g_object_set(sink, "buffer-time", gint64(latency.count()) * 1000, nullptr);
    if (!sink) {
        *why = latency.count() > 0 ? QStringLiteral("The element pulsesink is not installed.")
                                   : sinkError.localizedDescription();
        gst_object_unref(pipeline);
        return nullptr;
    }
    gst_bin_add(GST_BIN(pipeline), sink);
    // The player owns the pipeline from here, so every later null return tears it down through the
    // destructor.
    std::unique_ptr<TonePlayer> player(new TonePlayer(pipeline));
    if (!gst_element_link(tone, sink)) {
        *why = QStringLiteral("The tone cannot go into the sound output.");
        return nullptr;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const GstStateChangeReturn state =
        gst_element_get_state(pipeline, nullptr, nullptr, kStartLimit);
    // ASYNC after kStartLimit means the pipeline is still not playing.
    if (state == GST_STATE_CHANGE_FAILURE || state == GST_STATE_CHANGE_ASYNC) {
        *why = errorPosted(pipeline);
        if (why->isEmpty())
            *why = QStringLiteral("The tone did not start playing.");
        return nullptr;
    }
    return player;
}

TonePlayer::~TonePlayer()
{
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
}

} // namespace lq::test
