/*
 * Walks the video nodes under /dev, asks V4L2 what they can do and lists those that capture video.
 * A node that cannot be opened or queried is left out, so the list may be empty.
 */
#include "QuorvinARecord/camera/CaptureDevice.h"

#include <QDir>
#include <QSet>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace arecord {

QList<CaptureDevice> videoCaptureDevices()
{
    QList<CaptureDevice> devices;
    QSet<QString> ids;
    const QStringList nodes
        = QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System, QDir::Name);
    for (const QString& node : nodes) {
        const QString path = QStringLiteral("/dev/") + node;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        v4l2_capability cap {};
        const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        ::close(fd);
        // capabilities describes the whole physical device, device_caps this node alone. Going by
        // the first would list a webcam's metadata node as a second camera.
        const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (!ok || !(caps & V4L2_CAP_VIDEO_CAPTURE)) {
            continue;
        }
        CaptureDevice device;
        device.localizedName = QString::fromUtf8(reinterpret_cast<const char*>(cap.card));
        const QString bus = QString::fromUtf8(reinterpret_cast<const char*>(cap.bus_info));
        // Two nodes on one bus stay distinct: the first gets the bus, the second its path, such as
        // /dev/video2.
        device.uniqueID = bus.isEmpty() || ids.contains(bus) ? path : bus;
        ids.insert(device.uniqueID);
        device.source = CaptureSource {QStringLiteral("video4linux2"), path,
            {{QStringLiteral("video_size"), QStringLiteral("640x480")}}};
        devices.append(device);
    }
    return devices;
}

} // namespace arecord
