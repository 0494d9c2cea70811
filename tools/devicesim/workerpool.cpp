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
            std::lock_guard<std::mutex> lock(mutex);
            ++pending;
        }
        pool.run([this, fn = std::move(fn)] {
            fn();
            std::lock_guard<std::mutex> lock(mutex);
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
    }
    wake.notify_all();
    for (std::thread &t : threads)
        t.join();
}

void WorkerPool::run(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(mutex);
    tasks.push_back(std::move(task));
    if (idle < int(tasks.size()) && int(threads.size()) < maxThreads) {
        try {
            threads.emplace_back([this] { work(); });
            return;
        } catch (const std::system_error &) {
            // No thread to be had: the task waits for one of those running.
        }
    }
    wake.notify_one();
}

httplib::TaskQueue *WorkerPool::queueForServer()
{
    return new ServerQueue(*this);
}

void WorkerPool::work()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        ++idle;
        wake.wait(lock, [this] { return stopping || !tasks.empty(); });
        --idle;
        if (tasks.empty())
            return; // stopping, nothing left
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}
