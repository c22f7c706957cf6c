#pragma once
// EditTextView: the text box of the text placement editor: the clip's text drawn in its
// font, colour and size inside a yellow outline, laid out as the renderer lays it out on
// the output frame and scaled to the editor's width, dragged
// by the mouse or moved by the arrow keys. The box is clamped into the outer limit X
// (TextPlacement.h), so it always touches the limit L. After every drag step and every
// key press it reports `moved`.
//
// Frames are y-up in the editor's view (LimitedDraggingView).
//
// Threads: GUI thread only.

#include "Fenmoor/Motion/LimitedDraggingView.h"
#include "platform/composition/TextPainter.h"

#include <QColor>
#include <QSizeF>
#include <QString>

class EditTextView : public LimitedDraggingView {
    Q_OBJECT
public:
    explicit EditTextView(QWidget* parent = nullptr);

    QString strTexts;
    QString strFontName;
    QColor clFontColor; // invalid: the text draws in the palette's colour
    double dFontSize = 0; // points at a 720-line frame, as the renderer reads them
    QSizeF szLayoutFrame; // the frame the title is laid out on: the output's size
    double dResizeRatio = 0; // the editor's width over szLayoutFrame's width

    // The title on szLayoutFrame (pixels of that frame), as the renderer lays it out.
    const fm::composition::TextLayout& textLayout() const { return layout_; }
    const fm::YRect& rctExternLimitedRect() const { return rctExternLimitedRect_; }

    // Sizes the box to the text (nothing shown, 0 x 0, for an empty text); the origin stays.
    void makeNewDisplayTexts();
    // X again, from the limit and the box's size.
    void resetExternLimitedRect();
    void setLimitedRect(const fm::YRect& limit) override;
    // Clamps into X rather than the limit.
    void inspectNewFrame(const fm::YRect& frame) override;

signals:
    void moved();

protected:
    void dragMouseDragged(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    fm::YRect rctExternLimitedRect_;
    fm::composition::TextLayout layout_;
};
