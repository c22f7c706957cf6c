#include "support/process_temporary_root.h"

#include "platform/foundation/SharedState.h"

#include <QDir>

#include <cstdio>
#include <unistd.h>

namespace fmtest {

ProcessTemporaryRoot::ProcessTemporaryRoot()
    : dir_(QDir::tempPath() + QStringLiteral("/fenmoor-test-%1-XXXXXX").arg(::getpid()))
{
    if (!dir_.isValid()) {
        std::fprintf(
            stderr, "cannot make the test process's temporary root: %s\n", qPrintable(dir_.errorString()));
        return;
    }
    fm::SharedState::instance().g_TempPath.set(dir_.path());
}

ProcessTemporaryRoot::~ProcessTemporaryRoot()
{
    fm::SharedState::instance().g_TempPath.set(QString());
}

} // namespace fmtest
