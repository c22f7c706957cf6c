#pragma once
// DVDImageMake: makes the ISO image "dvd.iso" of the work folder's "dvd.dvdmedia" with
// mkisofs (`mkisofs -dvd-video -V <volume> -o dvd.iso dvd.dvdmedia`), in the application's
// own environment.
//
// A volume name longer than 32 bytes in UTF-8 (what an ISO 9660 volume id holds) fails
// before mkisofs runs. The step fails, and removes dvd.iso, when mkisofs exits non-zero or
// leaves no image or an empty one.
//
// Threads and lifecycle: see DVDStep.

#include "QuorvinDVDMake/DVDStep.h"
#include "platform/foundation/Guarded.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

class DVDImageMake : public DVDStep {
public:
    static constexpr int kMaxVolumeBytes = 32;

    void volume(const QString& name, const QString& work);

    int64_t totalSize() const { return totalSize_.load(); }
    QString output() const { return output_.get(); }

    // The mkisofs process made ready in folder, with the application's environment; null
    // and *error set when mkisofs cannot be found.
    static std::unique_ptr<QProcess> task(
        const QString& folder, const QStringList& arguments, QString* error);

protected:
    // Bytes of dvd.iso / max(1, bytes in VIDEO_TS when it started).
    double measuredProgress() const override;
    Result run() override;

private:
    QString name_;
    QString work_;
    std::atomic<int64_t> totalSize_ {0};
    fm::Guarded<QString> output_;
};
