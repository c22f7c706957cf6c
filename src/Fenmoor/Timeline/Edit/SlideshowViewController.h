#pragma once
// SlideshowViewController: the "Slideshow:" panel of a theme block: the theme chooser
// (the skeleton's, type 0; a pick goes up by name), the slot duration (a slider up to
// the item's dMaxDuration and a field in seconds, written only when editing ends) and
// the photo border: on or off, colour and width ratio, each written at once and reported
// (updateSlideshowBorder) so that the block's photos and the preview show it. With the
// border off its well and slider are disabled; the colour and ratio are kept.
//
// Threads: GUI thread only. Ownership: the slideshow item is shared with its block until
// endEditting; the widgets are children of the panel.

#include "Fenmoor/Editors/OptionPanel.h"

class ColorWell;
class PanelField;
class QLabel;
class PanelSlider;
class QCheckBox;

class SlideshowViewController : public OptionPanel {
    Q_OBJECT
public:
    explicit SlideshowViewController(QWidget* parent = nullptr);

    void setServices(const EditorUiServices& services) override;
    void startEdittingSlideshowItem(const std::shared_ptr<SlideshowItem>& item) override;
    void endEditting() override;

    PanelSlider* sldDuration() const { return sldDuration_; }
    PanelField* edtDuration() const { return edtDuration_; }
    QCheckBox* btnBorder() const { return btnBorder_; }
    ColorWell* clwlBorder() const { return clwlBorder_; }
    PanelSlider* sldBorder() const { return sldBorder_; }

    // The actions, as the controls send them.
    void durationChange();
    void enableBorder(bool on);
    void changeBorderColor(const QColor& color);
    void changeBorderRatio();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void controlTextDidEndEditing(QLineEdit* field, const QString& savedText) override;

private:
    SlideshowItem* item() const;
    void enableBorderUI(bool on);
    void borderDidChange();
    void layoutControls();

    QLabel* lblDuration_ = nullptr;
    PanelSlider* sldDuration_ = nullptr;
    PanelField* edtDuration_ = nullptr;
    QCheckBox* btnBorder_ = nullptr;
    ColorWell* clwlBorder_ = nullptr;
    QLabel* lblBorderRatio_ = nullptr;
    PanelSlider* sldBorder_ = nullptr;
    bool showing_ = false; // the panel itself is setting the sliders
};
