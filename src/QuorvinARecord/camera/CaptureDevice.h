#pragma once
// A camera as the camera recorder sees it: the names it is listed under and the
// libavdevice input that captures it. A test gives a lavfi source in place of a camera.

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

struct CaptureSource {
    QString inputFormat; // "video4linux2", "lavfi", ...
    QString url; // "/dev/video0", "testsrc=size=640x480:rate=30,realtime", ...
    QMap<QString, QString> options;
};

struct CaptureDevice {
    QString localizedName;
    QString uniqueID;
    CaptureSource source;

    // The information dictionary: "localizedName" and "uniqueID".
    QVariantMap info() const
    {
        return {{QStringLiteral("localizedName"), localizedName}, {QStringLiteral("uniqueID"), uniqueID}};
    }
};

namespace arecord {

// The video capture devices under /dev/video*: the card's name as "localizedName", its
// bus as "uniqueID" (the device path when the bus is unknown or shared), captured at
// 640x480.
QList<CaptureDevice> videoCaptureDevices();

} // namespace arecord
