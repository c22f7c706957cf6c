#pragma once
// TransitionViewController: the "Transition:" panel of a photo or video clip, a text card
// or a slideshow-template block: the template chooser (a pick goes up by name, also the
// template already shown), the duration slider and field, the "Use transition" box, and
// an "All" button beside each of the three for its apply-to-all. The logic and the write
// timing are TransitionPanelLogic's; every change reaches the item at once.
//
// The thumbnail the template's apply-to-all posts comes from the library panel's render
// controller, or from the thumbnailer a test sets.
//
// Threads: GUI thread only. The item is shared with its clip or block while edited.

#include "Fenmoor/Editors/OptionPanel.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "Fenmoor/Timeline/Edit/TransitionPanelLogic.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SecondsSlider;

class TransitionViewController : public OptionPanel {
    Q_OBJECT
public:
    // The duration slider's range, seconds (a project's transitions are read within it).
    static constexpr double kMinDuration = 0.1;
    static constexpr double kMaxDuration = fm::bounds::kTransition.hi;

    explicit TransitionViewController(QWidget* parent = nullptr);

    void startEdittingTransitionItem(const std::shared_ptr<TransitionItem>& item) override;
    void endEditting() override;

    TransitionPanelLogic& logic() { return logic_; }
    SecondsSlider* sldDuration() const { return sldDuration_; }
    QLineEdit* edtDuration() const { return edtDuration_; }
    QCheckBox* btnUsingTransition() const { return btnUsingTransition_; }
    QPushButton* btnApplyToAll() const { return btnApplyToAll_; }
    QPushButton* btnApplyDurationToAll() const { return btnApplyDurationToAll_; }
    QPushButton* btnApplyBeUsedToAll() const { return btnApplyBeUsedToAll_; }

    // Makes the thumbnails of the template's apply-to-all in place of the render controller.
    void setThumbnailer(TransitionPanelLogic::Thumbnailer thumbnailer)
    {
        thumbnailer_ = std::move(thumbnailer);
    }

    // The actions of the three "All" buttons.
    void applyToAll();
    void applyDurationToAll();
    void applyBeUsedToAll();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void controlTextDidEndEditing(QLineEdit* field, const QString& savedText) override;

private:
    void showValues();
    void layoutControls();
    QImage thumbnailWithInformation(const QVariantMap& information) const;

    TransitionPanelLogic logic_;
    TransitionPanelLogic::Thumbnailer thumbnailer_;
    QLabel* lblDuration_;
    SecondsSlider* sldDuration_;
    QLineEdit* edtDuration_;
    QCheckBox* btnUsingTransition_;
    QPushButton* btnApplyToAll_;
    QPushButton* btnApplyDurationToAll_;
    QPushButton* btnApplyBeUsedToAll_;
};
