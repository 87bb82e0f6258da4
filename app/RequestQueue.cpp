#include "app/RequestQueue.h"

bool RequestQueue::Post(Job job)
{
    std::lock_guard<std::mutex> guard(lock);
    if (stopping)
        return false;
    jobs.push_back(std::move(job));
    if (!thread.joinable())
        thread = std::thread([this]() { Run(); });
    posted.notify_one();
    return true;
}

void RequestQueue::Stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        jobs.clear();
    }
    posted.notify_one();
    if (thread.joinable())
        thread.join();
    // A later Post starts a new thread (the application object stops the queues at exit and
    // again when it is destroyed).
    std::lock_guard<std::mutex> guard(lock);
    stopping = false;
}

// The queue's own thread.
void RequestQueue::Run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> guard(lock);
            posted.wait(guard, [this]() { return stopping || !jobs.empty(); });
            if (stopping)
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
    }
}
