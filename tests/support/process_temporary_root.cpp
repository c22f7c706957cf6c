/*
 * Points the application's temporary path and cache variable into one fresh folder, and at the end
 * clears only the path.
 */
#include "support/process_temporary_root.h"

#include "platform/foundation/SharedState.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <unistd.h>

namespace fmtest {

ProcessTemporaryRoot::ProcessTemporaryRoot()
    : dir_(QDir::tempPath() + QStringLiteral("/fenmoor-test-%1-XXXXXX").arg(::getpid()))
{
    if (!dir_.isValid()) {
        std::fprintf(
            stderr, "cannot make the test process's temporary root: %s\n", qPrintable(dir_.errorString()));
        // The run goes on with both settings untouched.
        return;
    }
    fm::SharedState::instance().g_TempPath.set(dir_.path());
    // Set but empty counts as unset.
    if (qEnvironmentVariableIsEmpty(kKeepCacheHome)) {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("cache"))));
    }
}

ProcessTemporaryRoot::~ProcessTemporaryRoot()
{
    // Runs before dir_ is destroyed, so the path is cleared before its folder goes.
    fm::SharedState::instance().g_TempPath.set(QString());
}

} // namespace fmtest
