#pragma once
// Where the ad overlay's shapes are rasterised: never on the thread that draws.
//
//   AdArtWorker worker;                        // one background thread
//   worker.Post([] { ...plain computation... });
//
// An AdArtExecutor is any such "run this elsewhere"; the painter takes one (tests pass a queue they
// run by hand, so that nothing waits on a thread).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

using AdArtJob = std::function<void()>;
using AdArtExecutor = std::function<void(AdArtJob)>;

// One background thread that runs its jobs in order. Going away drops the jobs not started yet
// and waits for the one that runs.
class AdArtWorker {
public:
    AdArtWorker();
    ~AdArtWorker();
    AdArtWorker(const AdArtWorker&) = delete;
    AdArtWorker& operator=(const AdArtWorker&) = delete;

    // Any thread.
    void Post(AdArtJob job);
    // An executor that posts here (valid while the worker lives).
    AdArtExecutor Executor() { return [this](AdArtJob job) { Post(std::move(job)); }; }

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<AdArtJob> jobs_;
    bool stop_ = false;
    std::thread thread_;
};
