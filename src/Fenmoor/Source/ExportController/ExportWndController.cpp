/*
 * Runs the export dialog: one window with a movie page and a DVD page, of which shareVideoFormat
 * fills and shows the one for a share type. Edits and picks are written straight into logic_, and
 * the height, resolution text, disc status and template tiles are read back from it. The DVD
 * writer's news arrives through the listener calls and ends in updateDVDBurnStatus, which turns
 * Share on or off. share checks the settings, asks before a disc's data is erased and accepts the
 * dialog; cancel rejects it.
 */
#include "Fenmoor/Source/ExportController/ExportWndController.h"

#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/Control/DesktopServices.h"
#include "Fenmoor/Source/Control/FileChooser.h"
#include "Fenmoor/Source/Control/OpenOrTell.h"
#include "Fenmoor/Source/ExportController/ExportBackViews.h"
#include "Fenmoor/Source/ExportController/ExportTargets.h"
#include "Fenmoor/Source/View/ElidedPathLabel.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Source/View/ShownOverOwner.h"
#include "QuorvinDVDMake/DVDMenu.h"
#include "platform/foundation/Log.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using fm::exporting::ExportWndLogic;

namespace {

// The DVD page's labels share one width, so that rows of the nested views line up.
QLabel* dvdLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(80);
    return label;
}

QPushButton* smallButton(const QString& text, const QString& accessible, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAccessibleName(accessible);
    return b;
}

} // namespace

// --- SingleMenuView ---

SingleMenuView::SingleMenuView(
    ExportWndController& window, int index, std::shared_ptr<DVDMenu> page, QWidget* parent)
    : QWidget(parent)
    , window_(window)
    , index_(index)
    , page_(std::move(page))
{
    // index_ is the tile's place among the pages of the aspect now shown, so it means nothing once
    // the aspect changes; loadMenuView then makes new tiles. A tile without a page is allowed and
    // gets an empty name.
    setFixedSize(ExportWndLogic::kTileWidth, ExportWndLogic::kTileHeight);
    setAccessibleName(page_ ? page_->name() : QString());
    setCursor(Qt::PointingHandCursor);
}

bool SingleMenuView::isChoose_() const
{
    // The tile keeps no chosen flag. The logic holds the one choice, so two tiles cannot both be
    // marked, but a new choice shows only after a repaint, which chooseMenuItem of the window asks
    // for.
    return window_.logic().chosenTile() == index_;
}

QRect SingleMenuView::imageRect() const
{
    // The margin of 10 leaves room for the frame of a chosen tile, which paintEvent draws 5 in
    // from the edge.
    return rect().adjusted(10, 10, -10, -10);
}

void SingleMenuView::chooseTheItem()
{
    window_.chooseMenuItem(index_);
}

void SingleMenuView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        chooseTheItem();
    }
}

void SingleMenuView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage picture = window_.thumbnailOf(page_);
    // Type 0 is 4:3; the others, and a missing page, are taken as 16:9.
    const double aspect = page_ && page_->aspectType() == 0 ? 4.0 / 3.0 : 16.0 / 9.0;
    const QRectF area(imageRect());
    // Fits the page's shape to the width first, then to the height if that came out too tall. In
    // an area of 100 x 60 a 4:3 page would be 100 x 75, so it becomes 80 x 60. The picture is
    // stretched to this shape whatever its own size is.
    QSizeF fitted(area.width(), area.width() / aspect);
    if (fitted.height() > area.height()) {
        fitted = QSizeF(area.height() * aspect, area.height());
    }
    const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    if (!picture.isNull()) {
        p.drawImage(target, picture);
    } else {
        p.fillRect(target, fm::look::grey(0.2));
    }
    if (isChoose_()) {
        const QRectF frame = QRectF(rect()).adjusted(5, 5, -5, -5);
        p.setPen(QPen(QColor(Qt::yellow), 2));
        QColor fill(Qt::yellow);
        fill.setAlphaF(0.1f);
        p.setBrush(fill);
        p.drawRoundedRect(frame, 5, 5);
    }
}

// --- ExportWndController ---

ExportWndController::ExportWndController(Services services, QWidget* parent)
    : QDialog(parent)
    , services_(std::move(services))
    , logic_(services_.dataFolder, services_.tempFolder, services_.territory)
{
    // Without a check from the caller the real file system is asked; share() passes this on
    // without testing it, so it has to be set here.
    if (!services_.prepareFolder) {
        services_.prepareFolder = &fm::exporting::prepareExportFolder;
    }
    setModal(true);
    setFixedWidth(kWidth);
    // Over the main window at every opening, at the same place.
    fm::keepOverOwner(this);
    // The names come before the pages are built, since the line edits take their first text from
    // logic_.
    logic_.videoName = QStringLiteral("Movie");
    logic_.dvdName = QStringLiteral("DVD");

    backView_ = new QStackedWidget(this);
    buildMovieView();
    buildDVDView();
    backView_->addWidget(exportVideoView_);
    backView_->addWidget(exportDVDView_);

    btnShare_ = new QPushButton(QStringLiteral("Share"), this);
    btnShare_->setAccessibleName(QStringLiteral("Share"));
    // Return presses Share from the other fields too.
    btnShare_->setDefault(true);
    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel_->setAccessibleName(QStringLiteral("Cancel"));
    // The settings over the middle background, the buttons over the bottom one.
    middleBackView_ = new ExportMiddleBackView(this);
    auto* middle = new QVBoxLayout(middleBackView_);
    middle->setContentsMargins(20, 16, 20, 12);
    middle->addWidget(backView_);
    bottomBackView_ = new ExportBottomBackBiew(this);
    bottomBackView_->setMinimumHeight(ExportBottomBackBiew::kBorder);
    auto* buttons = new QHBoxLayout(bottomBackView_);
    buttons->setContentsMargins(20, 8, 20, 8);
    buttons->addStretch(1);
    buttons->addWidget(btnCancel_);
    buttons->addWidget(btnShare_);
    // On a screen too short for the window the settings scroll; the buttons stay in view.
    middleScroll_ = new QScrollArea(this);
    middleScroll_->setFrameShape(QFrame::NoFrame);
    middleScroll_->setWidgetResizable(true);
    middleScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    middleScroll_->setFocusPolicy(Qt::NoFocus);
    middleScroll_->setWidget(middleBackView_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(middleScroll_, 1);
    layout->addWidget(bottomBackView_);
    connect(btnShare_, &QPushButton::clicked, this, &ExportWndController::share);
    connect(btnCancel_, &QPushButton::clicked, this, &ExportWndController::cancel);

    // Only now do the burner list, the status label and the Share button all exist. The listener
    // calls use all three, so the listener is set after the widgets are made.
    initDVDDeviceName();
    services_.burner->setListener(this);
    // Fills the window as a movie export, so that it is complete before a caller names the real
    // target.
    shareVideoFormat(kExportShareMovie, 0.0, QSizeF(1280, 720));
}

ExportWndController::~ExportWndController()
{
    // The burner holds a plain pointer to this window and does not own it; left in place, its next
    // report would call a destroyed object.
    services_.burner->setListener(nullptr);
}

void ExportWndController::buildMovieView()
{
    exportVideoView_ = new QWidget(this);
    imgExportType_ = new QLabel(exportVideoView_);
    imgExportType_->setFixedSize(40, 40);
    lblExportType_ = new QLabel(exportVideoView_);
    lblExportType_->setFont(fm::look::uiFont(15, true));
    lblExportInfo_ = new QLabel(exportVideoView_);
    lblExportInfo_->setWordWrap(true);
    auto* head = new QHBoxLayout;
    head->addWidget(imgExportType_, 0, Qt::AlignTop);
    auto* headText = new QVBoxLayout;
    headText->addWidget(lblExportType_);
    headText->addWidget(lblExportInfo_);
    head->addLayout(headText, 1);

    edtVideoName_ = new QLineEdit(logic_.videoName, exportVideoView_);
    edtVideoName_->setAccessibleName(QStringLiteral("Movie name"));
    // Each keystroke goes into logic_ at once. There is no separate step that gathers the fields
    // at Share, and Cancel does not put old values back.
    connect(edtVideoName_, &QLineEdit::textChanged, this, [this](const QString& t) { logic_.videoName = t; });
    lblSavePath_ = new ElidedPathLabel(exportVideoView_);
    lblSavePath_->setAccessibleName(QStringLiteral("Movie folder"));
    lblSavePath_->setMinimumWidth(120);
    auto* change = smallButton(
        QStringLiteral("Change\u2026"), QStringLiteral("Choose the movie folder"), exportVideoView_);
    auto* show
        = smallButton(QStringLiteral("Show"), QStringLiteral("Show the movie folder"), exportVideoView_);
    connect(change, &QPushButton::clicked, this, &ExportWndController::changePath);
    connect(show, &QPushButton::clicked, this, &ExportWndController::openPath);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(lblSavePath_, 1);
    folderRow->addWidget(change);
    folderRow->addWidget(show);

    popVideoFormat_ = new QComboBox(exportVideoView_);
    popVideoFormat_->setAccessibleName(QStringLiteral("Video format"));
    // activated comes from the person's picks alone, so refilling the list in shareVideoFormat
    // does not call chooseVideoFormat.
    connect(popVideoFormat_, &QComboBox::activated, this, &ExportWndController::chooseVideoFormat);
    popFrameRate_ = new QComboBox(exportVideoView_);
    popFrameRate_->setAccessibleName(QStringLiteral("Frame rate"));
    popFrameRate_->addItems(ExportWndLogic::frameRateTitles());
    popFrameRate_->setCurrentIndex(logic_.frameRateIndex);
    // currentIndexChanged also answers to changes made by code, so it is connected after the first
    // index is set.
    connect(
        popFrameRate_, &QComboBox::currentIndexChanged, this, [this](int i) { logic_.frameRateIndex = i; });
    popBitRate_ = new QComboBox(exportVideoView_);
    popBitRate_->setAccessibleName(QStringLiteral("Bit rate"));
    popBitRate_->addItems(ExportWndLogic::bitRateTitles());
    popBitRate_->setCurrentIndex(logic_.bitRateIndex);
    connect(popBitRate_, &QComboBox::currentIndexChanged, this, [this](int i) { logic_.bitRateIndex = i; });
    lblResolution_ = new QLabel(exportVideoView_);
    lblResolution_->setWordWrap(true);
    lblResolution_->setAccessibleName(QStringLiteral("Resolution"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), edtVideoName_);
    form->addRow(QStringLiteral("Save to:"), folderRow);
    form->addRow(QStringLiteral("Format:"), popVideoFormat_);
    form->addRow(QStringLiteral("Frame rate (fps):"), popFrameRate_);
    form->addRow(QStringLiteral("Bit rate (kbit/s):"), popBitRate_);
    form->addRow(QStringLiteral("Resolution:"), lblResolution_);
    auto* layout = new QVBoxLayout(exportVideoView_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(head);
    layout->addSpacing(12);
    layout->addLayout(form);
    layout->addStretch(1);
}

void ExportWndController::buildDVDView()
{
    exportDVDView_ = new QWidget(this);
    popBurnType_ = new QComboBox(exportDVDView_);
    popBurnType_->setAccessibleName(QStringLiteral("Make"));
    // The row picked is stored as saveDVDType_ just as it is, so the order of these titles has to
    // follow the burn type values. burnTypeChanged accepts 0 to 3, one for each title.
    popBurnType_->addItems({QStringLiteral("A disc"), QStringLiteral("A DVD folder"),
        QStringLiteral("A DVD folder (.dvdmedia)"), QStringLiteral("A disc image (.iso)")});
    connect(popBurnType_, &QComboBox::activated, this, &ExportWndController::burnTypeChanged);

    burnDVDView_ = new QWidget(exportDVDView_);
    popDeviceName_ = new QComboBox(burnDVDView_);
    popDeviceName_->setAccessibleName(QStringLiteral("Burner"));
    // As with the format list, filling the list by code does not count as a pick;
    // initDVDDeviceName can clear and refill it without a status check each time.
    connect(popDeviceName_, &QComboBox::activated, this, &ExportWndController::dvdDeviceChanged);
    lblBurnStart_ = new QLabel(burnDVDView_);
    lblBurnStart_->setAccessibleName(QStringLiteral("Disc status"));
    auto* burnForm = new QFormLayout(burnDVDView_);
    burnForm->setContentsMargins(0, 0, 0, 0);
    burnForm->addRow(dvdLabel(QStringLiteral("Burner:"), burnDVDView_), popDeviceName_);
    burnForm->addRow(dvdLabel(QString(), burnDVDView_), lblBurnStart_);

    burnISOView_ = new QWidget(exportDVDView_);
    lblSaveDVDPath_ = new ElidedPathLabel(burnISOView_);
    lblSaveDVDPath_->setAccessibleName(QStringLiteral("DVD folder"));
    lblSaveDVDPath_->setMinimumWidth(120);
    auto* change
        = smallButton(QStringLiteral("Change\u2026"), QStringLiteral("Choose the DVD folder"), burnISOView_);
    auto* show = smallButton(QStringLiteral("Show"), QStringLiteral("Show the DVD folder"), burnISOView_);
    connect(change, &QPushButton::clicked, this, &ExportWndController::changeDVDOuputDir);
    connect(show, &QPushButton::clicked, this, &ExportWndController::openDVDOutputDir);
    auto* isoRow = new QHBoxLayout(burnISOView_);
    isoRow->setContentsMargins(0, 0, 0, 0);
    isoRow->addWidget(dvdLabel(QStringLiteral("Save to:"), burnISOView_));
    isoRow->addWidget(lblSaveDVDPath_, 1);
    isoRow->addWidget(change);
    isoRow->addWidget(show);
    // The burner row and the folder row take turns in the same place; burnTypeChanged shows one
    // and hides the other.
    burnISOView_->hide();

    edtDVDName_ = new QLineEdit(logic_.dvdName, exportDVDView_);
    edtDVDName_->setAccessibleName(QStringLiteral("DVD name"));
    connect(edtDVDName_, &QLineEdit::textChanged, this, [this](const QString& t) { logic_.dvdName = t; });
    btnAddMenu_ = new QCheckBox(QStringLiteral("Add a DVD menu"), exportDVDView_);
    btnAddMenu_->setAccessibleName(QStringLiteral("Add a DVD menu"));
    btnAddMenu_->setChecked(logic_.exportDVDHaveMenu_);
    connect(btnAddMenu_, &QCheckBox::toggled, this, &ExportWndController::chooseHaveDVDMenu);

    menuShowBackView_ = new QWidget(exportDVDView_);
    menuShowBackView_->setFixedHeight(110);
    menuScroll_ = new QScrollArea(menuShowBackView_);
    // The strip keeps the size loadMenuView gives it instead of being squeezed into the view, so a
    // long row of templates scrolls sideways.
    menuScroll_->setWidgetResizable(false);
    menuScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    menuScroll_->setFrameShape(QFrame::NoFrame);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    menuBackView_ = new QWidget;
    menuBackView_->setAccessibleName(QStringLiteral("Menu templates"));
    menuBackView_->resize(ExportWndLogic::kTileMargin, ExportWndLogic::kTileHeight);
    menuScroll_->setWidget(menuBackView_);
    auto* menuLayout = new QVBoxLayout(menuShowBackView_);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->addWidget(menuScroll_);

    auto* aspectRow = new QHBoxLayout;
    matZoomSize_ = new QButtonGroup(this);
    // The ids are the stored values: 0 for 4:3 and 1 for 16:9, the numbers dvdMenuModeChanged
    // accepts. The TV buttons below count in the same way, 0 for NTSC and 1 for PAL, so the order
    // of the titles matters in both loops.
    int id = 0;
    for (const QString& title : {QStringLiteral("4:3"), QStringLiteral("16:9")}) {
        auto* b = new QRadioButton(title, exportDVDView_);
        b->setAccessibleName(QStringLiteral("Aspect ") + title);
        matZoomSize_->addButton(b, id++);
        aspectRow->addWidget(b);
    }
    aspectRow->addStretch(1);
    matZoomSize_->button(logic_.dvdZoomType_)->setChecked(true);
    // idClicked is sent for the person's clicks and not for setChecked, so dvdMenuModeChanged can
    // check the button itself without being called again.
    connect(matZoomSize_, &QButtonGroup::idClicked, this, &ExportWndController::dvdMenuModeChanged);
    auto* tvRow = new QHBoxLayout;
    matTVStandard_ = new QButtonGroup(this);
    id = 0;
    for (const QString& title : {QStringLiteral("NTSC"), QStringLiteral("PAL")}) {
        auto* b = new QRadioButton(title, exportDVDView_);
        b->setAccessibleName(title);
        matTVStandard_->addButton(b, id++);
        tvRow->addWidget(b);
    }
    tvRow->addStretch(1);
    matTVStandard_->button(logic_.tvStandardType_)->setChecked(true);
    connect(matTVStandard_, &QButtonGroup::idClicked, this,
        [this](int standard) { logic_.tvStandardType_ = standard; });

    auto* form = new QFormLayout;
    form->addRow(dvdLabel(QStringLiteral("Make:"), exportDVDView_), popBurnType_);
    // These two rows span the whole form. Their own labels have the same fixed width as the
    // others, which keeps the fields in one column.
    form->addRow(burnDVDView_);
    form->addRow(burnISOView_);
    form->addRow(dvdLabel(QStringLiteral("DVD name:"), exportDVDView_), edtDVDName_);
    auto* choices = new QFormLayout;
    choices->addRow(dvdLabel(QStringLiteral("Aspect:"), exportDVDView_), aspectRow);
    choices->addRow(dvdLabel(QStringLiteral("TV system:"), exportDVDView_), tvRow);
    auto* layout = new QVBoxLayout(exportDVDView_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Make a DVD-Video of the slideshow."), exportDVDView_);
    title->setFont(fm::look::uiFont(15, true));
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addLayout(form);
    layout->addWidget(btnAddMenu_);
    layout->addWidget(menuShowBackView_);
    layout->addLayout(choices);
    layout->addStretch(1);
}

QString ExportWndController::shownFolder(const QString& folder)
{
    // For display only: logic_ keeps the folder with Qt's forward slashes.
    return QDir::toNativeSeparators(folder);
}

// Prepares the window for one export and is called before each showing. An unknown share type
// leaves everything as it was. The logic is told first, because the format list, the folders and
// the height below are read from it.
void ExportWndController::shareVideoFormat(int shareType, double videoLength, const QSizeF& exportSize)
{
    const fm::exporting::ExportTarget* target = fm::exporting::target(shareType);
    if (!target) {
        return;
    }
    exportSize_ = exportSize;
    // Undoes a Share button switched off by an earlier disc check. For a DVD, burnTypeChanged
    // decides anew further down.
    setCanBurn(true);
    logic_.shareVideoFormat(shareType, videoLength);
    setWindowTitle(target->windowTitle);
    popVideoFormat_->clear();
    popVideoFormat_->addItems(logic_.formats());
    popVideoFormat_->setCurrentIndex(0);
    lblSavePath_->setPath(shownFolder(logic_.savePath));
    lblSaveDVDPath_->setPath(shownFolder(logic_.saveDVDFolder));
    if (logic_.isDVD()) {
        // The templates are fetched at the first DVD opening and kept for later ones. The tiles
        // must be made after setMenuPages, since loadMenuView reads the pages from the logic. With
        // no source of pages the flag stays false and the strip stays empty.
        if (!pagesLoaded_ && services_.menuPages) {
            pagesLoaded_ = true;
            logic_.setMenuPages(services_.menuPages());
            loadMenuView();
        }
        // Refilling the list puts it back on row 0, so the row is read first and chosen again
        // afterwards; if it is gone, selectDVDDeviceWithIndex ignores it.
        const int remembered = popDeviceName_->currentIndex();
        initDVDDeviceName();
        selectDVDDeviceWithIndex(remembered);
        qCInfo(fmLog, "video space   = %lld", static_cast<long long>(logic_.totalUsedSpace_));
        // Run again with the unchanged type, so that the rows, the disc status and the Share
        // button fit the new export's size.
        burnTypeChanged(logic_.saveDVDType_);
        backView_->setCurrentWidget(exportDVDView_);
    } else {
        // Scaled in device pixels: the 40 x 40 label at a ratio of 2 gets a picture of at most 80
        // x 80, its proportions kept.
        imgExportType_->setPixmap(QPixmap::fromImage(fm::look::image(target->menuImage, devicePixelRatioF()))
                                      .scaled(imgExportType_->size() * devicePixelRatioF(),
                                          Qt::KeepAspectRatio, Qt::SmoothTransformation));
        lblExportType_->setText(target->label);
        lblExportInfo_->setText(target->explanation);
        backView_->setCurrentWidget(exportVideoView_);
    }
    flushResolution();
    // Last of the updates, because it ends in applyHeight, which needs the final kind of export
    // and menu setting.
    flushDVDMenuShow();
    btnShare_->setFocus();
}

void ExportWndController::applyHeight()
{
    // No taller than its owner's screen has room for (the settings then scroll). A movie
    // window keeps its vertical centre; the DVD window keeps its top edge; both stay inside
    // the room. A window with no owner on the screen (a picture of it) keeps its height.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect room = owner && owner->isVisible() ? fm::roomFor(this) : QRect();
    const int height
        = room.isEmpty() ? logic_.windowHeight() : std::min(logic_.windowHeight(), room.height());
    // Read before setFixedHeight, which resizes the window and would lose the old centre.
    const QRect before = geometry();
    setFixedHeight(height);
    if (isVisible()) {
        // A movie window with its top at 100 and 500 high has its centre at 349; at a new height
        // of 400 its top goes to 349 - 200 = 149.
        int top = logic_.isDVD() ? before.top() : before.center().y() - height / 2;
        if (!room.isEmpty()) {
            // QRect's bottom() is the last row inside, hence the + 1: in a room of rows 0 to 999 a
            // window 400 high may start at 600 at the lowest.
            top = std::clamp(top, room.top(), std::max(room.top(), room.bottom() + 1 - height));
        }
        setGeometry(QRect(before.left(), top, before.width(), height));
    }
}

void ExportWndController::flushResolution()
{
    // The label is on the movie page alone, so a DVD leaves it untouched.
    if (!logic_.isDVD()) {
        lblResolution_->setText(logic_.resolutionHint(exportSize_));
    }
}

void ExportWndController::flushDVDMenuShow()
{
    // Both conditions count: the menu setting outlives a DVD export and must not matter for a
    // movie. The height follows at once, as the logic is asked for it again.
    menuShowBackView_->setVisible(logic_.isDVD() && logic_.exportDVDHaveMenu_);
    applyHeight();
}

void ExportWndController::chooseVideoFormat(int index)
{
    // Stored first, because the resolution hint is worked out from the logic.
    logic_.formatIndex = index;
    flushResolution();
}

// Deletes the tiles and makes them anew for the current aspect. They are deleted on the spot, so
// this must not be reached from a tile's own mouse event; a click on a tile goes to
// chooseMenuItem, which only repaints.
void ExportWndController::loadMenuView()
{
    for (SingleMenuView* tile : tiles_) {
        delete tile;
    }
    tiles_.clear();
    const auto& pages = logic_.tilePages();
    for (size_t i = 0; i < pages.size(); ++i) {
        auto* tile = new SingleMenuView(*this, static_cast<int>(i), pages[i], menuBackView_);
        tile->move(ExportWndLogic::kTileMargin + static_cast<int>(i) * ExportWndLogic::kTileStep, 0);
        // A child added to a parent that is already on the screen stays hidden until it is shown.
        tile->show();
        tiles_.push_back(tile);
    }
    // The strip is as wide as half of all pages (both aspects) hold, but never narrower
    // than the tiles of this aspect.
    const int shown
        = ExportWndLogic::kTileMargin + static_cast<int>(pages.size()) * ExportWndLogic::kTileStep;
    menuBackView_->resize(std::max(logic_.tileStripWidth(), shown), ExportWndLogic::kTileHeight);
}

QImage ExportWndController::thumbnailOf(const std::shared_ptr<DVDMenu>& page)
{
    if (!page) {
        return {};
    }
    // Each page is asked for its picture once, an empty picture included, since every paint of a
    // tile comes through here. The key is the page's address, so an entry holds good only as long
    // as that page lives.
    auto it = thumbnails_.find(page.get());
    if (it == thumbnails_.end()) {
        it = thumbnails_.insert(page.get(), page->menuThumbnailImage());
    }
    return it.value();
}

void ExportWndController::chooseMenuItem(int tile)
{
    logic_.chooseMenuItem(tile);
    // The tile that lost the choice has to be redrawn as well as the new one, so all are.
    for (SingleMenuView* t : tiles_) {
        t->update();
    }
}

void ExportWndController::dvdMenuModeChanged(int aspect)
{
    // Other values have no button, and button() would return null on the next line.
    if (aspect < 0 || aspect > 1) {
        return;
    }
    matZoomSize_->button(aspect)->setChecked(true);
    // The aspect decides which pages the logic gives out, so it is set before the tiles are
    // rebuilt.
    logic_.setAspect(aspect);
    loadMenuView();
}

void ExportWndController::chooseHaveDVDMenu(bool withMenu)
{
    logic_.exportDVDHaveMenu_ = withMenu;
    flushDVDMenuShow();
}

// Refills the list from the writers last found and shows the first. A writer is chosen here only
// if the burner has none yet. Callers that want the earlier row back read it before this call and
// select it after.
void ExportWndController::initDVDDeviceName()
{
    popDeviceName_->clear();
    const QStringList names = services_.burner->deviceNames();
    popDeviceName_->addItems(names);
    if (!names.isEmpty()) {
        popDeviceName_->setCurrentIndex(0);
        if (services_.burner->selectedDevice() < 0) {
            services_.burner->selectDevice(0);
        }
    }
}

void ExportWndController::selectDVDDeviceWithIndex(int index)
{
    // Checked against the burner's own list as well as the combo box, which may have been filled
    // from an older one. A remembered -1, from a time without writers, ends here too.
    if (index < 0 || index >= popDeviceName_->count()
        || index >= static_cast<int>(services_.burner->deviceNames().size())) {
        return;
    }
    popDeviceName_->setCurrentIndex(index);
    services_.burner->selectDevice(index);
}

void ExportWndController::dvdDeviceChanged(int index)
{
    selectDVDDeviceWithIndex(index);
    // The answer comes later, through deviceStatusDidChanged. Until then the next line shows what
    // was last known of the chosen writer's disc.
    services_.burner->requestStatusCheck();
    updateDVDBurnStatus();
}

// Applies a burn type, whether picked from the list, kept from the last export or set again after
// a folder change. Values outside 0 to 3 go to the nearest end. A folder or image needs no disc,
// so Share is simply turned on for those.
void ExportWndController::burnTypeChanged(int type)
{
    logic_.saveDVDType_ = std::clamp(type, 0, 3);
    popBurnType_->setCurrentIndex(logic_.saveDVDType_);
    const bool disc = logic_.saveDVDType_ == fm::exporting::kBurnToDisc;
    burnDVDView_->setVisible(disc);
    burnISOView_->setVisible(!disc);
    if (disc) {
        updateDVDBurnStatus();
    } else {
        setCanBurn(true);
        lblBurnStart_->setText(ExportWndLogic::kReady);
    }
}

void ExportWndController::updateDVDBurnStatus()
{
    // The burner may report at any time while the window lives. With a folder or image chosen, a
    // missing disc must not turn Share off.
    if (logic_.saveDVDType_ != fm::exporting::kBurnToDisc) {
        return;
    }
    const ExportBurner::Disc disc = services_.burner->disc();
    // Both sizes are logged in millions of bytes: 4700000000 appears as 4700.
    qCInfo(fmLog, "%lld    ,   %lld", static_cast<long long>(disc.writableSpace / 1000000),
        static_cast<long long>(logic_.totalUsedSpace_ / 1000000));
    const fm::exporting::DiscStatus status = logic_.discStatus(*services_.burner);
    lblBurnStart_->setText(status.text);
    // A copy of the label's palette is changed and set back, so nothing but the text colour
    // differs.
    QPalette palette = lblBurnStart_->palette();
    palette.setColor(QPalette::WindowText, status.colour);
    lblBurnStart_->setPalette(palette);
    setCanBurn(status.canBurn);
}

// The writers found have changed. The same row is chosen again if the new list still has it;
// otherwise the list stays on its first row, and the status is worked out again.
void ExportWndController::devicesDidChanged()
{
    const int remembered = popDeviceName_->currentIndex();
    initDVDDeviceName();
    selectDVDDeviceWithIndex(remembered);
    updateDVDBurnStatus();
}

void ExportWndController::deviceStatusDidChanged()
{
    updateDVDBurnStatus();
}

void ExportWndController::setCanBurn(bool can)
{
    // Kept beside the button's state because share() tests it too, so a call that does not come
    // from the button is held back as well.
    canBurn_ = can;
    btnShare_->setEnabled(can);
}

QRadioButton* ExportWndController::aspectButton(int aspect) const
{
    // The ids are 0 and 1; for others the group returns null, and so does the cast.
    return qobject_cast<QRadioButton*>(matZoomSize_->button(aspect));
}

QRadioButton* ExportWndController::tvButton(int standard) const
{
    return qobject_cast<QRadioButton*>(matTVStandard_->button(standard));
}

void ExportWndController::changePath()
{
    const QString folder = services_.chooser->chooseDirectory(
        fm::ChooserRequest {QString(), QStringLiteral("Select"), logic_.savePath, {}, false});
    // An empty answer means that no folder was chosen; the old one stays.
    if (!folder.isEmpty()) {
        logic_.savePath = folder;
        lblSavePath_->setPath(shownFolder(folder));
    }
}

void ExportWndController::openPath()
{
    fm::openOrTell(*services_.desktop, *services_.asker, QUrl::fromLocalFile(logic_.savePath), this);
}

void ExportWndController::changeDVDOuputDir()
{
    const QString folder = services_.chooser->chooseDirectory(fm::ChooserRequest {
        QStringLiteral("Choose Directory"), QStringLiteral("Choose"), logic_.saveDVDFolder, {}, false});
    if (!folder.isEmpty()) {
        logic_.saveDVDFolder = folder;
        lblSaveDVDPath_->setPath(shownFolder(folder));
        // The type has not changed, but running it again brings the rows and the Share button back
        // in line with it.
        burnTypeChanged(logic_.saveDVDType_);
    }
}

void ExportWndController::openDVDOutputDir()
{
    fm::openOrTell(*services_.desktop, *services_.asker, QUrl::fromLocalFile(logic_.saveDVDFolder), this);
}

// Each check that fails returns with the window still open, so the person can change the setting
// and try again. The settings and folder come first, and that check may create the folder; then
// the disc, if one is to be burned.
void ExportWndController::share()
{
    const QString problem = logic_.shareProblem(services_.prepareFolder);
    if (!problem.isEmpty()) {
        services_.asker->alert(problem);
        return;
    }
    if (logic_.isDVD() && logic_.saveDVDType_ == fm::exporting::kBurnToDisc) {
        if (!canBurn_) {
            return;
        }
        // A rewritable disc that holds data is erased only when the person agrees.
        const bool holdsData = services_.burner->disc().holdsData;
        // The answer is the place of the button in the list: 0 is the erase button, and any other
        // answer stops the export here. A disc without data skips the question.
        if (holdsData
            && services_.asker->ask(
                   fm::AskRequest {ExportWndLogic::kEraseQuestion, ExportWndLogic::kEraseInformative,
                       {ExportWndLogic::kEraseButton, ExportWndLogic::kCancelButton}, fm::AskStyle::Warning})
                != 0) {
            return;
        }
        // Set at each Share of a disc, with false where there is no data, so that an agreement
        // given for an earlier disc does not carry over.
        services_.burner->setEraseConfirmed(holdsData);
    }
    accept();
}

void ExportWndController::cancel()
{
    reject();
}

void ExportWndController::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The keys go to this window while it is up (Escape cancels, Return shares), also
    // when its owner is made active again behind it (a busy window over the owner or a
    // menu closing after this window opened): the owner takes no keys meanwhile.
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        owner && owner != watchedOwner_) {
        // The filter moves along when the window gets another owner, and the test above keeps it
        // from being installed again at each showing.
        if (watchedOwner_) {
            watchedOwner_->removeEventFilter(this);
        }
        watchedOwner_ = owner;
        owner->installEventFilter(this);
    }
    activateWindow();
}

bool ExportWndController::eventFilter(QObject* watched, QEvent* event)
{
    // Only while this window is the modal window on top: one over it (the busy window of a
    // save) keeps the keys, and an activation asked for meanwhile would go to the owner
    // again, back and forth for as long as that window stays.
    if (watched == watchedOwner_ && event->type() == QEvent::WindowActivate && isOnTop()) {
        // The activation is asked for once the owner's event has been dealt with, not in the
        // middle of it. By then another window may have opened or this one closed, so the state is
        // tested again; with this as its context the call is dropped if the window is destroyed
        // first.
        QTimer::singleShot(0, this, [this] {
            if (isOnTop() && QApplication::activeWindow() != this) {
                raise();
                activateWindow();
            }
        });
    }
    // The event is watched, not swallowed: the owner still gets its activation.
    return QDialog::eventFilter(watched, event);
}

bool ExportWndController::isOnTop() const
{
    // Being visible is not enough: with a second modal window above, Qt names that one as the
    // active modal widget.
    return isVisible() && QApplication::activeModalWidget() == this;
}

void ExportWndController::closeEvent(QCloseEvent* event)
{
    event->accept();
    // QDialog rejects a visible dialog here, so the title bar's close button ends like Cancel.
    QDialog::closeEvent(event);
}
