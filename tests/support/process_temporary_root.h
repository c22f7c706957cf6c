#pragma once
// The temporary root of one test process. Test processes run side by side (ctest -j), and
// the application's fallback root under the system's temporary folder is one per user:
// there one process's export would remove or meet another's pieces. So each test main
// makes a folder of the process's own (named with its process id), sets it as the
// application's temporary folder (g_TempPath) for the whole run and removes it at exit
// (a static of main, so that an exit() in a death test's child removes it as well).
// A test that points g_TempPath elsewhere puts this one back when it ends. The user's
// cache folder (XDG_CACHE_HOME, where the engine keeps the measurements of media files)
// lies in that folder too, so no test writes to the real one, and each process starts
// with an empty cache; a test's child process started with kKeepCacheHome set keeps the
// cache folder it was given (the test's own, as a second start of the program would).

#include <QString>
#include <QTemporaryDir>

namespace fmtest {

inline constexpr char kKeepCacheHome[] = "FENMOOR_TEST_KEEP_CACHE_HOME";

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
