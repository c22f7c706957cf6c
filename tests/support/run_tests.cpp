#include "support/run_tests.h"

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
    return status;
}

} // namespace fmtest
