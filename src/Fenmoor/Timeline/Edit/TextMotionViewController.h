#pragma once
// TextMotionViewController: the "Motion:" panel of a text card: the motion type pop-up
// ("UpToDown", "DownToUp", "Custom" while the motion was set by hand) and the timing
// rows. A type chosen goes up by title (updateTextMotionName), on the pop-up's
// `activated`; the main window makes the motion and starts the panel again. The timing
// reaches the motion at the end of editing and before a motion preview. The logic is
// TextMotionPanelLogic's.
//
// Threads: GUI thread only.

#include "Fenmoor/Editors/OptionPanel.h"
#include "Fenmoor/Timeline/Edit/TextMotionPanelLogic.h"

class MotionTimingControls;
class QComboBox;
class QLabel;

class TextMotionViewController : public OptionPanel {
    Q_OBJECT
public:
    explicit TextMotionViewController(QWidget* parent = nullptr);

    void startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem>& item) override;
    void endEditting() override;
    void becomeCustomMotion() override;
    void previewMotionInMotionCrop() override;

    TextMotionPanelLogic& logic() { return logic_; }
    QComboBox* ppBtnMotionType() const { return ppBtnMotionType_; }
    MotionTimingControls* timing() const { return timing_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void controlTextDidEndEditing(QLineEdit* field, const QString& savedText) override;

private:
    void showValues();
    void layoutControls();
    void typeChosen(int index);

    TextMotionPanelLogic logic_;
    QLabel* lblType_;
    QComboBox* ppBtnMotionType_;
    MotionTimingControls* timing_;
};
