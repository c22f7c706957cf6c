#pragma once
// DVDBurnNotification: tells one delegate (the export window) when the DVD writers come
// or go and when the disc in the chosen writer changes, so that it can show the burner
// list and the disc status. The drives send no notices of their own: a worker thread of
// the notifier looks at the chosen writer's disc every poll interval (2 s) and scans for
// writers on demand (requestDeviceScan; a scan takes seconds). The GUI thread never scans
// or waits: it reads what the burner last found (DVDBurn's queries).
//
// The delegate is told on the GUI thread (fm::dispatch::mainQueue), only when something
// changed: devicesDidChanged after a scan that found another list, deviceStatusDidChanged
// when the disc (present, blank, holding data, writable space) or the chosen writer is
// not what the last look found. A look is skipped while the burner writes.
//
// Threads: make, setDelegate, requestDeviceScan and destroy on the GUI thread. The
// delegate is not owned: clear it (setDelegate(nullptr)) before it goes. Destruction
// does not wait for a scan that runs: the worker finishes it alone and then ends.

#include <QString>

#include <chrono>
#include <memory>

class DVDBurn;

class DVDBurnNotificationDelegate {
public:
    virtual ~DVDBurnNotificationDelegate() = default;
    virtual void deviceStatusDidChanged() { }
    virtual void devicesDidChanged() { }
};

class DVDBurnNotification {
public:
    static constexpr std::chrono::milliseconds kPollInterval {2000};

    // Starts watching the burner; the first look and a first scan run at once.
    explicit DVDBurnNotification(
        std::shared_ptr<DVDBurn> burner, std::chrono::milliseconds pollInterval = kPollInterval);
    ~DVDBurnNotification();
    DVDBurnNotification(const DVDBurnNotification&) = delete;
    DVDBurnNotification& operator=(const DVDBurnNotification&) = delete;

    void setDelegate(DVDBurnNotificationDelegate* delegate);
    DVDBurnNotificationDelegate* delegate() const;
    // Asks the worker to scan for writers before its next look; returns at once.
    void requestDeviceScan();
    // Asks for a look at the disc now (after the person chose another writer).
    void requestStatusCheck();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};
