#pragma once
// MaskViewController: the "Mask:" panel of a clip: the output size as a label and the
// visible rectangle in output pixels (MaskPanelLogic has the rules). Every field end,
// a reset and an output size change write the clip's MaskItem as fractions at once;
// nothing is written while the output size has a zero side. No delegate.
//
// Threads: GUI thread only. Ownership: the mask item is shared with its clip until
// endEditting; the widgets are children of the panel.

#include "Fenmoor/Editors/OptionPanel.h"
#include "MaskPanelLogic.h"

#include <array>

class MaskItem;
class PanelField;
class QLabel;
class QPushButton;

class MaskViewController : public OptionPanel {
    Q_OBJECT
public:
    explicit MaskViewController(QWidget* parent = nullptr);

    void startEdittingMaskItem(const std::shared_ptr<MaskItem>& item) override;
    void endEditting() override;
    void updateDisplaySize(const QSizeF& size) override;

    QLabel* tlkSourceSize() const { return tlkSourceSize_; }
    PanelField* field(fm::panel::MaskPanelLogic::Field f) const { return fields_[f]; }
    QPushButton* btnReset() const { return btnReset_; }

    // The reset button's action.
    void resetArguments();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void controlTextDidEndEditing(QLineEdit* field, const QString& savedText) override;

private:
    MaskItem* item() const;
    void updateArguments(const MaskItem* item);
    fm::panel::MaskPanelLogic::Texts texts() const;
    void showTexts(const fm::panel::MaskPanelLogic::Texts& texts);
    void getValueFromInterface();
    void layoutControls();

    QLabel* tlkSourceSize_ = nullptr;
    std::array<QLabel*, 4> labels_ {};
    std::array<PanelField*, 4> fields_ {};
    QPushButton* btnReset_ = nullptr;
};
