#pragma once
// The words for an exception that stopped a piece of work, for the failure it becomes: a
// thread of our own ends its work with a reason instead of letting an exception leave it
// (which would end the process).
//
// currentExceptionReason() is called inside a catch block, of any type (catch (...)
// included); it never throws, also when memory has run out (its texts then allocate
// nothing).
//
// Threads: any.

#include <QString>

#include <exception>
#include <new>

namespace fm {

inline QString currentExceptionReason() noexcept
{
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            return QStringLiteral("there was not enough memory");
        } catch (const std::exception& e) {
            return QString::fromLocal8Bit(e.what());
        } catch (...) {
            return QStringLiteral("an unknown error");
        }
    } catch (...) {
        // Even the words could not be made.
        return QStringLiteral("there was not enough memory");
    }
}

// Runs `work`; an exception it lets out becomes a call of `failed` with its reason. An
// exception `failed` itself lets out (memory gone while it words the failure) is dropped.
template <class Work, class Failed> void runCatching(Work&& work, Failed&& failed) noexcept
{
    try {
        work();
    } catch (...) {
        const QString reason = currentExceptionReason();
        try {
            failed(reason);
        } catch (...) { }
    }
}

} // namespace fm
