/*
 * Runs the option panel that sets a slideshow block's background: a colour mode with four kinds, a
 * picture mode, and a back colour beside them. Starting an edit loads the item into the controls;
 * from then on a handler updates the views, writes to the item and then tells the delegate. Mode,
 * kind and the three background colours travel together as one BackgroundChoice read from the
 * controls, while the picture path, the back switch and the back colour are set on the item
 * singly. item() is the gate: while it is null, nothing is written to a model.
 */
#include "SlideshowBGViewController.h"

#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Timeline/Common/PictureFileReader.h"

#include "GradientDisplayView.h"
#include "Panel/ColorWell.h"
#include "Panel/DisplayViews.h"
#include "Panel/PanelControls.h"
#include "SlideshowBGItem.h"

#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/Control/ChooserFolders.h"
#include "Fenmoor/Source/Control/FileChooser.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Timeline/Common/PictureFileReader.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QImageReader>
#include <QPushButton>
#include <QRadioButton>

using fm::panel::BackgroundChoice;
using fm::panel::SlideshowBGPanelLogic;

namespace {

constexpr int kImagePreviewWidth = 100;
constexpr int kImagePreviewHeight = 56;

// The picture scaled down as it is read (the preview is small).
QImage previewImage(const QString& path)
{
    if (path.isEmpty()) {
        return {};
    }
    // The reader is borrowed from file, so file has to stay alive until read() has run.
    fm::PictureFileReader file(path);
    QImageReader& reader = file.reader();
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // A format that cannot tell its size before decoding skips the scaling and is read in full.
    if (full.isValid() && !full.isEmpty()) {
        // Twice the preview's size, 200 x 112. A 4000 x 3000 picture is over the box and is read
        // as 149 x 112; one that fits is read as it is, since scaling here would only enlarge it.
        const QSize box(kImagePreviewWidth * 2, kImagePreviewHeight * 2);
        if (full.width() > box.width() || full.height() > box.height()) {
            reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio));
        }
    }
    return reader.read();
}

// The view stays hidden until switchToMode() or switchToKind() shows it, so the constructor has to
// call both before the panel shows any settings.
QWidget* plainView(QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->hide();
    return view;
}

} // namespace

SlideshowBGViewController::SlideshowBGViewController(QWidget* parent)
    : OptionPanel(fm::editors::PanelKind::Background, parent)
{
    QWidget* body = vBackgroundView();
    mtxDisplayMode_ = new QButtonGroup(this);
    rbColor_ = new QRadioButton(tr("Color"), body);
    rbImage_ = new QRadioButton(tr("Image"), body);
    for (QRadioButton* b : {rbColor_, rbImage_}) {
        b->setFont(modeTitleFont());
        QPalette pal = b->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        b->setPalette(pal);
    }
    // The ids are the row numbers that switchToMode(), chooseBackgroundMode() and choice() work
    // with: 0 for colour, 1 for picture.
    mtxDisplayMode_->addButton(rbColor_, 0);
    mtxDisplayMode_->addButton(rbImage_, 1);
    rbColor_->setChecked(true);

    vColorSettingView_ = plainView(body);
    vImageSettingView_ = plainView(body);
    ppBtnColorMode_ = new QComboBox(vColorSettingView_);
    ppBtnColorMode_->setFont(fm::look::uiFont(11));
    // An entry's position is the kind itself: the index goes unchanged into switchToKind() and
    // choice(). Reordering the entries would change what gets stored.
    ppBtnColorMode_->addItems(
        {tr("None"), tr("Single Color"), tr("Vertical Gradient"), tr("Horizontal Gradient")});
    ppBtnColorMode_->setAccessibleName(tr("Color Kind"));
    vSingleColorView_ = plainView(vColorSettingView_);
    vGradientColorView_ = plainView(vColorSettingView_);
    clwlSingleColor_ = new ColorWell(vSingleColorView_);
    clwlSingleColor_->setAccessibleName(tr("Color"));
    clwlGradientColorFrom_ = new ColorWell(vGradientColorView_);
    clwlGradientColorFrom_->setAccessibleName(tr("From Color"));
    clwlGradientColorTo_ = new ColorWell(vGradientColorView_);
    clwlGradientColorTo_->setAccessibleName(tr("To Color"));
    vColorDisplayView_ = new GradientDisplayView(vColorSettingView_);
    vColorDisplayView_->setAccessibleName(tr("Background Swatch"));

    vImageDisplayView_ = new RatioImageDisplayView(vImageSettingView_);
    btnSelect_ = new QPushButton(tr("Select"), vImageSettingView_);
    btnClear_ = new QPushButton(tr("Clear"), vImageSettingView_);
    for (QPushButton* b : {btnSelect_, btnClear_}) {
        b->setFont(fm::look::uiFont(11));
    }

    btnBackEnable_ = panelCheckBox(tr("Back Color"), body);
    clwlBackColor_ = new ColorWell(body);
    clwlBackColor_->setAccessibleName(tr("Back Color"));

    // idClicked, and activated and clicked below, come from the person's action and not from
    // setChecked() or setCurrentIndex(), so loading an item into these controls does not run their
    // handlers.
    connect(
        mtxDisplayMode_, &QButtonGroup::idClicked, this, &SlideshowBGViewController::chooseBackgroundMode);
    connect(ppBtnColorMode_, &QComboBox::activated, this, &SlideshowBGViewController::chooseColorMode);
    // These three wells can share one slot because colorWellChange() reads all the colours through
    // choice() and needs no argument. The back colour is no part of the choice and has its own
    // slot.
    for (ColorWell* well : {clwlSingleColor_, clwlGradientColorFrom_, clwlGradientColorTo_}) {
        connect(well, &ColorWell::colorChanged, this, &SlideshowBGViewController::colorWellChange);
    }
    connect(btnSelect_, &QPushButton::clicked, this, &SlideshowBGViewController::chooseImage);
    connect(btnClear_, &QPushButton::clicked, this, &SlideshowBGViewController::clearImage);
    connect(btnBackEnable_, &QCheckBox::clicked, this, &SlideshowBGViewController::enableBack);
    connect(clwlBackColor_, &ColorWell::colorChanged, this, &SlideshowBGViewController::changeBackColor);

    // A throwaway item supplies the starting values, so the defaults stay defined in
    // SlideshowBGItem alone.
    const SlideshowBGItem fresh;
    clwlSingleColor_->setColor(fresh.clSingleColor());
    clwlGradientColorFrom_->setColor(fresh.clGradientColorFrom());
    clwlGradientColorTo_->setColor(fresh.clGradientColorTo());
    clwlBackColor_->setColor(fresh.clBackColor());
    btnBackEnable_->setChecked(fresh.bBackEnable());
    switchToMode(0);
    switchToKind(0);
    layoutControls();
}

QFont SlideshowBGViewController::modeTitleFont()
{
    return fm::look::uiFont(fm::look::kStoredTitleFamily, 11);
}

// Null when nothing is being edited, so callers test it first. The cast is unchecked and relies on
// the edited model being a SlideshowBGItem. The pointer does not own the item: fetch it anew in
// each handler rather than keep it.
SlideshowBGItem* SlideshowBGViewController::item() const
{
    return isEditting() ? static_cast<SlideshowBGItem*>(editedModel().get()) : nullptr;
}

void SlideshowBGViewController::setServices(const EditorUiServices& services)
{
    OptionPanel::setServices(services);
    for (ColorWell* well : {clwlSingleColor_, clwlGradientColorFrom_, clwlGradientColorTo_, clwlBackColor_}) {
        well->setChooser(services.colors);
    }
}

void SlideshowBGViewController::startEdittingSlideshowBGItem(const std::shared_ptr<SlideshowBGItem>& item)
{
    // Has to come first: item() looks at the base's editing state, and a null there means no edit
    // began and the controls are left alone.
    OptionPanel::startEdittingSlideshowBGItem(item);
    if (!this->item()) {
        return;
    }
    const BackgroundChoice start = SlideshowBGPanelLogic::choiceOf(*item);
    // The wells are filled before switchToKind(), which draws the swatch from their colours.
    clwlSingleColor_->setColor(start.single);
    clwlGradientColorFrom_->setColor(start.from);
    clwlGradientColorTo_->setColor(start.to);
    // The colour kind is written back when editing ends, in either mode: it shows the
    // item's own, also under a picture, so opening and closing changes nothing.
    if (start.kind >= 0 && start.kind < fm::panel::kBackgroundKindCount) {
        switchToKind(start.kind);
    }
    if (start.mode == SlideshowBGItem::kBackgroundColor) {
        switchToMode(0);
    } else if (start.mode == SlideshowBGItem::kBackgroundPicture) {
        switchToMode(1);
        // Loads the preview; the path it also sets on the item is the item's own, so the value
        // stays the same.
        updateImagePath(item->strImagePath());
    }
    btnBackEnable_->setChecked(item->bBackEnable());
    clwlBackColor_->setColor(item->clBackColor());
    clwlBackColor_->setEnabled(item->bBackEnable());
}

// Empties only the swatch and the preview. The wells, the buttons and the kind keep their last
// values until the next edit loads its own.
void SlideshowBGViewController::endEditting()
{
    // Nothing is read back: every change reached the item as it was made.
    vColorDisplayView_->clColorFrom = Qt::transparent;
    vColorDisplayView_->clColorTo = Qt::transparent;
    vColorDisplayView_->update();
    vImageDisplayView_->imgDisplayImage = {};
    vImageDisplayView_->update();
    OptionPanel::endEditting();
}

BackgroundChoice SlideshowBGViewController::choice() const
{
    // checkedId() is -1 when no button is checked; that counts as 0, the colour mode.
    return {std::max(0, mtxDisplayMode_->checkedId()), ppBtnColorMode_->currentIndex(),
        clwlSingleColor_->color(), clwlGradientColorFrom_->color(), clwlGradientColorTo_->color()};
}

// Passes on the state of all the choice's controls, not just the changed one. A control that did
// not show the item's value would therefore overwrite it, which is why the edit's start loads them
// all.
void SlideshowBGViewController::writeChoice()
{
    if (SlideshowBGItem* background = item()) {
        SlideshowBGPanelLogic::write(*background, choice());
    }
}

// Call it after the item has been changed, so that the delegate finds the new values there.
void SlideshowBGViewController::backgroundDidChange()
{
    if (oDelegate() && item()) {
        oDelegate()->updateSlideshowBorder();
    }
}

// Takes 0 or 1 only: button() gives null for another id, and it is used unchecked. Changes the
// panel, not the item.
void SlideshowBGViewController::switchToMode(int row)
{
    mtxDisplayMode_->button(row)->setChecked(true);
    vColorSettingView_->setVisible(row == 0);
    vImageSettingView_->setVisible(row == 1);
}

void SlideshowBGViewController::switchToKind(int index)
{
    ppBtnColorMode_->setCurrentIndex(index);
    vSingleColorView_->setVisible(index == fm::panel::kKindSingle);
    vGradientColorView_->setVisible(index == fm::panel::kKindVertical || index == fm::panel::kKindHorizontal);
    // Comes after setCurrentIndex(), because the swatch is worked out from the kind that choice()
    // reads back from the pop-up.
    updateSwatch();
}

void SlideshowBGViewController::updateSwatch()
{
    // When there is no swatch for the choice, the last one stays on view.
    if (const auto swatch = SlideshowBGPanelLogic::swatchOf(choice())) {
        vColorDisplayView_->clColorFrom = swatch->from;
        vColorDisplayView_->clColorTo = swatch->to;
        vColorDisplayView_->enumGradientDirection = swatch->direction;
        vColorDisplayView_->update();
    }
}

void SlideshowBGViewController::chooseBackgroundMode(int row)
{
    if (item() && (row == 0 || row == 1)) {
        switchToMode(row);
        writeChoice();
        backgroundDidChange();
    }
}

void SlideshowBGViewController::chooseColorMode(int index)
{
    if (item() && index >= 0 && index < fm::panel::kBackgroundKindCount) {
        switchToKind(index);
        // The switch goes first, as writeChoice() takes the kind from the pop-up.
        writeChoice();
        backgroundDidChange();
    }
}

void SlideshowBGViewController::colorWellChange()
{
    if (item()) {
        updateSwatch(); // a colour the shown kind does not use leaves the swatch as it is
        writeChoice();
        backgroundDidChange();
    }
}

void SlideshowBGViewController::chooseImage()
{
    if (!item() || !services().files) {
        return;
    }
    fm::ChooserRequest request;
    request.title = tr("Choose a Background Image");
    request.prompt = tr("Select");
    request.nameFilters = SlideshowBGPanelLogic::imageNameFilters();
    request.directory = fm::ChooserFolders::startFolder(fm::ChooserFolders::Kind::BackgroundPicture);
    const QStringList chosen = services().files->openFiles(request);
    // Done before the file is checked, so a choice refused below is passed on too.
    fm::ChooserFolders::remember(fm::ChooserFolders::Kind::BackgroundPicture, chosen);
    if (chosen.isEmpty()) {
        return;
    }
    const QString path = chosen.first();
    // Checked before anything is written, so a refused file leaves the item and the preview as
    // they were. The alert needs an asker; the refusal does not.
    if (!SlideshowBGPanelLogic::isReadableImage(path)) {
        if (services().asker) {
            services().asker->alert(tr("This File Is Not a Picture"),
                tr("\u201c%1\u201d cannot be read as an image, so the background keeps its picture.")
                    .arg(QFileInfo(path).fileName()));
        }
        return;
    }
    // Both calls ask item() again, so no path is written if the edit ended while the chooser was
    // open.
    updateImagePath(path);
    backgroundDidChange();
}

void SlideshowBGViewController::clearImage()
{
    if (item()) {
        // An empty path gives a null preview, and the item then draws no picture. The mode stays
        // as it is.
        updateImagePath({});
        backgroundDidChange();
    }
}

// Sets the path directly, as BackgroundChoice does not carry it. Telling the delegate is left to
// the caller, so that loading an item does not report a change.
void SlideshowBGViewController::updateImagePath(const QString& path)
{
    if (SlideshowBGItem* background = item()) {
        background->setStrImagePath(path);
    }
    vImageDisplayView_->imgDisplayImage = previewImage(path);
    vImageDisplayView_->update();
}

void SlideshowBGViewController::enableBack(bool on)
{
    if (SlideshowBGItem* background = item()) {
        background->setBBackEnable(on);
        // Keeps the rule set at the start of an edit: the back colour can be changed only while
        // the back is on.
        clwlBackColor_->setEnabled(on);
        backgroundDidChange();
    }
}

void SlideshowBGViewController::changeBackColor(const QColor& color)
{
    if (SlideshowBGItem* background = item()) {
        background->setClBackColor(color);
        backgroundDidChange();
    }
}

void SlideshowBGViewController::resizeEvent(QResizeEvent* event)
{
    OptionPanel::resizeEvent(event);
    layoutControls();
}

// Places the controls by hand, so it runs again at each resize. Positions inside the setting views
// are relative to those views, not to the body.
void SlideshowBGViewController::layoutControls()
{
    const int w = vBackgroundView()->width();
    constexpr int margin = 12, swatchWidth = 80, wellWidth = 44, settingTop = 38, settingHeight = 90;
    rbColor_->setGeometry(margin, 10, 80, 20);
    rbImage_->setGeometry(margin + 90, 10, 80, 20);
    // Both setting views take the same rectangle, since switchToMode() shows one at a time.
    for (QWidget* v : {vColorSettingView_, vImageSettingView_}) {
        v->setGeometry(0, settingTop, w, settingHeight);
    }
    // What is left beside the swatch: at w = 300 it is 300 - 24 - 80 - 10 = 186, so the pop-up
    // spans 12 to 198 and the swatch starts at 208.
    const int left = w - 2 * margin - swatchWidth - 10;
    ppBtnColorMode_->setGeometry(margin, 0, left, 24);
    vColorDisplayView_->setGeometry(w - margin - swatchWidth, 0, swatchWidth, 58);
    vSingleColorView_->setGeometry(margin, 34, left, 24);
    clwlSingleColor_->setGeometry(0, 0, wellWidth, 24);
    vGradientColorView_->setGeometry(margin, 34, left, 24);
    clwlGradientColorFrom_->setGeometry(0, 0, wellWidth, 24);
    clwlGradientColorTo_->setGeometry(wellWidth + 8, 0, wellWidth, 24);

    vImageDisplayView_->setGeometry(margin, 0, kImagePreviewWidth, kImagePreviewHeight);
    btnSelect_->setGeometry(w - margin - 80, 0, 80, 24);
    btnClear_->setGeometry(w - margin - 80, 32, 80, 24);

    // The back colour's row lies below the setting views, at 38 + 90 + 10 = 138, and so stays
    // visible in both modes.
    btnBackEnable_->setGeometry(margin, settingTop + settingHeight + 10, 120, 22);
    clwlBackColor_->setGeometry(w - margin - wellWidth, settingTop + settingHeight + 10, wellWidth, 22);
}
