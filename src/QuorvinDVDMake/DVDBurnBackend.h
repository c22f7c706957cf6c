#pragma once
// DVDBurnBackend: the disc-writing service under DVDBurn, kept small so that tests can put
// a fake in its place for what a file cannot show (no drive, a used or too small disc, a
// burn that fails). The real one is libburn (DVDBurnBackend::libburn()).
//
// Drives are named by address: a device path ("/dev/sr0") or a pseudo-drive on a file
// ("stdio:/path/disc.iso"), which libburn writes like a blank random-access disc.
//
// Every call may block (a scan takes seconds, a media inquiry talks to the drive): call
// them from a worker thread, never the GUI thread. A write is started and then polled:
// startWrite returns at once and status() reports until the drive is idle again.
//
// Threads: any thread; an implementation serialises the calls itself.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class DVDBurnBackend {
public:
    struct Drive {
        QString address;
        QString vendor;
        QString product;
        bool writesDVD = false;
    };

    struct Media {
        bool present = false; // a disc (or a pseudo-drive's file) is there and readable
        bool blank = false;
        bool overwritable = false; // DVD-RAM, DVD-RW restricted overwrite, DVD+RW, BD-RE, files
        int64_t writableBytes = 0; // what a burn may write, from the start for overwritable media
        int64_t freeBytes = 0;
        int64_t capacityBytes = 0; // what a read sees; 0 on blank media
    };

    enum class State {
        Idle,
        Writing, // the track is being written; sector/sectors tell how far
        Closing, // closing track or session, writing the lead-out
        Busy, // anything else the drive does (spawning, grabbing, ...)
    };

    struct Status {
        State state = State::Idle;
        int64_t sector = 0;
        int64_t sectors = 0;
    };

    virtual ~DVDBurnBackend() = default;

    // Every drive that answers (DVD writers and others); refused (empty, *error set) while
    // a write runs.
    virtual std::vector<Drive> scanDrives(QString* error) = 0;
    // The disc in the drive; present false when there is none or the drive cannot be had.
    virtual Media media(const QString& address) = 0;
    // Starts writing the image from the disc's first byte; false (with *error) when the
    // drive, the disc or the image refuses before anything is written.
    virtual bool startWrite(const QString& address, const QString& imagePath, QString* error) = 0;
    virtual Status status(const QString& address) = 0;
    // After a write has gone idle: whether it ended well.
    virtual bool wroteWell(const QString& address) = 0;
    virtual void cancel(const QString& address) = 0;
    // Reads size bytes from the disc at offset (a multiple of 2048) into data; false when
    // the drive cannot read them back.
    virtual bool readBack(const QString& address, int64_t offset, char* data, int64_t size) = 0;

    // The process's one libburn backend, made on first use.
    static std::shared_ptr<DVDBurnBackend> libburn();
};
