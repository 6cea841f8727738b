/*
 * Builds the test capture devices as bins of live test sources, each chain ending in a ghost pad.
 * Knobs is one process-wide store under one mutex: tests write tone levels and plugged state into
 * it, and sources read it. Every buffer leaving a chain passes an UnplugWatch probe. The probe
 * counts the buffer in Knobs, or, for an unplugged device, posts one error and drops the buffer.
 * Tone levels are read only when a microphone is built.
 */
#include "platform/media/TestCaptureSources.h"

#include "platform/media/GStreamer.h"
#include "platform/media/GstCaptureDevices.h"

#include <QHash>
#include <QSet>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace lq {
namespace {

// Each use locks mutex, from test threads and streaming threads alike. delivered is keyed by
// device id, so a muxed device's audio and video chains add to one count.
struct Knobs
{
    std::mutex mutex;
    double leftDecibels = -20.0;
    double rightDecibels = -20.0;
    QSet<QString> unplugged;
    QHash<QString, quint64> delivered;
};

Knobs &knobs()
{
    // A function-local static is built on first use, and that first use is thread-safe.
    static Knobs shared;
    return shared;
}

// Counts a buffer the device gives; false, counting nothing, while it is unplugged.
bool deliverBuffer(const QString &uniqueId)
{
    std::lock_guard lock(knobs().mutex);
    if (knobs().unplugged.contains(uniqueId))
        return false;
    ++knobs().delivered[uniqueId];
    return true;
}

// The peak gain of a sine whose RMS level is the given number of decibels below full scale.
double sineGainForRms(double decibels)
{
    // A sine's RMS is its peak over √2. At -20 dB the RMS is 0.1, so the peak is 0.1414. At -3 dB
    // the result would be about 1.001, so it is clamped to 1.
    return std::min(1.0, std::sqrt(2.0) * std::pow(10.0, decibels / 20.0));
}

GstElement *makeElement(const char *factory, Error *error)
{
    // hasElement fills error when the factory is missing, and the element is made only when it
    // succeeds.
    if (!GStreamer::hasElement(QString::fromLatin1(factory), error))
        return nullptr;
    return gst_element_factory_make(factory, nullptr);
}

GstElement *capsFilter(const QString &caps)
{
    GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
    GstCaps *parsed = gst_caps_from_string(caps.toUtf8().constData());
    g_object_set(filter, "caps", parsed, nullptr);
    gst_caps_unref(parsed);
    return filter;
}

// Unplugging: the device's output posts one error and then drops everything, as a real device
// that went away delivers nothing more.
struct UnplugWatch
{
    QString uniqueId;
    // exchange lets exactly one dropped buffer post the error, even if buffers are dropped on
    // several threads.
    std::atomic<bool> reported{false};

    static GstPadProbeReturn onBuffer(GstPad *pad, GstPadProbeInfo *, gpointer data)
    {
        auto *watch = static_cast<UnplugWatch *>(data);
        if (deliverBuffer(watch->uniqueId))
            return GST_PAD_PROBE_OK;
        if (!watch->reported.exchange(true)) {
            GstElement *element = GST_ELEMENT(GST_PAD_PARENT(pad));
            GST_ELEMENT_ERROR(element, RESOURCE, READ, ("The capture device was disconnected."),
                              ("test device %s unplugged", qPrintable(watch->uniqueId)));
        }
        return GST_PAD_PROBE_DROP;
    }
};

// Adds a chain to the bin, links it and exposes its end as a ghost pad.
bool addChain(GstElement *bin, std::initializer_list<GstElement *> chain, const char *padName,
              const QString &uniqueId)
{
    // Each element joins the bin before linking, so after a failed link the bin owns them all and
    // unreffing the bin frees them.
    GstElement *previous = nullptr;
    for (GstElement *element : chain) {
        gst_bin_add(GST_BIN(bin), element);
        if (previous && !gst_element_link(previous, element))
            return false;
        previous = element;
    }
    GstPad *output = gst_element_get_static_pad(previous, "src");
    // The watch is deleted by the destroy notify once the probe is removed with the pad.
    auto *watch = new UnplugWatch{uniqueId};
    gst_pad_add_probe(output, GST_PAD_PROBE_TYPE_BUFFER, &UnplugWatch::onBuffer, watch,
                      [](gpointer data) { delete static_cast<UnplugWatch *>(data); });
    gst_element_add_pad(bin, gst_ghost_pad_new(padName, output));
    // The ghost pad keeps its own reference to its target, so this one is released.
    gst_object_unref(output);
    return true;
}

bool addMicrophone(GstElement *bin, const char *padName, const QString &uniqueId, Error *error)
{
    GstElement *source = makeElement("audiotestsrc", error);
    GstElement *convert = source ? makeElement("audioconvert", error) : nullptr;
    if (!convert) {
        // Neither element has joined a bin yet, so a made source must be unreffed here.
        if (source)
            gst_object_unref(source);
        return false;
    }
    // Volume stays 1 because each channel's level comes from the mix matrix instead.
    g_object_set(source, "is-live", TRUE, "volume", 1.0, nullptr);
    double left = 0.0;
    double right = 0.0;
    {
        std::lock_guard lock(knobs().mutex);
        left = sineGainForRms(knobs().leftDecibels);
        right = sineGainForRms(knobs().rightDecibels);
    }
    // One column per input channel and one row per output channel: the mono tone goes to left and
    // right with their own gains. At the default -20 dB both gains are 0.141421356.
    const QString matrix = QStringLiteral("<<(float)%1>, <(float)%2>>")
                               .arg(QString::number(left, 'g', 9), QString::number(right, 'g', 9));
    gst_util_set_object_arg(G_OBJECT(convert), "mix-matrix", matrix.toUtf8().constData());
    // A mono 48 kHz float tone feeds the converter, which is forced to stereo with front-left and
    // front-right channels (mask 0x3).
    return addChain(bin,
                    {source,
                     capsFilter(QStringLiteral("audio/x-raw, format=(string)F32LE, "
                                               "rate=(int)48000, channels=(int)1")),
                     convert,
                     capsFilter(QStringLiteral("audio/x-raw, channels=(int)2, "
                                               "channel-mask=(bitmask)0x3"))},
                    padName, uniqueId);
}

bool addCamera(GstElement *bin, const char *padName, const QString &uniqueId, QSize size,
               Error *error)
{
    GstElement *source = makeElement("videotestsrc", error);
    if (!source)
        return false;
    // Live, so frames come at the clock's pace, 30 per second by the caps below.
    g_object_set(source, "is-live", TRUE, nullptr);
    return addChain(bin,
                    {source, capsFilter(QStringLiteral("video/x-raw, width=(int)%1, "
                                                       "height=(int)%2, framerate=(fraction)30/1")
                                            .arg(size.width())
                                            .arg(size.height()))},
                    padName, uniqueId);
}

} // namespace

bool TestCaptureSources::isTestDevice(const QString &uniqueId)
{
    return uniqueId == GstCaptureDevices::kTestMicrophoneId ||
           uniqueId == GstCaptureDevices::kTestCameraHDId ||
           uniqueId == GstCaptureDevices::kTestCameraId ||
           uniqueId == GstCaptureDevices::kTestMuxedDeviceId;
}

GstElement *TestCaptureSources::make(const QString &uniqueId, Error *error)
{
    if (!isTestDevice(uniqueId)) {
        setError(error, Error(QStringLiteral("media"), 3,
                              QStringLiteral("There is no test device \"%1\".").arg(uniqueId)));
        return nullptr;
    }
    GstElement *bin = gst_bin_new(nullptr);
    bool made = false;
    // The muxed device puts both chains in one bin. && skips the camera when the microphone
    // failed.
    if (uniqueId == GstCaptureDevices::kTestMicrophoneId)
        made = addMicrophone(bin, "src", uniqueId, error);
    else if (uniqueId == GstCaptureDevices::kTestCameraHDId)
        made = addCamera(bin, "src", uniqueId, QSize(1280, 720), error);
    else if (uniqueId == GstCaptureDevices::kTestCameraId)
        made = addCamera(bin, "src", uniqueId, QSize(640, 480), error);
    else
        made = addMicrophone(bin, "audio", uniqueId, error) &&
               addCamera(bin, "video", uniqueId, QSize(640, 480), error);
    if (made)
        return bin;
    // Releasing the bin also frees every element already added to it.
    gst_object_unref(bin);
    return nullptr;
}

void TestCaptureSources::setToneLevels(double leftDecibels, double rightDecibels)
{
    std::lock_guard lock(knobs().mutex);
    knobs().leftDecibels = leftDecibels;
    knobs().rightDecibels = rightDecibels;
}

void TestCaptureSources::setConnected(const QString &uniqueId, bool connected)
{
    std::lock_guard lock(knobs().mutex);
    // Running probes check this set on each buffer, so reconnecting resumes delivery and counting
    // without rebuilding the source.
    if (connected)
        knobs().unplugged.remove(uniqueId);
    else
        knobs().unplugged.insert(uniqueId);
}

quint64 TestCaptureSources::deliveredBuffers(const QString &uniqueId)
{
    std::lock_guard lock(knobs().mutex);
    // A device that has delivered nothing, or is unknown, reads as 0.
    return knobs().delivered.value(uniqueId);
}

} // namespace lq
