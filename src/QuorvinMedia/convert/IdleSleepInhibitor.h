#pragma once
// IdleSleepInhibitor: keeps the machine from going to sleep while idle for as long as
// the object lives, through logind's "idle:sleep" inhibitor lock on the system bus. A
// long export or conversion runs with nobody touching the keyboard; without the lock
// the machine may suspend half-way through.
//
// Threads: make and destroy it on one thread (the conversion's own). The bus call waits
// at most a second, so a stuck bus cannot hold the work back.
// Failure: without a system bus or logind (a container, a session without logind) the
// object holds nothing and says why in reason(); the work carries on.

#include <QString>

class IdleSleepInhibitor {
public:
    explicit IdleSleepInhibitor(const QString& why);
    ~IdleSleepInhibitor();
    IdleSleepInhibitor(const IdleSleepInhibitor&) = delete;
    IdleSleepInhibitor& operator=(const IdleSleepInhibitor&) = delete;

    bool isHeld() const { return fd_ >= 0; }
    // Why no lock is held; empty while one is.
    QString reason() const { return reason_; }

private:
    int fd_ = -1;
    QString reason_;
};
