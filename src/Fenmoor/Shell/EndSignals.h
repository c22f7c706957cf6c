#pragma once
// EndSignals: the signals that ask the program to end (SIGTERM from a service manager or
// `kill`, SIGINT from the terminal's Ctrl+C, SIGHUP when the terminal or the session
// goes), turned into `received` on the GUI thread, where the program ends as Quit does.
//
// The handler only writes the signal's number into a pipe (write is async-signal-safe,
// errno kept); a socket notifier on the pipe's other end reads it in the event loop. The
// signals are not blocked (a blocked mask would pass on to the helper programs started
// later), and the handler is SA_RESTART, so that the program's own reads and waits go on.
// A child process started after this finds the default actions again (exec resets them).
//
//     EndSignals listener;
//     QObject::connect(&listener, &EndSignals::received, &delegate, &AppDelegate::endOnSignal);
//
// One at a time in a process; the previous handlers come back when it goes, unless the
// program's end has begun (holdToTheEnd): from then on the signals end nothing, to the
// process's exit, and the end goes on to its own status.
// Threads: made and destroyed on the GUI thread.

#include "platform/foundation/FileDescriptor.h"

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

namespace fm {

class EndSignals : public QObject {
    Q_OBJECT
public:
    // The signals it takes, in this order.
    static constexpr std::array<int, 3> kSignals {SIGTERM, SIGINT, SIGHUP};

    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Whether the handlers are in place (false when the pipe could not be made, or
    // another EndSignals holds them).
    bool isListening() const { return listening_; }
    // "SIGTERM", "SIGINT", "SIGHUP", else the number.
    static QString name(int signal);
    // The program's end has begun: a signal from now on is let go unheard, also once this
    // listener has gone (its handler stays, doing nothing, until the process exits; a child
    // started later finds the default actions again, as exec resets a handler).
    void holdToTheEnd() { heldToTheEnd_ = true; }

signals:
    void received(int signal);

private:
    static std::array<int, 2> makePipe();
    EndSignals(std::array<int, 2> ends, QObject* parent);
    void readPipe();

    UniqueFd read_;
    UniqueFd write_;
    QSocketNotifier* notifier_ = nullptr;
    std::array<struct sigaction, kSignals.size()> previous_ {};
    bool listening_ = false;
    bool heldToTheEnd_ = false;
};

} // namespace fm
