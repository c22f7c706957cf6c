#pragma once
// The exception guard: runs a block on the calling thread; a std::exception raised in it
// runs the handler (if any), is logged as "tryBlock <receiver> <exception> <call stack>"
// and goes no further. Exceptions of other types propagate unchanged.

#include <QString>
#include <exception>
#include <utility>

void logTryBlockException(const QString& receiver, const std::exception& e);

template <class Block, class Handler> void tryBlock(const QString& receiver, Block&& block, Handler&& handler)
{
    try {
        std::forward<Block>(block)();
    } catch (const std::exception& e) {
        std::forward<Handler>(handler)();
        logTryBlockException(receiver, e);
    }
}

template <class Block> void tryBlock(const QString& receiver, Block&& block)
{
    tryBlock(receiver, std::forward<Block>(block), [] {});
}
