#pragma once
// TextLineBackView: the text track's view: it shows the track's clips (a ClipTrackView
// over itself) and is the track's drop target (rules in TextLineBackLogic). While a drag
// it takes moves over it, a red insert line stands at the drop x (InsertLineBackView); a drop of the track's
// own clips moves the chosen clips there, a drop of a text template adds a text there.
// Other drags are refused and show no line. The drop x is measured from the view's left
// edge, which is the track's origin.
//
// Threads: GUI thread only. Ownership: the track and the delegate are not owned and must
// outlive the view; the clip widgets, the insert line and the ClipTrackView are its
// children.

#include "TextLineBackLogic.h"

#include "Fenmoor/Source/View/BackgroundView/InsertLineBackView.h"

class ClipTrackView;
class TextLineViewController;

class TextLineBackView final : public InsertLineBackView {
    Q_OBJECT
public:
    // Shows `track`, which is also the drop delegate.
    explicit TextLineBackView(TextLineViewController& track, QWidget* parent = nullptr);
    ~TextLineBackView() override;

    TextLineBackViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TextLineBackViewDelegate* delegate) { delegate_ = delegate; }
    ClipTrackView* clipTrackView() const { return clips_; }

    // Without a delegate nothing happens.
    void addTextItemInPoint(float x, const QVariantMap& textTemplateInfo);
    void dragTextItemsInsrtPointX(float x);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TextLineBackViewDelegate* delegate_ = nullptr;
    ClipTrackView* clips_ = nullptr;
    // What the drag over the view carries, read when it entered.
    TextDragContents drag_;
};
