#pragma once
// MusicLineBackLogic: the rules of the music-type tracks' drop target (MusicLineBackView),
// apart from its widget. A track takes dropped local files, and its own clips dragged
// within this process (the voice-over track its "DragViewAudioItemPasteboard" clips, the
// music track its "DragViewMusicItemPasteboard" ones). A clip drag carries the grab
// offset "MouseDownXValue", so the dragged clips land with their left edge where the
// drop x minus that offset falls.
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

private:
    bool recordView_ = false; // the voice-over track's
};
