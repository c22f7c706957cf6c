#pragma once
// Collects the Qt log lines written from any thread while it lives (one at a time).

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace fmtest {

class LogCatcher {
public:
    // Fenmoor's own trace lines ("fenmoor", off by default) are on while it lives.
    LogCatcher()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("fenmoor.debug=true\nfenmoor.info=true"));
        instance_ = this;
        previous_ = qInstallMessageHandler(&LogCatcher::handle);
    }
    ~LogCatcher()
    {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
        QLoggingCategory::setFilterRules(QString());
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
