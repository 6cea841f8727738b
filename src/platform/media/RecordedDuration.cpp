/*
 * Tracks the current file's span of running time in a Span of atomics shared between the control
 * side and the streaming threads. A buffer probe on each watched pad only raises the latest end
 * reached, while startFile, awaitNextFile and reset move the start, the closed span and the
 * pending-switch flag. seconds() subtracts start from end, and closedFileSeconds() reads the span
 * fixed at the last startFile. Each probe holds its own shared_ptr to the Span, so the Span
 * outlives this object while a pad still probes.
 */
#include "platform/media/RecordedDuration.h"

#include "platform/foundation/ThreadHandOver.h"

#include <gst/gst.h>

#include <atomic>

namespace lq {

struct RecordedDuration::Span
{
    static constexpr int64_t kNone = -1;
    std::atomic<int64_t> start{kNone};
    std::atomic<int64_t> end{kNone};
    std::atomic<int64_t> closedSpan{kNone};
    std::atomic<bool> switchPending{false};

    // Keeps end at the largest time seen. A failed compare_exchange reloads seen, so the loop
    // stops once another thread has stored something at least as large. For example, with end at 5
    // s and reports of 7 s and 6 s racing, end settles at 7 s in either order.
    void reach(int64_t runningTime)
    {
        int64_t seen = end.load();
        while (runningTime > seen && !end.compare_exchange_weak(seen, runningTime)) {
        }
    }

    static GstPadProbeReturn onBuffer(GstPad *pad, GstPadProbeInfo *info, gpointer data)
    {
        takeOver(data);
        if (const std::optional<int64_t> end = endOf(pad, GST_PAD_PROBE_INFO_BUFFER(info)))
            (*static_cast<std::shared_ptr<Span> *>(data))->reach(*end);
        handOver(data);
        return GST_PAD_PROBE_OK;
    }
};

RecordedDuration::RecordedDuration() : m_span(std::make_shared<Span>())
{}

void RecordedDuration::watch(GstPad *pad)
{
    // The probe gets its own heap copy of the shared_ptr; the destroy notify below deletes it once
    // the pad drops the probe.
    auto *held = new std::shared_ptr<Span>(m_span);
    // The probe runs on the streaming thread, which the pad's lock hands held to.
    handOver(held);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &Span::onBuffer, held, [](gpointer data) {
        takeOver(data);
        delete static_cast<std::shared_ptr<Span> *>(data);
    });
}

void RecordedDuration::awaitNextFile()
{
    m_span->switchPending.store(true);
}

void RecordedDuration::startFile(int64_t runningTime)
{
    // Worked example: the previous file started at 2 s and this one at 12 s, so the closed span is
    // 10 s. It is none for the first file, or when the new start is not later.
    const int64_t previous = m_span->start.exchange(runningTime);
    m_span->closedSpan.store(
        previous != Span::kNone && runningTime > previous ? runningTime - previous : Span::kNone);
    // Cleared only after start is set, so seconds() never pairs the new flag state with the old
    // start.
    m_span->switchPending.store(false);
}

void RecordedDuration::reset()
{
    m_span->start.store(Span::kNone);
    m_span->end.store(Span::kNone);
    m_span->closedSpan.store(Span::kNone);
    m_span->switchPending.store(false);
}

std::optional<double> RecordedDuration::seconds() const
{
    if (m_span->switchPending.load())
        return std::nullopt;
    const int64_t start = m_span->start.load();
    const int64_t end = m_span->end.load();
    // An end at or before start means no data has reached the new file yet.
    if (start == Span::kNone || end <= start)
        return std::nullopt;
    return double(end - start) / double(GST_SECOND);
}

std::optional<double> RecordedDuration::closedFileSeconds() const
{
    const int64_t span = m_span->closedSpan.load();
    if (span == Span::kNone)
        return std::nullopt;
    return double(span) / double(GST_SECOND);
}

std::optional<int64_t> RecordedDuration::endOf(GstPad *pad, GstBuffer *buffer)
{
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    // The sticky segment comes back with a reference of its own, released below on every path.
    GstEvent *event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    std::optional<int64_t> reached;
    if (event && GST_CLOCK_TIME_IS_VALID(pts)) {
        const GstSegment *segment = nullptr;
        gst_event_parse_segment(event, &segment);
        const GstClockTime duration = GST_BUFFER_DURATION(buffer);
        // The buffer's end is its PTS plus its duration, or just its PTS when the duration is
        // unknown. This is mapped to running time, which comes back invalid when it falls outside
        // the segment.
        const GstClockTime end = gst_segment_to_running_time(
            segment, GST_FORMAT_TIME, pts + (GST_CLOCK_TIME_IS_VALID(duration) ? duration : 0));
        if (GST_CLOCK_TIME_IS_VALID(end))
            reached = int64_t(end);
    }
    if (event)
        gst_event_unref(event);
    return reached;
}

void RecordedDuration::reach(int64_t runningTime)
{
    m_span->reach(runningTime);
}

} // namespace lq
