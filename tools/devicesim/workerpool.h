#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The worker threads every HTTP front of one simulator shares. A thread is started when a
// task finds none free, up to maxThreads; a reply held back by a delay keeps its thread, so
// the cap is what bounds the requests answered at once, whatever the number of addresses.
class WorkerPool
{
public:
    explicit WorkerPool(int maxThreads);
    ~WorkerPool(); // runs what is queued, then joins the threads
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    void run(std::function<void()> task);
    // One server's queue on this pool: its shutdown() waits for that server's tasks alone.
    // The server owns and deletes it.
    httplib::TaskQueue *queueForServer();

private:
    void work();

    const int maxThreads;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    std::vector<std::thread> threads;
    int idle = 0;
    bool stopping = false;
};
