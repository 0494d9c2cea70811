#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The worker threads every HTTP front of one simulator shares, for requests that stream. A
// thread is started when a task finds none free, up to maxThreads; a request keeps its thread
// while it lasts (a canned reply held back too), so the cap is what bounds those served at once,
// whatever the number of addresses.
// Each thread waits on a condition of its own and is handed its task: thousands of threads
// waiting on one would make every wake-up walk them all.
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
    struct Worker {
        std::condition_variable wake;
        std::function<void()> task;
    };
    void work(Worker *worker);

    const int maxThreads;
    std::mutex mutex;
    std::deque<std::function<void()>> queued; // while every thread is busy
    std::vector<Worker *> idle;               // the last one in is the first woken
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::thread> threads;
    bool stopping = false;
};
