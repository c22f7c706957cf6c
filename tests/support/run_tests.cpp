#include "support/run_tests.h"

#include "platform/foundation/ProcessThreads.h"
#include "platform/foundation/WorkUnderWay.h"
#include "support/process_temporary_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace fmtest {

int runTests(int* argc, char** argv)
{
    // Static, so that a child that ends with exit() (a death test's) removes it too.
    static const ProcessTemporaryRoot temporaryRoot;
    ::testing::InitGoogleTest(argc, argv);
    const int status = RUN_ALL_TESTS();
    if (!fm::waitForWorkUnderWay(std::chrono::seconds(60))) {
        std::fprintf(stderr, "%d pieces of work are still under way after the tests\n", fm::workUnderWay());
        fm::leaveWithWorkUnderWay(1);
    }
    // As the program's end: the threads that live as long as the process end before the
    // application object and Qt's per-thread state go.
    if (!fm::endProcessThreads(std::chrono::steady_clock::now() + std::chrono::seconds(60))) {
        std::fprintf(stderr, "a thread of the process is still at work after the tests\n");
        fm::leaveWithWorkUnderWay(1);
    }
    return status;
}

} // namespace fmtest
