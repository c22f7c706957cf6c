#pragma once
// TextMotionPanelLogic: the motion panel of a text card, without widgets: the timing
// controls (MotionTimingLogic, no cap on the motion end) and the pop-up of motion types,
// "UpToDown", "DownToUp" and, while the motion was set by hand, "Custom".
//
// A choice is not applied here: choose() returns the title to report
// (updateTextMotionName) for the main window, which makes the card's motion of that type
// and starts the panel again. Choosing the position already held reports nothing.
//
// Threads: GUI thread only.

#include "Fenmoor/Timeline/Edit/MotionTimingLogic.h"

#include <QStringList>

#include <memory>
#include <optional>

class MotionItem;
class PhotoLineItem;

inline const QString kTextMotionUpToDown = QStringLiteral("UpToDown");
inline const QString kTextMotionDownToUp = QStringLiteral("DownToUp");

class TextMotionPanelLogic {
public:
    TextMotionPanelLogic();

    void startEditting(const std::shared_ptr<PhotoLineItem>& card);
    // Reads the panel into the motion and forgets it (the card is kept until the next start).
    void endEditting();
    bool isEditting() const { return motion_ != nullptr; }

    MotionTimingLogic& timing() { return timing_; }
    const MotionTimingLogic& timing() const { return timing_; }

    // The pop-up's titles and the position last taken (0, 1, or 2 for "Custom").
    const QStringList& titles() const { return titles_; }
    int motionIndex() const { return index_; }

    void becomeCustomMotion();
    void previewMotionInMotionCrop();
    // The pop-up's choice at `index`; the title to report, none for the same position.
    std::optional<QString> choose(int index);

private:
    void switchTo(const QString& name);

    std::shared_ptr<PhotoLineItem> card_;
    std::shared_ptr<MotionItem> motion_;
    MotionTimingLogic timing_;
    QStringList titles_;
    int index_ = 0;
};
