#pragma once

#include <memory>
#include <optional>

using GstBuffer = struct _GstBuffer;
using GstPad = struct _GstPad;

namespace lq {

// The media time of the current file as the data entering the recording spans it: the latest
// running time the data has reached minus the running time at which the file began, so that
// the time stands still while a device delivers nothing and runs on while the encoders are
// behind. Pads are watched from any thread; reads are lock-free.
class RecordedDuration
{
public:
    RecordedDuration();

    // Counts the buffers that pass through pad from now on.
    void watch(GstPad *pad);
    // A switch to the next file was asked for: no time until that file begins, as the data
    // still arriving belongs to the file being closed.
    void awaitNextFile();
    // A new file began at a running time in nanoseconds.
    void startFile(int64_t runningTime);
    // No file and no data.
    void reset();
    // Seconds; nothing before a file began and its data arrived, or while a switch is pending.
    std::optional<double> seconds() const;
    // Seconds of the file the last switch closed, from its start to where the next file began:
    // all it holds, though the encoders may have been behind when the switch was asked for.
    std::optional<double> closedFileSeconds() const;

    // The running time in nanoseconds some data reached, as the pad probe reports it.
    void reach(int64_t runningTime);

    // The running time in nanoseconds at the end of a buffer passing pad; nothing without a
    // time or a segment.
    static std::optional<int64_t> endOf(GstPad *pad, GstBuffer *buffer);

private:
    struct Span;
    std::shared_ptr<Span> m_span;
};

} // namespace lq
