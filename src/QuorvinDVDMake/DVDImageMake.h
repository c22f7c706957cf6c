#pragma once
// DVDImageMake: makes the ISO image "dvd.iso" of the work folder's "dvd.dvdmedia" with
// mkisofs (`mkisofs -dvd-video -input-charset utf-8 -V <volume> -o dvd.iso dvd.dvdmedia`),
// in the application's own environment.
//
// Any volume name makes an image: mkisofs gets it as the UDF volume name
// (dvd::udfVolumeName), and the ISO 9660 volume identifier is then set to the name in the
// characters ISO 9660 allows (dvd::isoVolumeId). The step fails, and removes dvd.iso, when
// mkisofs exits non-zero or leaves no image, an empty one or one without an ISO 9660
// volume descriptor.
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
