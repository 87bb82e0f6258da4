#pragma once
// A thread of its own that runs network jobs one after the other, so that no request blocks the
// user-interface thread. Jobs hand their results back with CallAfter.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class RequestQueue
{
public:
    using Job = std::function<void()>;

    RequestQueue() = default;
    ~RequestQueue() { Stop(); }
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // Any thread: runs job after the ones posted before it. False (job dropped) while stopping.
    bool Post(Job job);
    // True once Stop began: a running job ends its request at once.
    bool Stopping() const { return stopping; }
    // User-interface thread: drops the jobs not yet begun, lets the running one end (its request
    // sees Stopping) and waits for the thread. Posting may start again afterwards.
    void Stop();

private:
    void Run();

    std::mutex lock;
    std::condition_variable posted;
    std::deque<Job> jobs;
    std::atomic<bool> stopping{false};
    std::thread thread;
};
