// The motion, text motion and transition panels on fixture clips: the motion panel on a
// standard, a user and the custom motion, its Max help and its name sheet; the text
// card's panel on a hand-set motion; the transition panel open and closed.
#include "gallery/Gallery.h"

#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Edit/MaxHelpViewController.h"
#include "Fenmoor/Timeline/Edit/MotionNameWindowController.h"
#include "Fenmoor/Timeline/Edit/Panel/TopTitleView.h"
#include "Fenmoor/Timeline/Edit/PhotoMotionViewController.h"
#include "Fenmoor/Timeline/Edit/TextMotionViewController.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"
#include "Fenmoor/Timeline/Edit/TransitionViewController.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Used for the open panels and by closedShot, so the open and closed pictures of a panel have the
// same width.
constexpr int kPanelWidth = 270;

// The person's motions of these pages live in a scratch folder, not in their settings.
class ScratchSettings {
public:
    // setPath affects QSettings objects made after the call, so this object has to be built before
    // the panel that might create them.
    ScratchSettings() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path()); }
    ~ScratchSettings()
    {
        // The destructor body runs before dir_ is destroyed, so settings point back at the
        // standard location before the scratch folder is deleted.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }

private:
    QTemporaryDir dir_;
};

// Answers the name question at once with a fixed name, so saveMotion can run through without a
// person at the sheet.
class OneName : public MotionNameAsker {
public:
    std::optional<QString> askMotionName(QWidget*) override { return QStringLiteral("Mine"); }
};

// The expansion flag is put back after the shot, but the height stays at 20. A caller that goes on
// using the panel has to resize it, as motionPanels does before its video clip.
void closedShot(fm::gallery::Shots& shots, const QString& name, OptionPanel& panel)
{
    panel.vTopTitleView()->setBIsExpansion(false);
    panel.resize(kPanelWidth, 20);
    shots.shot(name, &panel);
    panel.vTopTitleView()->setBIsExpansion(true);
}

void motionPanels(fm::gallery::Shots& shots)
{
    // Declared first, so the redirected settings are in place before the panel is built and last
    // until after it is destroyed.
    const ScratchSettings settings;
    PhotoMotionViewController panel;
    panel.resize(kPanelWidth, 200);
    OneName mine;
    panel.setMotionNameAsker(&mine);
    // The paths are empty, so this clip has no picture file behind it; the panel is shown for the
    // clip's motion.
    auto photo = PhotoLineItem::itemWithSourceImagePath({}, {});
    photo->oMotionItem()->setStrMotionName(QStringLiteral("ZoomIn"));
    panel.startEdittingPhotoLineItem(photo);
    shots.shot(QStringLiteral("panels-motion-standard"), &panel);
    // From here one panel is carried from state to state: the standard motion becomes custom, then
    // the custom one is saved under the name the asker gives. Each shot depends on the calls
    // before it, so the order matters.
    panel.becomeCustomMotion();
    shots.shot(QStringLiteral("panels-motion-custom"), &panel);
    panel.saveMotion();
    shots.shot(QStringLiteral("panels-motion-user"), &panel);
    panel.show();
    panel.maxHelp();
    // The help has its own widget, which is shot instead of the panel and hidden again before the
    // panel's next pictures.
    shots.shot(QStringLiteral("panels-motion-max-help"), panel.vCtrlMaxHelper());
    panel.vCtrlMaxHelper()->hide();
    panel.endEditting();
    shots.shot(QStringLiteral("panels-motion-idle"), &panel);
    closedShot(shots, QStringLiteral("panels-motion-closed"), panel);

    auto video = PhotoLineItem::itemWithVideoPath({});
    // The durations and the motion's end are set before editing starts. The motion ends at 5
    // within a duration of 12, so the two values stay apart in the picture.
    video->oMotionItem()->setDMaxDuration(12);
    video->oMotionItem()->setDUIDuration(12);
    video->oMotionItem()->setDUIMotionEndAt(5);
    panel.resize(kPanelWidth, 200);
    panel.startEdittingPhotoLineItem(video);
    shots.shot(QStringLiteral("panels-motion-video"), &panel);
    panel.endEditting();

    // The sheet is shot on its own, with the text put straight into its field; it is not run as a
    // dialog, so nothing here waits for an answer.
    MotionNameWindowController sheet;
    sheet.edtName()->setText(QStringLiteral("Slow drift"));
    shots.shot(QStringLiteral("panels-motion-name-sheet"), &sheet);
}

void textMotionPanel(fm::gallery::Shots& shots)
{
    TextMotionViewController panel;
    panel.resize(kPanelWidth, 180);
    auto card = PhotoLineItem::itemWithText(QStringLiteral("Card"));
    card->oMotionItem()->setStrMotionName(QStringLiteral("Custom"));
    panel.startEdittingPhotoLineItem(card);
    shots.shot(QStringLiteral("panels-text-motion-custom"), &panel);
    panel.endEditting();
    // The motion is changed between two editing sessions, not under a running one, and the second
    // start hands the same card to the panel again.
    card->makeMotionDownToUp();
    panel.startEdittingPhotoLineItem(card);
    shots.shot(QStringLiteral("panels-text-motion-down-to-up"), &panel);
    closedShot(shots, QStringLiteral("panels-text-motion-closed"), panel);
}

void transitionPanel(fm::gallery::Shots& shots)
{
    // The panel is given a plain pointer to this controller. Declaring it before the panel makes
    // it outlive the panel, since locals are destroyed in reverse order.
    QuartzPreviewController library(std::make_shared<RenderController>());
    TransitionViewController panel;
    panel.setOQuartzPreviewController(&library);
    panel.resize(kPanelWidth, 176);
    auto transition = std::make_shared<TransitionItem>();
    transition->setStrTransitionName(QStringLiteral("Circle Close.qtz"));
    transition->setDDuration(2.0);
    panel.startEdittingTransitionItem(transition);
    shots.shot(QStringLiteral("panels-transition-open"), &panel);
    // The same item is edited again with its name and duration unchanged, so the used flag is what
    // sets this shot apart from the open one.
    transition->setBBeUsed(false);
    panel.endEditting();
    panel.startEdittingTransitionItem(transition);
    shots.shot(QStringLiteral("panels-transition-unused"), &panel);
    closedShot(shots, QStringLiteral("panels-transition-closed"), panel);
}

// Each part builds its own panels and items. The scratch settings are local to motionPanels and
// are gone again before the text and transition panels are made.
void panelsA(fm::gallery::Shots& shots)
{
    motionPanels(shots);
    textMotionPanel(shots);
    transitionPanel(shots);
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("panels-motion"), panelsA);
