#pragma once
// The real file system, whose writes wait while `hold` is set: a save started then stays
// in the middle (its busy window up) until the test lets it go on.

#include "Fenmoor/Media/ProjectFileSystem.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace fmtest {

class HeldWrites : public ProjectFileSystem {
public:
    std::atomic<bool> hold {false};
    std::atomic<bool> holding {false};

    bool writeFile(const QString& path, const QByteArray& data, QString* error) override
    {
        while (hold.load()) {
            holding.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        holding.store(false);
        return ProjectFileSystem::writeFile(path, data, error);
    }
};

} // namespace fmtest
