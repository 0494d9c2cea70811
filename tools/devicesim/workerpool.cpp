/*
 * Runs tasks on threads started on demand, and gives each server a queue that can wait for its own
 * tasks. run() hands a task to an idle worker, else to a new thread, else to the shared backlog,
 * which workers check before going idle. One mutex guards all of this and is released while a task
 * runs.
 */
#include "workerpool.h"

#include <system_error>

namespace
{

class ServerQueue : public httplib::TaskQueue
{
public:
    explicit ServerQueue(WorkerPool &p) : pool(p) {}

    void enqueue(std::function<void()> fn) override
    {
        {
            // Counted before the hand-over, so a shutdown() straight afterwards already waits for
            // it.
            std::lock_guard<std::mutex> lock(mutex);
            ++pending;
        }
        pool.run([this, fn = std::move(fn)] {
            fn();
            std::lock_guard<std::mutex> lock(mutex);
            // Notified under the lock: shutdown() cannot return, and the queue be deleted, until
            // this task has let go of the mutex.
            if (--pending == 0)
                drained.notify_all();
        });
    }

    void shutdown() override
    {
        std::unique_lock<std::mutex> lock(mutex);
        drained.wait(lock, [this] { return pending == 0; });
    }

private:
    WorkerPool &pool;
    std::mutex mutex;
    std::condition_variable drained;
    int pending = 0;
};

} // namespace

WorkerPool::WorkerPool(int max) : maxThreads(max > 0 ? max : 1) {}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        // Busy workers need no wake-up: they see stopping once the backlog is empty.
        for (Worker *w : idle)
            w->wake.notify_one();
    }
    for (std::thread &t : threads)
        t.join();
}

void WorkerPool::run(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!idle.empty()) {
        Worker *w = idle.back();
        // Leaving the idle list before the lock is released keeps a second run() from overwriting
        // this worker's task.
        idle.pop_back();
        w->task = std::move(task);
        w->wake.notify_one();
        return;
    }
    if (int(threads.size()) < maxThreads) {
        workers.push_back(std::make_unique<Worker>());
        Worker *w = workers.back().get();
        w->task = std::move(task);
        try {
            // The new thread blocks on the mutex held here, so it starts work with its task in
            // place.
            threads.emplace_back([this, w] { work(w); });
            return;
        } catch (const std::system_error &) {
            // No thread to be had: the task waits for one of those running.
            task = std::move(w->task);
            workers.pop_back();
        }
    }
    queued.push_back(std::move(task));
}

httplib::TaskQueue *WorkerPool::queueForServer()
{
    return new ServerQueue(*this);
}

void WorkerPool::work(Worker *w)
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (!w->task && !queued.empty()) {
            w->task = std::move(queued.front());
            queued.pop_front();
        }
        if (!w->task) {
            if (stopping)
                return;
            idle.push_back(w);
            // The condition guards against spurious wake-ups.
            w->wake.wait(lock, [this, w] { return w->task || stopping; });
            continue;
        }
        std::function<void()> task = std::move(w->task);
        w->task = nullptr;
        lock.unlock();
        task();
        lock.lock();
    }
}
