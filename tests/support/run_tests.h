#pragma once
// The common end of every test main, once its application object stands: a temporary root
// of the process's own (ProcessTemporaryRoot), gtest's run, and then the work a test left
// under way (a cancelled import's photo still being read) waited for before the
// application object goes, as at the program's end. Work that never ends fails the run
// (status 1) instead of crashing it on the way out.

namespace fmtest {

// gtest's status for the tests named on the command line.
int runTests(int* argc, char** argv);

} // namespace fmtest
