#pragma once
// ValueBounds: the one set of rules every number a project brings in is held to where it
// is read, so that a damaged or foreign file cannot ask the renderers, the timeline or the
// export for what this program never makes (a zoom of 1000, a 1e9 x 1e9 frame, a
// duration of 1e9 s or NaN).
//
//   - finite, and a number: NaN, an infinity or another type in a number's place gives
//     the reader's fallback (the class's own default);
//   - within the range of its kind (below), which is what the controls make: a
//     transition as long as its panel's slider goes, a title's animations as their
//     fields allow, a photo's or a slot's length as the motion and slideshow sliders
//     go, and anything measured on the timeline (a clip's or a title's length, fades,
//     trims, times) within the longest show the timeline holds; zooms and pan centres
//     and crop fractions within what the editors make, output sizes even and 30 to 3000
//     a side as the output-size window offers them, counts within what an archive can
//     hold.
//
// Every range holds every value a saved project of this program can hold, so a project
// reads back exactly as it was saved. A value brought back is logged with its key, and
// noted for whoever collects the notes on the reading thread (BoundsNotes), so that an
// opening can tell the person that their project was read with changes.
//
// Threads: any; the notes are per thread.

#include "platform/foundation/KeyedUnarchiver.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace fm::bounds {

struct Range {
    double lo;
    double hi;
};

// The longest show the timeline holds (and so the longest clip, title or piece of
// sound): 2^18 s, 72 h 49 min 4 s. The timeline keeps its times as single floats; below
// 2^18 s their step is 1/64 s, finer than a frame at the highest rate an export offers
// (60 fps), and beyond it two frames would share one time.
inline constexpr double kLongest = 262144.0;
// A video clip's or a title's length on the timeline.
inline constexpr Range kDuration {0.1, kLongest};
// Fades, ease spans, trims and times measured on the timeline or in a file.
inline constexpr Range kSpan {0.0, kLongest};
// A transition: the transition panel's slider goes up to 10 s (a template's own length
// is taken within it).
inline constexpr Range kTransition {0.0, 10.0};
// A photo's or a text card's length, and a slideshow slot's: the motion and slideshow
// panels' sliders end at 20 s.
inline constexpr double kLongestStill = 20.0;
inline constexpr Range kStillDuration {0.1, kLongestStill};
// A title's move-in and move-out: its template panel's fields take 0 to 5 s.
inline constexpr Range kTitleMove {0.0, 5.0};
// A pan-and-zoom state's zoom: the motion frame view makes frames of at least 12 points
// in a view of some hundreds, and the renderer takes nothing below 0.01.
inline constexpr Range kZoom {0.01, 100.0};
// A pan-and-zoom centre, in half-sides of the picture (frames may leave the view).
inline constexpr Range kCentre {-100.0, 100.0};
// A crop's centre, as a fraction of the picture.
inline constexpr Range kFraction {0.0, 1.0};
// A crop's width or height, as a fraction of the picture.
inline constexpr Range kCropSide {0.001, 1.0};
// A slideshow template's slot factors (first, last, video start).
inline constexpr Range kSlotFactor {0.0, 100.0};
// A side of the output frame (the output-size window's limits).
inline constexpr int kSmallestSide = 30;
inline constexpr int kLargestSide = 3000;

// `value` held to the range; `fallback` when it is not a finite number. `what` names the
// value in the log line when it was brought back.
double within(double value, Range range, double fallback, const QString& what);

// A number read from the archive and held to the range: a missing key gives `missing` as
// it is (the value the stored form gives a missing key; this program writes every key),
// a value that is not a finite number gives `fallback`.
double decode(fm::KeyedUnarchiver& coder, const QString& key, Range range, double missing, double fallback);

// A rotation in quarter turns, 0 to 3 (a turn is taken modulo 4).
int quarterTurns(int turns, const QString& what);

// An output size as the output-size window offers them: each side rounded down to even
// and held to 30..3000; a side that is not a finite number gives the fallback's.
QSizeF outputSize(const QSizeF& size, const QSizeF& fallback, const QString& what);

// --- the values the editors own, each within what its panel or editor makes ---

// A mask's left and bottom edges, width and height, as fractions of the output frame:
// the mask panel keeps the rectangle inside the frame.
inline constexpr Range kMaskFraction {0.0, 1.0};
// A font size in points, as the text panel's slider makes it (a text card's 25 within).
inline constexpr Range kFontSize {8.0, 200.0};
// A title's centre, as a fraction of the span the text editor lets it move in.
inline constexpr Range kTextPosition {0.0, 1.0};
// A slideshow border's width factor, as the slideshow panel's slider makes it.
inline constexpr Range kBorderRatio {0.0, 1.0};
// A sound clip's volume factor, as the audio editor makes it (0 % to 200 %).
inline constexpr Range kVolume {0.0, 2.0};
// A sound clip's fade in seconds, as the audio editor's pop-ups offer it.
inline constexpr Range kSoundFade {0.0, 10.0};
// The filter panel's values: its positions 0 ... 2 as saturation, brightness, contrast.
inline constexpr Range kSaturation {0.0, 2.0};
inline constexpr Range kBrightness {-1.0, 1.0};
inline constexpr Range kContrast {0.0, 4.0};
// How far outside its range a value an editor computes (a fraction of a dragged box's
// place, a file's length times a ratio) may stand by rounding, and still be kept.
inline constexpr double kComputedSlack = 1e-6;

// As decode(), keeping a value no more than `slack` outside the range as it is.
double decodeWithSlack(fm::KeyedUnarchiver& coder, const QString& key, Range range, double missing,
    double fallback, double slack);

// A value the panels choose from a list (0 ... count - 1): another number takes the
// nearest choice.
int32_t choice(int32_t value, int32_t count, const QString& what);

// Logs and notes a value brought back that is not one number (a text, a pair of trims).
void noteBroughtBack(const QString& what, const QString& was, const QString& now);

// A clip held, as it was read, to its file, which is shorter on disk than the clip the
// project holds reaches (a file cut short or replaced between two launches, or a clip
// damaged past its file's end: a project keeps no length of a sound file, so the two
// cannot be told apart): the file's length now, and the clip's length before and after
// (a sound clip's: the part of its file it plays), seconds. This is no value out of range
// but a clip reaching past its file: the clip keeps what it found, and the opening names
// it with its place once the tracks have it.
struct ShorterFile {
    double file = 0.0;
    double before = 0.0;
    double after = 0.0;
    // A sound clip's part as it was stored (seconds into the file); `wholeFile` when it
    // lay wholly past the file's end, and the clip plays the whole file now.
    double partStart = 0.0;
    double partEnd = 0.0;
    bool wholeFile = false;
    // A sound clip's length on the track, before and after it was fitted to the part
    // the file still holds (the same passes of the part; 0 for other clips).
    double spanBefore = 0.0;
    double spanAfter = 0.0;
    bool found() const { return before > 0.0; }
};

// Logs and notes the line of a clip held to a shorter file, apart from the values brought
// back ("“song.m4a” (music clip 1): ...").
void noteShorterFile(const QString& line);

// Collects, while it lives, what was brought back on this thread (nested: the innermost
// collects). Used around the reading of one project.
class BoundsNotes {
public:
    BoundsNotes();
    ~BoundsNotes();
    BoundsNotes(const BoundsNotes&) = delete;
    BoundsNotes& operator=(const BoundsNotes&) = delete;

    // One line a value: "KEY: VALUE → NEW".
    const QStringList& notes() const { return notes_; }
    static void note(const QString& line);
    // One line a clip held to a file now shorter on disk (noteShorterFile).
    const QStringList& shorterFiles() const { return shorterFiles_; }

private:
    friend void noteShorterFile(const QString& line);

    QStringList notes_;
    QStringList shorterFiles_;
    BoundsNotes* outer_;
};

} // namespace fm::bounds
