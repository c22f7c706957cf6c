/*
 * Logs a caught exception as one Qt warning with its receiver, its text and the current call
 * stack, up to 64 frames.
 */
#include "Fenmoor/Source/Control/TryBlock.h"

#include <QDebug>
#include <QStringList>
#include <cstdlib>
#include <execinfo.h>

void logTryBlockException(const QString& receiver, const std::exception& e)
{
    void* frames[64];
    const int n = backtrace(frames, 64);
    QStringList stack;
    if (char** symbols = backtrace_symbols(frames, n)) {
        for (int i = 0; i < n; ++i) {
            stack << QString::fromLocal8Bit(symbols[i]);
        }
        // backtrace_symbols returns one malloc'd block, so the strings are not freed singly.
        free(symbols);
    }
    qWarning().noquote()
        << QString("tryBlock %1 %2 %3").arg(receiver, QString::fromLocal8Bit(e.what()), stack.join('\n'));
}
