#pragma once
// PactlCommand: one run of the sound server's command-line client `pactl`, always with
// an argument list (never a shell string), and its JSON answers. The server is the one
// the process's environment names (PULSE_SERVER, XDG_RUNTIME_DIR); PipeWire's server
// answers the same client.
//
// Threads: any thread; each run waits for the client (at most timeoutMs, or the default
// wait) on the caller.
// Failure: a client that is missing, times out, or exits with a status other than 0 is
// a failed run whose error says which, with what the client wrote on stderr.

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

struct PactlResult {
    bool ok = false;
    QByteArray output;
    // The command and why it failed; empty on success.
    QString error;
};

class PactlCommand {
public:
    static constexpr int kTimeoutMs = 5000;

    // The wait of a run that names none: kTimeoutMs, unless set otherwise for the whole
    // process (a test whose private sound server answers slowly on a loaded machine).
    static void setDefaultTimeoutMs(int ms);
    static int defaultTimeoutMs();

    // `timeoutMs` 0 waits the default.
    static PactlResult run(const QStringList& arguments, int timeoutMs = 0);
    // `pactl --format=json <arguments>`; a null document (and *error) when the run fails
    // or its output is not JSON.
    static QJsonDocument json(const QStringList& arguments, QString* error = nullptr);
};
