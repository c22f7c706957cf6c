#pragma once
// The running test again in a child process: the same executable, filtered to the same
// test, with variables of the test's own added to this process's environment (one of
// them tells the child that it is the child). Its output, both streams, is read as it
// comes; the child is killed if it still runs when the run goes. For tests of how the
// program ends, whose end is the process's.
//
// Threads: GUI thread; the waits run the event loop.

#include "support/widgets/show_window.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace fmtest {

class ChildTestRun {
public:
    ChildTestRun() = default;
    ChildTestRun(const ChildTestRun&) = delete;
    ChildTestRun& operator=(const ChildTestRun&) = delete;
    ~ChildTestRun()
    {
        if (child_.state() != QProcess::NotRunning) {
            child_.kill();
            child_.waitForFinished(10000);
        }
    }

    // Starts the child with `variables` set (and SDL's dummy sound); whether it started.
    bool start(const std::vector<std::pair<QString, QString>>& variables)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : variables) {
            environment.insert(name, value);
        }
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        child_.setProcessEnvironment(environment);
        child_.setProcessChannelMode(QProcess::MergedChannels);
        const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
        child_.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name())});
        return child_.waitForStarted(30000);
    }

    // Reads until the child has said `line` or has ended, within `timeoutMs`; true when it
    // said it and still runs.
    bool waitToSay(const char* line, int timeoutMs)
    {
        spinUntil(
            [&] {
                output_ += child_.readAll();
                return output_.contains(line) || child_.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return output_.contains(line) && child_.state() == QProcess::Running;
    }

    // Waits for the child's end, within `timeoutMs`; whether it ended. What it said is
    // read to the end.
    bool waitForEnd(int timeoutMs)
    {
        const bool ended = child_.waitForFinished(timeoutMs);
        output_ += child_.readAll();
        return ended;
    }

    QProcess& process() { return child_; }
    const QByteArray& output() const { return output_; }
    // The last of what it said, for a failure's message.
    std::string lastSaid() const { return output_.right(6000).toStdString(); }

private:
    QProcess child_;
    QByteArray output_;
};

} // namespace fmtest
