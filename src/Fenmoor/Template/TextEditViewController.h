#pragma once
// TextEditViewController: the text placement editor over the play area. While a clip of
// the text track is edited it shows a still frame of the movie in a rectangle of the
// output's aspect (fitted into its parent, the play area, and refitted when that is
// resized), with the clip's title over it in a draggable text box (EditTextView). Every
// move writes the title's centre into the clip as position fractions at once
// (TextPlacement.h holds the rules). Emits `frameChanged` after each write.
//
// Threads: GUI thread only. Ownership: holds its clip from startEdittingTextLineItem
// until endEditting.

#include "Fenmoor/Editors/PlayAreaEditors.h"
#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <QSizeF>
#include <QWidget>

class EditTextView;
class NormalDisplayView;

class TextEditViewController : public QWidget, public TextPlacementEditor {
    Q_OBJECT
public:
    explicit TextEditViewController(QWidget* parent = nullptr);
    ~TextEditViewController() override;

    void startEdittingTextLineItem(const std::shared_ptr<TextLineItem>& clip) override;
    void endEditting() override;
    // Shown stretched over the view; an image of a side of 1 point or less shows none.
    void updateBackgroundImage(const QImage& frame) override;
    // The clip's text, font, size, colour and position again.
    void updateTextContent() override;
    void updateDisplaySize(const QSizeF& size) override;

    NormalDisplayView* vBackgroundView() const { return vBackgroundView_; }
    EditTextView* vEditTextView() const { return vEditTextView_; }
    const std::shared_ptr<TextLineItem>& oTextLineItem() const { return oTextLineItem_; }
    QSizeF szDisplaySize() const { return szDisplaySize_; }

    // Fits the view into its parent and lays the box out again.
    void superviewDidReisze();

signals:
    void frameChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void textEditViewDidMove();
    void adjustBackground();
    // The background, the box's text and its limit again at the view's size.
    void layOutBox();
    fm::YRect viewBounds() const;

    NormalDisplayView* vBackgroundView_ = nullptr;
    EditTextView* vEditTextView_ = nullptr;
    QSizeF szDisplaySize_;
    std::shared_ptr<TextLineItem> oTextLineItem_;
};
