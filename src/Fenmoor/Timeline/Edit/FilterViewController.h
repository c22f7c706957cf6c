#pragma once
// FilterViewController: the "Filter:" panel of a photo or video clip: saturation,
// brightness and contrast, each a slider and a percentage field (FilterPanelLogic has
// the conversions). Every slider move, accepted field and reset writes the clip's
// FilterItem at once and reports filterDidChange, so the editor's picture follows; a
// refused field text comes back as it was. "Apply to All" asks first through the asker.
//
// Threads: GUI thread only. Ownership: the filter item is shared with its clip until
// endEditting; the widgets are children of the panel.

#include "Fenmoor/Editors/OptionPanel.h"

#include <array>

class FilterItem;
class PanelField;
class QLabel;
class PanelSlider;
class QPushButton;

class FilterViewController : public OptionPanel {
    Q_OBJECT
public:
    explicit FilterViewController(QWidget* parent = nullptr);

    void startEdittingFilterItem(const std::shared_ptr<FilterItem>& item) override;
    void endEditting() override;

    PanelSlider* slider(int control) const { return sliders_[control]; }
    PanelField* field(int control) const { return fields_[control]; }
    QPushButton* btnReset() const { return btnReset_; }
    QPushButton* btnApplyToAll() const { return btnApplyToAll_; }

    // The actions, as the controls send them.
    void sliderChange(int control);
    void resetArguments();
    void applyToAll();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void controlTextDidEndEditing(QLineEdit* field, const QString& savedText) override;

private:
    FilterItem* item() const;
    void showPositions(const std::array<double, 3>& positions);
    void filterDidChange();
    void layoutControls();

    std::array<PanelSlider*, 3> sliders_ {};
    std::array<PanelField*, 3> fields_ {};
    std::array<QWidget*, 3> labels_ {};
    QPushButton* btnReset_ = nullptr;
    QPushButton* btnApplyToAll_ = nullptr;
    bool showing_ = false; // the panel itself is setting the sliders
};
