// The storyboard's pictures on their way to disk. Composing a scene stays on the main thread (its
// text drawing goes through QPainter and Qt's shared font state); PNG encoding, the slow part,
// runs on worker threads, since the PNG encoder shares no state and each job owns its surface. At most `capacity`
// pictures wait, so memory stays flat however long the script is.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Surface16.h"

namespace pellomir {

struct PictureJob {
    Surface16 surface;
    std::string path;
    std::string background;  // the text chunks; empty: none
    std::string dialogue;
};

class PictureQueue {
public:
    // `workers` threads (at least one) save the pictures with SavePreviewPicture.
    PictureQueue(unsigned workers, size_t capacity);
    ~PictureQueue();  // Stop()
    PictureQueue(const PictureQueue&) = delete;
    PictureQueue& operator=(const PictureQueue&) = delete;

    // Waits for room, then queues the picture. Raises the first error a worker met (the folder
    // cannot be written), after which nothing more is saved.
    void Push(PictureJob job);

    // Waits until every queued picture is saved; raises the first error a worker met.
    void Finish();

    // A surface to compose the next picture on: one whose picture was saved, when there is one,
    // so a run allocates only as many surfaces as can be on their way at once.
    Surface16 TakeSurface(int32_t width, int32_t height);

    // Drops the pictures still waiting, lets the workers finish the ones they are saving and joins
    // them: after it, Saved() is final and no file is being written. For a run that is cut short.
    void Stop();

    // Pictures saved so far (any thread).
    int64_t Saved() const { return saved_.load(); }

private:
    void Work();
    void RaiseFailure();  // with the lock held

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PictureJob> jobs_;
    std::vector<Surface16> spare_;
    size_t capacity_;
    size_t busy_ = 0;  // jobs taken by a worker and not yet done
    bool stopping_ = false;
    std::string failure_;
    std::atomic<int64_t> saved_{0};
    std::vector<std::thread> threads_;
};

}  // namespace pellomir
