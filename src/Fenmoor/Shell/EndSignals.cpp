#include "Fenmoor/Shell/EndSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace fm {

namespace {

// The pipe's writing end, for the handler; -1 while no EndSignals listens.
std::atomic<int> writeEnd {-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads it without a lock");

void onEndSignal(int signal)
{
    const int saved = errno;
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // A full pipe already holds a signal to end on: this one may be lost.
        (void)!::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

std::array<int, 2> EndSignals::makePipe()
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return {-1, -1};
    }
    return {ends[0], ends[1]};
}

EndSignals::EndSignals(QObject* parent)
    : EndSignals(makePipe(), parent)
{ }

EndSignals::EndSignals(std::array<int, 2> ends, QObject* parent)
    : QObject(parent)
    , read_(ends[0])
    , write_(ends[1])
{
    if (!read_.valid() || !write_.valid()) {
        return;
    }
    int expected = -1;
    if (!writeEnd.compare_exchange_strong(expected, write_.get())) {
        return;
    }
    notifier_ = new QSocketNotifier(read_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::readPipe);
    struct sigaction action { };
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &previous_[i]);
    }
    listening_ = true;
}

EndSignals::~EndSignals()
{
    if (!listening_) {
        return;
    }
    // The handlers before go back first: a signal from then on finds them, and none
    // comes to a pipe that is about to close. A signal between the two would otherwise
    // be lost, the program neither ending nor hearing it. Once the end has begun, the
    // handler stays: with the pipe gone, it lets every signal go to the process's exit.
    if (!heldToTheEnd_) {
        for (size_t i = 0; i < kSignals.size(); ++i) {
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        }
    }
    writeEnd.store(-1);
}

QString EndSignals::name(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString::number(signal);
    }
}

void EndSignals::readPipe()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(read_.get(), bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            emit received(bytes[i]);
        }
    }
}

} // namespace fm
