#pragma once
// A small file system of its own (tmpfs) to fill up, for full-disk tests. Mounting needs
// the right to (root); a test skips, saying why, when it cannot have one. Unmounted at
// the end.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

namespace fmtest {

class SmallDisk {
public:
    explicit SmallDisk(const QString& size)
    {
        if (::getuid() == 0 && dir_.isValid()
            && ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                   QStringLiteral("size=%1").arg(size).toLatin1().constData())
                == 0) {
            mounted_ = true;
        }
    }
    ~SmallDisk()
    {
        if (mounted_) {
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

} // namespace fmtest
