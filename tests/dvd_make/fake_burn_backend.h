#pragma once
// A disc-writing backend for what a file drive cannot show: no drive, no disc, a used or
// too small disc, a rewritable disc holding data, a burn that fails or throws, a scan that
// hangs.
// A write copies the image into memory over a few status polls (writing, then closing,
// then idle), so progress and read-back can be checked.

#include "QuorvinDVDMake/DVDBurnBackend.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>

namespace dvdtest {

class FakeBurnBackend : public DVDBurnBackend {
public:
    static constexpr const char* kAddress = "/dev/fake-sr0";

    FakeBurnBackend()
    {
        drives_.push_back(
            Drive {QString::fromLatin1(kAddress), QStringLiteral("FAKE"), QStringLiteral("DVD-RW"), true});
        drives_.push_back(
            Drive {QStringLiteral("/dev/fake-cd"), QStringLiteral("FAKE"), QStringLiteral("CD-R"), false});
        setBlankDisc(4700000000LL);
    }

    // --- what the disc and drive are like ---
    void setDrives(std::vector<Drive> drives)
    {
        std::lock_guard lock(mutex_);
        drives_ = std::move(drives);
    }
    void setMedia(const Media& media)
    {
        std::lock_guard lock(mutex_);
        media_ = media;
    }
    void setBlankDisc(int64_t bytes) { setMedia(Media {true, true, false, bytes, bytes, 0}); }
    void setNoDisc() { setMedia(Media {}); }
    void setFailNextWrite(bool fail)
    {
        std::lock_guard lock(mutex_);
        failNextWrite_ = fail;
    }
    // The next write throws (no memory for it), as a backend may.
    void setThrowOnNextWrite(bool fail)
    {
        std::lock_guard lock(mutex_);
        throwOnNextWrite_ = fail;
    }
    // A failed write leaves the drive without disc, as a drive that ejects a spoilt one.
    void setEjectOnFailure(bool eject)
    {
        std::lock_guard lock(mutex_);
        ejectOnFailure_ = eject;
    }
    // The writable space is the size of that file when the disc is looked at.
    void setWritableFromFile(const QString& path)
    {
        std::lock_guard lock(mutex_);
        writableFromFile_ = path;
    }
    // Scans wait until releaseScan.
    void holdScans()
    {
        std::lock_guard lock(mutex_);
        holdScans_ = true;
    }
    void releaseScan()
    {
        {
            std::lock_guard lock(mutex_);
            holdScans_ = false;
        }
        scanGate_.notify_all();
    }

    // --- what happened ---
    int writes() const
    {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    int scans() const
    {
        std::lock_guard lock(mutex_);
        return scans_;
    }
    QByteArray disc() const
    {
        std::lock_guard lock(mutex_);
        return disc_;
    }

    // --- the backend ---
    std::vector<Drive> scanDrives(QString*) override
    {
        std::unique_lock lock(mutex_);
        ++scans_;
        scanGate_.wait(lock, [this] { return !holdScans_; });
        return drives_;
    }
    Media media(const QString& address) override
    {
        std::lock_guard lock(mutex_);
        Media m = known(address) ? media_ : Media {};
        if (m.present && !writableFromFile_.isEmpty()) {
            m.writableBytes = m.freeBytes = QFileInfo(writableFromFile_).size();
        }
        return m;
    }
    bool startWrite(const QString& address, const QString& imagePath, QString* error) override
    {
        std::lock_guard lock(mutex_);
        if (!known(address) || !media_.present) {
            *error = QStringLiteral("no disc");
            return false;
        }
        if (!media_.blank && !media_.overwritable) {
            *error = QStringLiteral("the disc is neither blank nor overwritable");
            return false;
        }
        if (std::exchange(throwOnNextWrite_, false)) {
            throw std::bad_alloc();
        }
        QFile image(imagePath);
        if (!image.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("no image");
            return false;
        }
        ++writes_;
        pending_ = image.readAll();
        polls_ = 0;
        writing_ = true;
        wroteWell_ = false;
        return true;
    }
    Status status(const QString&) override
    {
        std::lock_guard lock(mutex_);
        if (!writing_) {
            return Status {};
        }
        ++polls_;
        const int64_t sectors = pending_.size() / 2048;
        if (polls_ <= 2) {
            return Status {State::Writing, sectors * polls_ / 2, sectors};
        }
        if (polls_ == 3) {
            return Status {State::Closing, sectors, sectors};
        }
        writing_ = false;
        wroteWell_ = !failNextWrite_;
        failNextWrite_ = false;
        if (!wroteWell_ && ejectOnFailure_) {
            media_ = Media {};
        }
        if (wroteWell_) {
            disc_ = pending_;
            media_.blank = false;
            media_.capacityBytes = disc_.size();
        }
        return Status {};
    }
    bool wroteWell(const QString&) override
    {
        std::lock_guard lock(mutex_);
        return wroteWell_;
    }
    void cancel(const QString&) override { }
    bool readBack(const QString&, int64_t offset, char* data, int64_t size) override
    {
        std::lock_guard lock(mutex_);
        if (offset + size > disc_.size()) {
            return false;
        }
        std::memcpy(data, disc_.constData() + offset, static_cast<size_t>(size));
        return true;
    }

private:
    bool known(const QString& address) const
    {
        for (const Drive& d : drives_) {
            if (d.address == address) {
                return true;
            }
        }
        return false;
    }

    mutable std::mutex mutex_; // guards everything below
    std::condition_variable scanGate_;
    std::vector<Drive> drives_;
    Media media_;
    bool failNextWrite_ = false;
    bool throwOnNextWrite_ = false;
    bool ejectOnFailure_ = false;
    QString writableFromFile_;
    bool holdScans_ = false;
    int scans_ = 0;
    int writes_ = 0;
    QByteArray pending_;
    QByteArray disc_;
    int polls_ = 0;
    bool writing_ = false;
    bool wroteWell_ = false;
};

} // namespace dvdtest
