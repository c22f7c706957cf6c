#pragma once
// Stand-ins for the editors that open beside the option panels, until their window
// families build them: each is a labelled, dark view that says which editor will be
// there, takes the item it is opened on and lets it go when it ends, and is hidden
// while it edits nothing. The main window places and drives them through the
// interfaces of PlayAreaEditors.h exactly as it will drive the real editors.
//
// Threads: GUI thread only.

#include "Fenmoor/Editors/PlayAreaEditors.h"

#include <QWidget>

class QLabel;

class EditorPlaceholder : public QWidget {
    Q_OBJECT
public:
    EditorPlaceholder(const QString& name, const QString& comingEditor, QWidget* parent);

protected:
    // Shows the placeholder while `item` is edited, hides it when there is none.
    void setEdited(std::shared_ptr<void> item);
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_ = nullptr;
    std::shared_ptr<void> edited_;
};

class MotionCropEditorPlaceholder : public EditorPlaceholder, public MotionCropEditor {
    Q_OBJECT
public:
    explicit MotionCropEditorPlaceholder(QWidget* parent = nullptr);
    void startEdittingMotionOn(const std::shared_ptr<PhotoLineItem>& item) override;
    void startEdittingCropOn(const std::shared_ptr<PhotoLineItem>& item) override;
    void endEditting() override;
    void becomeStandardMotion() override { }
    void updateCurrentMotion() override { }
    void updateCropContentOf(const std::shared_ptr<PhotoLineItem>&) override { }
    void updateMotionContentOf(const std::shared_ptr<PhotoLineItem>&) override { }
    void updateDisplaySize(const QSizeF&) override { }
    int enumEditFunctionType() const override { return enumEditFunctionType_; }

private:
    int enumEditFunctionType_ = 0;
};
