#pragma once
// ImportProgressLogic: the import progress bar's value. A known count n moves the bar
// to done/n after each item, and within an item that takes long (a long recording read
// through to measure it) to (done + the item's fraction)/n, never back; an open count
// (negative) is 100 steps that a 0.2 s tick advances by one until 98 %, where it waits
// for the end. A run starts at 0.005. A count of 0 shows the bar full at once (nothing to
// wait for, and no division by zero).
//
// Threads: any (plain values); the window drives it on the GUI thread.

namespace fm {

class ImportProgressLogic {
public:
    static constexpr double kStartValue = 0.005;
    static constexpr int kOpenSteps = 100;
    static constexpr int kTickMs = 200;

    // Starts a run; true when the run needs the tick (an open count).
    bool startProgress(int count);
    void finishOneItemAdd();
    // The item under way is `fraction` (0 to 1) done; nothing on an open count.
    void itemProgress(double fraction);
    // The tick of an open count: one step while at most allNum - 3 are done.
    void timerProgress();
    void endProgress() { isStartProgress_ = false; }

    bool isStartProgress() const { return isStartProgress_; }
    double value() const { return value_; }
    int allNum() const { return allNum_; }
    int addedNum() const { return addedNum_; }

private:
    int allNum_ = -1;
    int addedNum_ = 0;
    double value_ = 0.0;
    bool isStartProgress_ = false;
    bool open_ = false;
};

} // namespace fm
