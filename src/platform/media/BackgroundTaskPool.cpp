/*
 * Runs each task GStreamer pushes on a new std::thread, whose priority is lowered by
 * BackgroundTaskPool::kNiceness before the task runs. join waits for that thread and deletes it.
 * prepare and cleanup do nothing. shared() makes one instance on first use.
 */
#include "platform/media/BackgroundTaskPool.h"

#include <gst/gst.h>
#include <sys/resource.h>
#include <unistd.h>

#include <system_error>
#include <thread>

namespace {

struct LqBackgroundTaskPool
{
    GstTaskPool parent;
};

struct LqBackgroundTaskPoolClass
{
    GstTaskPoolClass parent;
};

G_DEFINE_TYPE(LqBackgroundTaskPool, lq_background_task_pool, GST_TYPE_TASK_POOL)

// A thread for each task: nothing to make or clean up beforehand.
void prepare(GstTaskPool *, GError **)
{}

void cleanup(GstTaskPool *)
{}

gpointer push(GstTaskPool *, GstTaskPoolFunction function, gpointer data, GError **error)
{
    try {
        // The thread pointer is the id GStreamer later passes to join.
        return new std::thread([function, data] {
            // A thread's niceness is its own on Linux; threads it starts (an encoder's) inherit it.
            setpriority(PRIO_PROCESS, gettid(), lq::BackgroundTaskPool::kNiceness);
            function(data);
        });
    } catch (const std::system_error &failure) {
        // Failure to start a thread is reported through the GError, and no task id is returned.
        g_set_error(error, GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "%s", failure.what());
        return nullptr;
    }
}

void join(GstTaskPool *, gpointer id)
{
    auto *thread = static_cast<std::thread *>(id);
    thread->join();
    delete thread;
}

void lq_background_task_pool_class_init(LqBackgroundTaskPoolClass *type)
{
    GstTaskPoolClass *pool = GST_TASK_POOL_CLASS(type);
    pool->prepare = prepare;
    pool->cleanup = cleanup;
    pool->push = push;
    pool->join = join;
}

void lq_background_task_pool_init(LqBackgroundTaskPool *)
{}

} // namespace

namespace lq {

GstTaskPool *BackgroundTaskPool::shared()
{
    // Made once. The reference is never released, so the pool lives as long as the process.
    static GstTaskPool *const pool =
        GST_TASK_POOL(g_object_new(lq_background_task_pool_get_type(), nullptr));
    return pool;
}

} // namespace lq
