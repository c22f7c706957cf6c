// A call handed to the GUI thread after the application object has gone (a worker still
// finishing as the process exits) is dropped unrun: the GUI thread runs no loop any more,
// and running it on the worker would touch what the process's end is taking down. The
// GUI thread's own call still runs at once.
//
// The end runs in a child process, this test binary again with the test's own name,
// whose exit handler (after main() has let the application object go) makes the calls.
#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr char kChildRole[] = "FENMOOR_MAIN_QUEUE_END_CHILD";

void callAfterTheApplication()
{
    std::printf("application gone: %s\n", QCoreApplication::instance() ? "no" : "yes");
    std::thread worker([] { fm::dispatch::mainQueue([] { std::printf("ran on a worker\n"); }); });
    worker.join();
    fm::dispatch::mainQueue([] { std::printf("ran on the GUI thread\n"); });
    std::fflush(stdout);
}

} // namespace

TEST(MainQueueEnd, ACallFromAWorkerAfterTheApplicationHasGoneIsDroppedUnrun)
{
    if (!qEnvironmentVariableIsEmpty(kChildRole)) {
        ASSERT_EQ(std::atexit(&callAfterTheApplication), 0);
        return;
    }
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildRole), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name())});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("application gone: yes")) << output.toStdString();
    EXPECT_FALSE(output.contains("ran on a worker")) << output.toStdString();
    EXPECT_TRUE(output.contains("ran on the GUI thread")) << output.toStdString();
}
