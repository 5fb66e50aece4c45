/*
 * Runs a bounded producer–consumer queue for preview pictures. The main thread composes into
 * surfaces from TakeSurface and pushes jobs. Workers pop the jobs, save each one outside the lock,
 * then return its surface to the spare pool. One mutex and one condition variable guard all the
 * shared state, and every change notifies all waiters. The first failure empties the queue and is
 * raised by the next Push or by Finish.
 */
#include "app/cli/PictureQueue.h"

#include <new>

#include "app/scene/PreviewPicture.h"
#include "platform/Error.h"

namespace pellomir {

PictureQueue::PictureQueue(unsigned workers, size_t capacity) : capacity_(capacity == 0 ? 1 : capacity)
{
    if (workers == 0) workers = 1;
    threads_.reserve(workers);
    // The threads start in the body, after every member is initialised.
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

PictureQueue::~PictureQueue()
{
    Stop();
}

void PictureQueue::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    // Clearing the threads makes the destructor's Stop a no-op after an explicit Stop.
    threads_.clear();
}

void PictureQueue::RaiseFailure()
{
    if (!failure_.empty()) throw Error(failure_);
}

void PictureQueue::Push(PictureJob job)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return jobs_.size() < capacity_ || !failure_.empty(); });
    RaiseFailure();
    jobs_.push_back(std::move(job));
    lock.unlock();
    changed_.notify_all();
}

Surface16 PictureQueue::TakeSurface(int32_t width, int32_t height)
{
    std::lock_guard lock(mutex_);
    while (!spare_.empty()) {
        Surface16 surface = std::move(spare_.back());
        spare_.pop_back();
        // A spare surface of another size is dropped rather than kept.
        if (surface.Width() == width && surface.Height() == height) return surface;
    }
    return Surface16(width, height);
}

void PictureQueue::Finish()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return (jobs_.empty() && busy_ == 0) || !failure_.empty(); });
    RaiseFailure();
}

void PictureQueue::Work()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        // Stopping ends a worker even when jobs are left queued.
        if (stopping_) return;
        PictureJob job = std::move(jobs_.front());
        jobs_.pop_front();
        // The job is counted as busy before the lock is released, so Finish cannot see an empty
        // queue while a picture is still being saved.
        ++busy_;
        lock.unlock();
        changed_.notify_all();  // room for the next picture

        const std::string failure =
            FailureOf([&] { SavePreviewPicture(job.surface, job.path, job.background, job.dialogue); })
                .value_or(std::string());

        lock.lock();
        --busy_;
        // The surface goes back to the spare pool whether or not the save succeeded.
        spare_.push_back(std::move(job.surface));
        if (failure.empty()) ++saved_;
        else if (failure_.empty()) {
            failure_ = failure;
            jobs_.clear();  // the folder cannot be written: the rest would fail alike
        }
        lock.unlock();
        changed_.notify_all();
    }
}

}  // namespace pellomir
