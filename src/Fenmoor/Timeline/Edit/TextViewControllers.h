#pragma once
// The two text panels ("Text:"): PhotoTextViewController for the text of a text card and
// NormalTextViewController for a clip of the text track. Both show the text in a field,
// the font in a pop-up of the installed families (each drawn in its own face while open;
// a font the system lacks is listed and kept) and the colour in a well; the clip's panel
// also has a size slider. Every keystroke, font, size or colour change writes the item
// (TextPanelLogic) and reports it, so the picture under edit follows the typing; editing
// starts with the keyboard in the field.
//
// Threads: GUI thread only. Ownership: the item is shared with its clip until endEditting.

#include "Fenmoor/Editors/OptionPanel.h"
#include "Fenmoor/Timeline/Edit/TextPanelLogic.h"

class ColorWell;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

class TextPanelController : public OptionPanel {
    Q_OBJECT
public:
    // The size slider's range, points.
    static constexpr int kMinFontSize = 8;
    static constexpr int kMaxFontSize = 200;

    void setServices(const EditorUiServices& services) override;
    void startEdittingTextItem(const std::shared_ptr<TextItem>& item) override;
    void endEditting() override;

    QLineEdit* edtContent() const { return edtContent_; }
    QComboBox* ppBtnFontName() const { return ppBtnFontName_; }
    ColorWell* clwlFontColor() const { return clwlFontColor_; }
    QSlider* sldFontSize() const { return sldFontSize_; } // null on a text card's panel
    const fm::panel::TextPanelLogic& logic() const { return logic_; }

protected:
    TextPanelController(
        fm::editors::PanelKind kind, fm::panel::TextPanelLogic::Kind textKind, QWidget* parent);
    // The panel's report to its delegate.
    virtual void reportChange() = 0;
    void resizeEvent(QResizeEvent* event) override;

private:
    fm::panel::TextPanelValues values() const;
    void updateItem();
    void contentEdited(const QString& text);
    void selectFont(const QString& name);
    void layoutBody();
    void showSize();

    fm::panel::TextPanelLogic logic_;
    double fontSize_ = 0;
    QLineEdit* edtContent_ = nullptr;
    QComboBox* ppBtnFontName_ = nullptr;
    ColorWell* clwlFontColor_ = nullptr;
    QSlider* sldFontSize_ = nullptr;
    QLabel* fontLabel_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QLabel* sizeValue_ = nullptr; // the size in points, beside the slider
    QLabel* colorLabel_ = nullptr;
};

class PhotoTextViewController final : public TextPanelController {
    Q_OBJECT
public:
    explicit PhotoTextViewController(QWidget* parent = nullptr);

protected:
    void reportChange() override;
};

class NormalTextViewController final : public TextPanelController {
    Q_OBJECT
public:
    explicit NormalTextViewController(QWidget* parent = nullptr);

protected:
    void reportChange() override;
};
