// The running window's end of `pellomir --script FILE[:LINE]` (see ScriptJump.h): listens on the
// user's socket for this display and hands each well-formed request to the window. Only the user
// who runs the window is heard: the socket is the user's alone (mode 0600 in the user's runtime
// folder) and a peer of another user id is dropped. A connection that sends too much, too little
// or too slowly is dropped with nothing changed.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/scene/ScriptJump.h"

class QSocketNotifier;
class QTimer;

namespace pellomir {

class ScriptJumpServer : public QObject {
    Q_OBJECT
public:
    // Shows the request's line, keeps it for later, or refuses it; the answer says which (and why).
    using Handler = std::function<ScriptJumpAnswer(const ScriptJumpRequest& request)>;

    ScriptJumpServer(Handler handler, QObject* parent = nullptr);
    ~ScriptJumpServer() override;

    // Starts listening at `socketPath`; false when another window already listens there, or the
    // socket cannot be made (then `pellomir --script` starts windows of its own, as without one).
    bool Listen(const std::string& socketPath);
    const std::string& SocketPath() const { return socketPath_; }

private:
    struct Connection;
    void Accept();
    void Read(Connection* connection);
    void Drop(Connection* connection);

    Handler handler_;
    std::string socketPath_;
    int listener_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace pellomir
