#pragma once
// InsertLineLogic: when a track's red insert line comes and goes while a drag moves over
// the track. drawInsertLine(x) puts the line at x (its left edge at x - 1); an x below
// -0.5 takes it away.
//
// The insert line is per view: each background view remembers the last x it drew the
// line at (-1 at first), so a drag that left one track without its exit being seen
// never keeps the line of another track from showing.
//
// Threads: GUI thread only.

class InsertLineLogic {
public:
    // What drawInsertLine(x) does to the line.
    struct LineChange {
        bool add = false; // put the line into the view
        bool remove = false; // take it out
        float originX = 0; // the line's left edge: x - 1
    };

    LineChange drawInsertLine(float x)
    {
        LineChange change;
        change.originX = x - 1.0f;
        change.add = lastInsertLineX_ < -0.5f && x >= 0.0f;
        change.remove = x < -0.5f;
        lastInsertLineX_ = x;
        return change;
    }
    float lastInsertLineX() const { return lastInsertLineX_; }

private:
    float lastInsertLineX_ = -1.0f;
};
