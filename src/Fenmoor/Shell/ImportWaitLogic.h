#pragma once
// ImportWaitLogic: what writes the project or a movie made from it (a save, an export,
// the save before another project opens) waits here for the sound imports under way,
// the music and voice-over tracks', whose clips reach the tracks only once their files
// have been measured and copied: a long file read through on a slow disk takes many
// seconds. What waits runs when the last import under way has been placed (or dropped
// with its project), so that what it writes holds their clips; the steps run in the
// order they came (a save asked for before an export looks at the project's files runs
// first). A step shown waits with the waiting window up, whose Cancel runs it with
// false: nothing is written then. A step not shown (an export whose progress window is
// up, with its own Cancel) is never cancelled here.
//
// Threads: GUI thread only (plain values).

#include <functional>
#include <vector>

namespace fm {

class ImportWaitLogic {
public:
    using Step = std::function<void(bool placed)>;

    // `underWay` counts the imports under way.
    explicit ImportWaitLogic(std::function<int()> underWay);

    // step(true) at once when no import is under way; else it waits.
    void whenPlaced(Step step, bool shown = true);
    // An import was placed or dropped: once none is under way, the waiting steps run with
    // true, in their order, each only while none is under way: a step that starts another
    // import leaves the steps after it waiting for that one.
    void importEnded();
    // The person stopped waiting: the shown steps run with false.
    void cancel();

    bool isWaiting() const { return !waiting_.empty(); }
    // A waiting step wants the waiting window up.
    bool showsWindow() const;

private:
    struct Waiting {
        Step step;
        bool shown = true;
    };
    std::function<int()> underWay_;
    std::vector<Waiting> waiting_;
};

} // namespace fm
