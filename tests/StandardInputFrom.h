// Standard input replaced by a pipe that delivers `bytes` (from a thread, so more than a pipe
// holds), for the life of the object.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace pellomir::testing {

class StandardInputFrom {
public:
    explicit StandardInputFrom(const std::string& bytes)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        writer_ = std::thread([fd = fds[1], bytes] {
            size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            ::close(fd);
        });
        saved_ = ::dup(STDIN_FILENO);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
    }
    ~StandardInputFrom()
    {
        writer_.join();
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;

private:
    std::thread writer_;
    int saved_ = -1;
};

}  // namespace pellomir::testing
