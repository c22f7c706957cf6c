#pragma once
// SlideshowBGViewController: the "Background:" panel of a theme block: a colour or an
// image behind the theme's photos, and a back colour that can be switched off.
//   - The mode (two radio buttons in a QButtonGroup: "Color", "Image"), the colour kind
//     (a pop-up: none, single, vertical, horizontal gradient) and the three colours,
//     shown in the swatch (SlideshowBGPanelLogic).
//   - The picture ("Select", one image file through the file chooser; "Clear"), the back
//     colour and its check box. A file that is no readable picture is refused with a
//     message and the old path stays.
// Every change a person makes reaches the item at once, so the project is marked edited
// as it is made; opening and closing the panel writes nothing. After every change the
// panel reports it (updateSlideshowBorder) so that the preview draws the block with it;
// the main window brings the block's photos in line with the back colour.
//
// Threads: GUI thread only. Ownership: the background item is shared with its block
// until endEditting; the widgets are children of the panel.

#include "Fenmoor/Editors/OptionPanel.h"
#include "SlideshowPanelLogic.h"

class ColorWell;
class GradientDisplayView;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class RatioImageDisplayView;

class SlideshowBGViewController : public OptionPanel {
    Q_OBJECT
public:
    explicit SlideshowBGViewController(QWidget* parent = nullptr);

    void setServices(const EditorUiServices& services) override;
    void startEdittingSlideshowBGItem(const std::shared_ptr<SlideshowBGItem>& item) override;
    void endEditting() override;

    QButtonGroup* mtxDisplayMode() const { return mtxDisplayMode_; }
    QComboBox* ppBtnColorMode() const { return ppBtnColorMode_; }
    QWidget* vColorSettingView() const { return vColorSettingView_; }
    QWidget* vImageSettingView() const { return vImageSettingView_; }
    QWidget* vSingleColorView() const { return vSingleColorView_; }
    QWidget* vGradientColorView() const { return vGradientColorView_; }
    ColorWell* clwlSingleColor() const { return clwlSingleColor_; }
    ColorWell* clwlGradientColorFrom() const { return clwlGradientColorFrom_; }
    ColorWell* clwlGradientColorTo() const { return clwlGradientColorTo_; }
    GradientDisplayView* vColorDisplayView() const { return vColorDisplayView_; }
    RatioImageDisplayView* vImageDisplayView() const { return vImageDisplayView_; }
    QPushButton* btnSelect() const { return btnSelect_; }
    QPushButton* btnClear() const { return btnClear_; }
    QCheckBox* btnBackEnable() const { return btnBackEnable_; }
    ColorWell* clwlBackColor() const { return clwlBackColor_; }

    // The mode, kind and colours the panel shows.
    fm::panel::BackgroundChoice choice() const;

    // The actions, as the controls send them.
    void chooseBackgroundMode(int row); // 0 colour, 1 image
    void chooseColorMode(int index);
    void colorWellChange();
    void chooseImage();
    void clearImage();
    void enableBack(bool on);
    void changeBackColor(const QColor& color);

    // The mode titles, white, "Lucida Grande" 11.
    static QFont modeTitleFont();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SlideshowBGItem* item() const;
    void switchToMode(int row);
    void switchToKind(int index);
    void updateSwatch();
    void updateImagePath(const QString& path);
    // The mode, kind and colours into the item.
    void writeChoice();
    void backgroundDidChange();
    void layoutControls();

    QButtonGroup* mtxDisplayMode_ = nullptr;
    QRadioButton* rbColor_ = nullptr;
    QRadioButton* rbImage_ = nullptr;
    QWidget* vColorSettingView_ = nullptr;
    QWidget* vImageSettingView_ = nullptr;
    QComboBox* ppBtnColorMode_ = nullptr;
    QWidget* vSingleColorView_ = nullptr;
    QWidget* vGradientColorView_ = nullptr;
    ColorWell* clwlSingleColor_ = nullptr;
    ColorWell* clwlGradientColorFrom_ = nullptr;
    ColorWell* clwlGradientColorTo_ = nullptr;
    GradientDisplayView* vColorDisplayView_ = nullptr;
    RatioImageDisplayView* vImageDisplayView_ = nullptr;
    QPushButton* btnSelect_ = nullptr;
    QPushButton* btnClear_ = nullptr;
    QCheckBox* btnBackEnable_ = nullptr;
    ColorWell* clwlBackColor_ = nullptr;
};
