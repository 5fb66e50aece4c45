// File permissions as a user meets them, for tests that run as root (which passes every permission
// check): the test prepares files as root, then runs the step under test in a child process that
// has become an unprivileged user. Run as anybody else, the step runs in place as that user.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace pellomir::testing {

struct UnprivilegedUser {
    uid_t uid;
    gid_t gid;
};

// Who the step runs as: "nobody" when this is root, else the user who runs the test; nullopt when
// root has no such user.
inline std::optional<UnprivilegedUser> FindUnprivilegedUser()
{
    if (::geteuid() != 0) return UnprivilegedUser{::geteuid(), ::getegid()};
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0) return std::nullopt;
    return UnprivilegedUser{nobody->pw_uid, nobody->pw_gid};
}

// Runs `step` as `user` and returns what it returned (by convention empty when all was as
// expected, else what was not); "skip: REASON" when the process could not become that user.
inline std::string RunAsUser(const UnprivilegedUser& user, const std::function<std::string()>& step)
{
    if (::geteuid() != 0) return step();
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "skip: no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "skip: no child process";
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string result;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0
            || ::setresuid(user.uid, user.uid, user.uid) != 0) {
            result = "skip: cannot become an unprivileged user here";
        } else {
            try {
                result = step();
            } catch (const std::exception& error) {
                result = std::string("unexpected exception: ") + error.what();
            }
        }
        size_t done = 0;
        while (done < result.size()) {
            const ssize_t n = ::write(pipeEnds[1], result.data() + done, result.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::_exit(0);  // no test framework teardown in the child
    }
    ::close(pipeEnds[1]);
    std::string result;
    char chunk[1024];
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof(chunk))) > 0;) result.append(chunk, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "the child process died (signal " + std::to_string(WTERMSIG(status)) + ")";
    return result;
}

}  // namespace pellomir::testing
