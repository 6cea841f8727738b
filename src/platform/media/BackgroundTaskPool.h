#pragma once

using GstTaskPool = struct _GstTaskPool;

namespace lq {

// Streaming threads of their own that run at a lower priority than the interface: work that may
// fall behind for a while (encoders, a writer, meters, previews) never keeps a key press waiting
// on a busy machine. Each task gets a new thread, which ends with the task, so no thread of
// GStreamer's shared pools is ever left at the lower priority.
class BackgroundTaskPool
{
public:
    // How much nicer than the interface the threads are.
    static constexpr int kNiceness = 5;

    // The one pool, shared by every pipeline; any thread.
    static GstTaskPool *shared();
};

} // namespace lq
