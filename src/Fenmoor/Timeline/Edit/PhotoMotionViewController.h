#pragma once
// PhotoMotionViewController: the "Motion:" panel of a photo or video clip: the timing
// rows (duration, fades, motion end) with the duration's "All", the pop-up of named
// motions (standard, a separator, the person's own, "Custom") with Save, Delete and the
// motion's "All", and the Max switch with its help pop-up and its "All".
//
// A motion chosen, saved or deleted goes up as a motion record (updatePhotoMotionDic),
// on the pop-up's `activated`; the Max switch reports updatePhotoMotionMax. The timing
// reaches the motion at the end of editing, before a motion preview and before the
// duration's apply-to-all. The logic is PhotoMotionPanelLogic's; the person's motions
// are CustomKenBurns's, written to the settings at once. A save or delete the settings
// refuse is said in an alert and not shown as done; saved motions mended or removed as
// they were read are said once, when the panel gets its services.
//
// Threads: GUI thread only.

#include "Fenmoor/Editors/OptionPanel.h"
#include "Fenmoor/Timeline/Edit/CustomKenBurns.h"
#include "Fenmoor/Timeline/Edit/PhotoMotionPanelLogic.h"

#include <memory>

class MaxHelpViewController;
class MotionNameAsker;
class MotionTimingControls;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class PhotoMotionViewController : public OptionPanel {
    Q_OBJECT
public:
    explicit PhotoMotionViewController(QWidget* parent = nullptr);
    ~PhotoMotionViewController() override;

    void startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem>& item) override;
    void endEditting() override;
    void becomeCustomMotion() override;
    void previewMotionInMotionCrop() override;
    // Also tells the person, once, of saved motions mended or removed when they were read.
    void setServices(const EditorUiServices& services) override;

    // The name sheet's asker in place of the real sheet (not owned; null restores it).
    void setMotionNameAsker(MotionNameAsker* asker) { nameAsker_ = asker; }

    PhotoMotionPanelLogic& logic() { return logic_; }
    const CustomKenBurns& kenBurns() const { return kenBurns_; }
    MotionTimingControls* timing() const { return timing_; }
    QComboBox* ppBtnMotion() const { return ppBtnMotion_; }
    QPushButton* btnSave() const { return btnSave_; }
    QPushButton* btnDelete() const { return btnDelete_; }
    QCheckBox* btnMax() const { return btnMax_; }
    QPushButton* btnMaxHelp() const { return btnMaxHelp_; }
    QPushButton* btnApplyMotionToAll() const { return btnApplyMotionToAll_; }
    QPushButton* btnApplyMotionDurationToAll() const { return btnApplyMotionDurationToAll_; }
    QPushButton* btnApplyMaxToAll() const { return btnApplyMaxToAll_; }
    MaxHelpViewController* vCtrlMaxHelper() const { return vCtrlMaxHelper_; }

    // The controls' actions.
    void saveMotion();
    void deleteMotion();
    void maxHelp();
    void applyMotionToAll();
    void applyMotionDurationToAll();
    void applyMaxToAll();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void controlTextDidEndEditing(QLineEdit* field, const QString& savedText) override;

private:
    void updateKenBurns();
    void showValues();
    void layoutControls();
    void motionChosen(int index);
    void report(const std::optional<QVariantMap>& record);
    // An alert with why the settings could not be written, when that was the failure.
    void tellSettingsError(const QString& message);

    CustomKenBurns kenBurns_;
    PhotoMotionPanelLogic logic_ {kenBurns_};
    std::unique_ptr<MotionNameAsker> sheetAsker_;
    MotionNameAsker* nameAsker_ = nullptr;
    MotionTimingControls* timing_;
    QLabel* lblMotion_;
    QComboBox* ppBtnMotion_;
    QPushButton* btnSave_;
    QPushButton* btnDelete_;
    QCheckBox* btnMax_;
    QPushButton* btnMaxHelp_;
    QPushButton* btnApplyMotionToAll_;
    QPushButton* btnApplyMotionDurationToAll_;
    QPushButton* btnApplyMaxToAll_;
    MaxHelpViewController* vCtrlMaxHelper_;
    bool toldReadNotes_ = false;
};
