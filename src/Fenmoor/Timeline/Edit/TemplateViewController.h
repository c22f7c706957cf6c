#pragma once
// TemplateViewController: the "Template:" panel of a text clip: the text template chooser
// (the skeleton's; a pick goes up by name), and how long the title takes to move in and
// to move out, each a slider with a field in seconds ("1.0S"). The durations reach the
// clip's TemplateItem only when editing ends (TemplatePanelLogic).
//
// Threads: GUI thread only. Ownership: the item is shared with its clip until endEditting.

#include "Fenmoor/Editors/OptionPanel.h"
#include "Fenmoor/Timeline/Edit/TemplatePanelLogic.h"

class QLabel;
class QLineEdit;
class QSlider;

class TemplateViewController final : public OptionPanel {
    Q_OBJECT
public:
    explicit TemplateViewController(QWidget* parent = nullptr);

    void startEdittingTemplateItem(const std::shared_ptr<TemplateItem>& item) override;
    void endEditting() override;

    QSlider* sldMoveInDuration() const { return moveIn_.slider; }
    QLineEdit* edtMoveInDuration() const { return moveIn_.field; }
    QSlider* sldMoveOutDuration() const { return moveOut_.slider; }
    QLineEdit* edtMoveOutDuration() const { return moveOut_.field; }
    const fm::panel::TemplatePanelLogic& logic() const { return logic_; }

    // The sliders count tenths of a second.
    static constexpr int kSliderSteps = 10;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QLabel* label = nullptr;
        QSlider* slider = nullptr;
        QLineEdit* field = nullptr;
        QString saved; // the field's text before this editing
        double* value = nullptr; // in the logic
    };
    void buildRow(Row& row, const QString& title, double* value);
    void showValue(Row& row, double seconds);
    void fieldEnded(Row& row);
    void layoutBody();

    fm::panel::TemplatePanelLogic logic_;
    Row moveIn_;
    Row moveOut_;
};
