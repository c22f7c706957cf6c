#pragma once
// MusicLineBackLogic: the rules of the music-type tracks' drop target (MusicLineBackView),
// apart from its widget. A track takes dropped local files, and its own clips dragged
// within this process (the voice-over track its "DragViewAudioItemPasteboard" clips, the
// music track its "DragViewMusicItemPasteboard" ones). A clip drag carries the grab
// offset "MouseDownXValue", so the dragged clips land with their left edge where the
// drop x minus that offset falls.
//
// The insert line is per view: each background view remembers the last x it drew the
// line at (-1 at first), so a drag that left one track without its exit being seen
// never keeps the line of another track from showing.
//
// Threads: GUI thread only.

#include "Fenmoor/Source/Control/DragPayload.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QMimeData;

inline const QString kMouseDownXValueKey = fm::drag::kMouseDownXValueKey;

// What the background view asks of its track controller (MusicLineViewController).
class MusicLineBackViewDelegate {
public:
    virtual ~MusicLineBackViewDelegate() = default;
    // The chosen clips, dragged, land with their left edge at x.
    virtual void dragMusicItemsInsrtPointX(float x) = 0;
    // The files, dropped, become clips from x; false when nothing will be added.
    virtual bool loadAudioItemFromPaths(const QStringList& paths, int x) = 0;
};

class MusicLineBackLogic {
public:
    bool isRecordViewControl_() const { return recordView_; }
    // Picks the track's clip drag type.
    void setIsRecordViewControl_(bool recordView) { recordView_ = recordView; }
    QString strDragKey_() const;

    // Whether a drag offers something this track takes: its own clips or local files.
    bool accepts(const QMimeData& data) const;
    // The grab offset of this track's own clip drag: "MouseDownXValue" when finite, else 0.
    float grabOffset(const QMimeData& data) const;
    float dropX(const QMimeData& data, float locationX) const { return locationX - grabOffset(data); }
    // Whether the drag carries this track's own clips (rather than files).
    bool carriesOwnClips(const QMimeData& data) const;

    // What drawInsertLine(x) does to the line.
    struct LineChange {
        bool add = false; // put the line into the view
        bool remove = false; // take it out
        float originX = 0; // the line's left edge: x - 1
    };
    LineChange drawInsertLine(float x);
    float lastInsertLineX() const { return lastInsertLineX_; }

private:
    bool recordView_ = false; // the voice-over track's
    float lastInsertLineX_ = -1.0f;
};
