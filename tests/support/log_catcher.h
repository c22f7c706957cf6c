#pragma once
// Collects the Qt log lines written from any thread while it lives (one at a time).

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace fmtest {

class LogCatcher {
public:
    LogCatcher()
    {
        instance_ = this;
        previous_ = qInstallMessageHandler(&LogCatcher::handle);
    }
    ~LogCatcher()
    {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    LogCatcher(const LogCatcher&) = delete;
    LogCatcher& operator=(const LogCatcher&) = delete;

    QStringList lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // How many lines are exactly this text.
    int count(const QString& line)
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(lines_.count(line));
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard lock(instance_->mutex_);
        instance_->lines_.push_back(message);
    }
    static inline LogCatcher* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    std::mutex mutex_; // guards lines_
    QStringList lines_;
};

} // namespace fmtest
