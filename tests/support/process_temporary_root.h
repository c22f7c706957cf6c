#pragma once
// The temporary root of one test process. Test processes run side by side (ctest -j), and
// the application's fallback root under the system's temporary folder is one per user:
// there one process's export would remove or meet another's pieces. So each test main
// makes a folder of the process's own (named with its process id), sets it as the
// application's temporary folder (g_TempPath) for the whole run and removes it at exit
// (a static of main, so that an exit() in a death test's child removes it as well).
// A test that points g_TempPath elsewhere puts this one back when it ends.

#include <QString>
#include <QTemporaryDir>

namespace fmtest {

class ProcessTemporaryRoot {
public:
    ProcessTemporaryRoot();
    ~ProcessTemporaryRoot();
    ProcessTemporaryRoot(const ProcessTemporaryRoot&) = delete;
    ProcessTemporaryRoot& operator=(const ProcessTemporaryRoot&) = delete;

private:
    QTemporaryDir dir_;
};

} // namespace fmtest
