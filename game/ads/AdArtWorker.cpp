/*
 * Runs posted jobs one at a time, in order, on a thread that sleeps while the queue is empty.
 */
#include "game/ads/AdArtWorker.h"

AdArtWorker::AdArtWorker() : thread_([this] { Run(); }) {}

AdArtWorker::~AdArtWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void AdArtWorker::Post(AdArtJob job) {
    {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void AdArtWorker::Run() {
    for (;;) {
        AdArtJob job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Called without the lock, so other threads, or the job itself, can Post meanwhile.
        job();
    }
}
