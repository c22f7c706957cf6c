#pragma once
// Music being added for as long as a test wants: every music import's measuring waits
// until released, so the import stays under way whatever the machine's speed (as a long
// file read through on a slow disk keeps it). Made on the GUI thread; the imports wait on
// their own worker.

#include "Fenmoor/Source/ViewController/MusicLineViewController/AudioImport.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace fmtest {

class HeldImports {
public:
    HeldImports()
    {
        audioimport::setImportProbe([state = state_](const QString& path, const LMMeasureControl& control) {
            {
                std::unique_lock lock(state->mutex);
                ++state->entered;
                state->changed.wait(lock, [&] { return state->released; });
            }
            return audioimport::probeSound(path, control);
        });
    }
    ~HeldImports()
    {
        release();
        audioimport::setImportProbe({});
    }
    HeldImports(const HeldImports&) = delete;
    HeldImports& operator=(const HeldImports&) = delete;

    // An import is held in its measuring now (or was).
    bool entered() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->entered > 0;
    }
    void release()
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->released = true;
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int entered = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace fmtest
