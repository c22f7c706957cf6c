#pragma once
// LMTaskHelperClient: the helper's side of the task-helper connection, for a helper
// program (Tamberlin) to build on. It connects to the application's socket (the path in
// the environment variable lm_task_helper::kServerEnvironmentKey), introduces itself
// (Hello), waits to be accepted (Welcome), and then answers each request through
// LMTaskRegistry until the application closes the connection. A request for a name the
// registry does not hold is answered with a failure and runs nothing.
//
// Threads: one thread (the helper's main thread); blocking socket calls, no event loop.
// Failure: connectToServer answers false when the socket cannot be reached or the
// application refuses the connection.

#include "QuorvinMedia/tasks/LMTaskHelperProtocol.h"

#include <QByteArray>
#include <QLocalSocket>
#include <QString>

class LMTaskHelperClient {
public:
    // An empty path takes the one in the environment.
    bool connectToServer(const QString& serverPath = {}, int timeoutMs = 10000);
    // Answers requests until the connection ends.
    void serve();

private:
    std::optional<lm_task_helper::Message> readMessage(int timeoutMs);
    lm_task_helper::Message answer(const lm_task_helper::Message& request) const;

    QLocalSocket socket_;
    QByteArray buffer_;
};
