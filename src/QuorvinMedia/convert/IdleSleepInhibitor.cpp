#include "QuorvinMedia/convert/IdleSleepInhibitor.h"

#include "platform/foundation/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDebug>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kBusTimeoutMs = 1000;
}

IdleSleepInhibitor::IdleSleepInhibitor(const QString& why)
{
    // A connection of our own: the shared system-bus connection belongs to the thread
    // that made it first, and this object lives on an export thread.
    const QString name = QStringLiteral("fenmoor-inhibit-%1").arg(quintptr(this));
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
        if (!bus.isConnected()) {
            reason_ = QStringLiteral("no system bus: ") + bus.lastError().message();
        } else {
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                QStringLiteral("Inhibit"));
            call << QStringLiteral("idle:sleep") << QStringLiteral("Fenmoor") << why
                 << QStringLiteral("block");
            const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                const auto fd = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
                // The descriptor object closes its copy; the lock lasts while ours is open.
                fd_ = fd.isValid() ? ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
                if (fd_ < 0) {
                    reason_ = QStringLiteral("logind answered without a lock");
                }
            } else {
                reason_ = QStringLiteral("logind refused: ") + reply.errorMessage();
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    // Said once: a machine without logind stays without it.
    static std::atomic<bool> told {false};
    if (fd_ < 0 && !told.exchange(true)) {
        qCInfo(fmLog).noquote() << "exports run without an idle-sleep lock:" << reason_;
    }
}

IdleSleepInhibitor::~IdleSleepInhibitor()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}
