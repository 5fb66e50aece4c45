#include "app/editor/script/ScriptJumpServer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pellomir {

namespace {

// A request comes in one go from a program started for it; one that dawdles is not ours.
constexpr int kRequestTimeoutMs = 2000;
constexpr size_t kMaxConnections = 8;

}  // namespace

struct ScriptJumpServer::Connection {
    int fd = -1;
    std::string bytes;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> timeout;
};

ScriptJumpServer::ScriptJumpServer(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

ScriptJumpServer::~ScriptJumpServer()
{
    while (!connections_.empty()) Drop(connections_.back().get());
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(socketPath_.c_str());
    }
}

bool ScriptJumpServer::Listen(const std::string& socketPath)
{
    sockaddr_un address{};
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path) || listener_ >= 0) return false;
    // A socket that answers belongs to a window that runs; one left by a window that crashed does not
    // answer, and only such a one of our own is replaced.
    struct stat info {};
    if (::lstat(socketPath.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) return false;
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0) return false;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        const bool alive = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::close(probe);
        if (alive) return false;
        ::unlink(socketPath.c_str());
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Made with no access for anybody else from the first moment on.
    const mode_t mask = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::umask(mask);
    if (!bound || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    listener_ = fd;
    socketPath_ = socketPath;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Accept(); });
    return true;
}

void ScriptJumpServer::Accept()
{
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()
        || connections_.size() >= kMaxConnections) {
        ::close(fd);
        return;
    }
    auto connection = std::make_unique<Connection>();
    Connection* raw = connection.get();
    raw->fd = fd;
    raw->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(raw->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { Read(raw); });
    raw->timeout = std::make_unique<QTimer>();
    raw->timeout->setSingleShot(true);
    connect(raw->timeout.get(), &QTimer::timeout, this, [this, raw] { Drop(raw); });
    raw->timeout->start(kRequestTimeoutMs);
    connections_.push_back(std::move(connection));
}

void ScriptJumpServer::Read(Connection* connection)
{
    char chunk[2048];
    for (;;) {
        const ssize_t n = ::recv(connection->fd, chunk, sizeof(chunk), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;  // nothing more for now
        if (n > 0) {
            connection->bytes.append(chunk, static_cast<size_t>(n));
            if (connection->bytes.size() > kMaxScriptJumpBytes) return Drop(connection);
            continue;
        }
        break;  // the asker has said all it says
    }
    const std::optional<ScriptJumpRequest> request = DecodeScriptJump(connection->bytes);
    if (!request) return Drop(connection);
    // Answered once: the connection stays readable (at its end) and its timer runs on, and an event
    // loop the handler might run would otherwise hand it over again, or drop it under the handler.
    connection->notifier->setEnabled(false);
    connection->timeout->stop();
    const std::string answer = EncodeScriptJumpAnswer(handler_(*request));
    // The asker waits with an empty socket buffer, so a short answer goes in one send.
    ::send(connection->fd, answer.data(), std::min(answer.size(), kMaxScriptJumpBytes), MSG_NOSIGNAL);
    Drop(connection);
}

void ScriptJumpServer::Drop(Connection* connection)
{
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [&](const std::unique_ptr<Connection>& c) { return c.get() == connection; });
    if (found == connections_.end()) return;
    // Out of the list first, then closed: a notifier may not outlive its descriptor's number.
    std::unique_ptr<Connection> gone = std::move(*found);
    connections_.erase(found);
    gone->notifier->setEnabled(false);
    gone->timeout->stop();
    ::close(gone->fd);
    // Its notifier and timer may be the senders of the call that got here.
    gone->notifier.release()->deleteLater();
    gone->timeout.release()->deleteLater();
}

}  // namespace pellomir
