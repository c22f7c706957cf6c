#pragma once
// ExportBurner: what the export window and the export coordinator need of a DVD writer:
// the writers found, the chosen one, and the disc in it as last looked at. Answers come
// from what was last found and never touch the drive, so the GUI thread may ask at any
// time; looking again is asked for and reported back (on the GUI thread) through the
// listener. The DVD library's burner stands behind it in the application; tests use a
// fake (tests/export_ui/export_fakes.h). Without a burning library, NoExportBurner knows
// no writer.
//
// Threads: GUI thread only.

#include <QString>
#include <QStringList>

#include <cstdint>

class ExportBurnerListener {
public:
    virtual ~ExportBurnerListener() = default;
    virtual void devicesDidChanged() { }
    virtual void deviceStatusDidChanged() { }
};

class ExportBurner {
public:
    struct Disc {
        bool present = false;
        bool blank = false; // blank, or overwritable (which may hold data)
        bool holdsData = false; // overwritable and not empty: burning erases it
        int64_t writableSpace = 0; // bytes
    };

    virtual ~ExportBurner() = default;
    // The writers' display names, in order.
    virtual QStringList deviceNames() const = 0;
    // Chooses writer i; false (and nothing changes) when there is none at i.
    virtual bool selectDevice(int index) = 0;
    // The chosen writer, -1 for none.
    virtual int selectedDevice() const = 0;
    virtual Disc disc() const = 0;
    // The person agreed that the disc's data is erased by the next burn.
    virtual void setEraseConfirmed(bool confirmed) = 0;
    virtual void requestDeviceScan() { }
    virtual void requestStatusCheck() { }
    // Not owned; cleared with nullptr before the listener goes.
    virtual void setListener(ExportBurnerListener* listener) = 0;
};

// A computer with no DVD writer (or no burning library).
class NoExportBurner : public ExportBurner {
public:
    QStringList deviceNames() const override { return {}; }
    bool selectDevice(int) override { return false; }
    int selectedDevice() const override { return -1; }
    Disc disc() const override { return {}; }
    void setEraseConfirmed(bool) override { }
    void setListener(ExportBurnerListener*) override { }
};
