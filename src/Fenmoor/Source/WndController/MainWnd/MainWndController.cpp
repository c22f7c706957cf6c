// MainWndController: construction, placement of the views, menus and the window's size.

#include "MainWndController.h"

#include "ImportProgressWndController.h"
#include "MainWndImages.h"
#include "PlayShowWidget.h"
#include "StripRows.h"

#include "Fenmoor/Editors/ItemEditViewController.h"
#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Motion/MotionCropViewController.h"
#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Shell/FrameComposite.h"
#include "Fenmoor/Shell/RealTimelinePorts.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/Play/TextPlayControl.h"
#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Source/View/Ruler/RulerViews.h"
#include "Fenmoor/Source/View/Ruler/TimeShowView.h"
#include "Fenmoor/Source/View/Services/QtColorChooser.h"
#include "Fenmoor/Source/View/ShownOverOwner.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioEditViewController.h"
#include "Fenmoor/Source/WndController/BusyWindowSheet.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"
#include "Fenmoor/Source/WndController/RecordAudioWndController.h"
#include "Fenmoor/Template/TextEditViewController.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SharedState.h"
#include "platform/foundation/WorkUnderWay.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

// Lets what is already queued on the work thread run out (frames of a cancelled export or
// of the preview read the tracks), serving the GUI thread's events meanwhile, as an
// operation may wait for the GUI thread; false when it has not by `until` (an operation
// held up by a read that does not return).
bool drainWorkQueue(std::chrono::steady_clock::time_point until)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    OperationThreadQueue::share().addOperationWithBlock([done] { done->store(true); });
    return fm::serveEventsUntil([&] { return done->load(); }, until);
}

// Lets the jobs on the pools end (the preview's titles and block set-ups drawn ahead of
// play, an export's block set-ups and photos read ahead, pictures of the panels: they
// read the tracks and draw, which needs the application), serving the GUI thread's
// events meanwhile; false when they have not by `until`.
bool drainPools(std::chrono::steady_clock::time_point until)
{
    return fm::serveEventsUntil(
        [] { return fm::dispatch::aheadQueueIdle() && fm::dispatch::globalQueueIdle(); }, until);
}

// The timeline row: the ruler under the four tracks (its band above them, from y-up 220),
// the play head over all of them, y-up origins as the tracks expect; the scroller below.
constexpr int kTimelineHeight = 250;
constexpr int kPhotoTrackY = 120;
constexpr int kPhotoTrackHeight = 100;
constexpr int kTextTrackY = 80;
constexpr int kMusicTrackY = 40;
constexpr int kVoiceoverTrackY = 0;
constexpr int kClipTrackHeight = 40;
constexpr int kLeftColumnWidth = 40;
constexpr int kLibraryWidth = 430;
constexpr int kMediaWidth = 470;
constexpr int kControlStripHeight = 40;
constexpr int kFocusRingRoom = 3;

// A dark label standing where a track will be until it is built.
QWidget* trackPlaceholder(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(QObject::tr("%1 track").arg(name), parent);
    label->setAccessibleName(QObject::tr("%1 track").arg(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setIndent(12);
    label->setFont(fm::look::uiFont(11));
    label->setStyleSheet(QStringLiteral("color: rgb(120, 120, 120);"));
    return label;
}

} // namespace

MainWndController::MainWndController(Services services, QWidget* parent)
    : QMainWindow(parent)
    , services_(std::move(services))
    , chooseDebounce_(kSelectionQuietMs, [this](int kind) { applyChosenKind(kind); })
    , changeDebounce_(kChangeQuietMs, [this](int) { projectDidChange(); })
{
    Q_ASSERT(services_.asker && services_.chooser);
    fm::mainwnd::registerImages();
    setObjectName(QStringLiteral("MainWnd"));
    setWindowTitle(QApplication::applicationDisplayName().isEmpty() ? QStringLiteral("Fenmoor")
                                                                    : QApplication::applicationDisplayName());
    resize(kDesignedWidth, kDesignedHeight);
    // A frame the window manager made larger than fitToScreen took it to be.
    fm::keepInsideScreen(this);
    buildControllers();
    buildLayout();
    buildMenus();
    modelWatch_ = std::make_unique<fm::ModelEdits::Watch>([this] { changeTheProject(); });
}

MainWndController::~MainWndController()
{
    // What the window's parts write as they go is no edit.
    modelWatch_.reset();
    // Without the program's end before it (a window of its own), its work is let end
    // here, however long it takes.
    finishWork(std::chrono::steady_clock::time_point::max());
    // The export goes (its conversion lets its frame source go by an operation queued
    // behind its frames), and what it queued runs out before the tracks it reads go.
    delete findChild<MainWndExport*>();
    drainWorkQueue(std::chrono::steady_clock::time_point::max());
    drainPools(std::chrono::steady_clock::time_point::max());
    // The ruler's own end passes no more events here.
    if (ports_.ruler && ports_.ruler->view()) {
        ports_.ruler->view()->removeEventFilter(this);
    }
    edit_.reset();
    voiceover_.reset();
    // A store destroyed in the middle of its work never ends its busy window: balance it
    // here, and let the shared controller show nothing more through this window's sheet.
    BusyWindowController& busy = BusyWindowController::sharedBusyWindowController();
    if (store_->isBusy()) {
        busy.endShowingBusyWindow();
    }
    if (busy.presenter() == busySheet_) {
        busy.setPresenter(nullptr);
    }
    store_.reset();
}

bool MainWndController::finishWork(std::chrono::steady_clock::time_point until)
{
    if (workFinished_) {
        return true;
    }
    // The clock and the overlay go before the tracks they read: closed, the preview's
    // frames still queued or rendering lay nothing over and draw nothing ahead, and a
    // title job running ahead stops after its title.
    if (playControl_) {
        playControl_->pause();
        playControl_->setDelegate(nullptr);
        playControl_->close();
    }
    if (textPlayControl_) {
        textPlayControl_->clearPlay();
    }
    // The project's media check stops (its result would find no window), a long file's
    // read with it.
    mediaCheckStop_->store(true);
    // A running export is stopped as Stop Export stops it; what its threads still do is
    // work under way (fm::WorkUnderWay), which the program's end waits for.
    if (exportStop_.stop) {
        exportStop_.stop([] {});
    }
    // The work thread's queued frames and the pools' jobs read the tracks: they run out
    // before the tracks go (and, at a quit, before the application that draws goes).
    const bool queue = drainWorkQueue(until);
    const bool pools = drainPools(until);
    if (!queue || !pools) {
        qWarning().noquote() << "The main window's work has not ended:"
                             << (queue ? QStringLiteral("the pools' jobs still run")
                                       : QStringLiteral("the work thread is held up in an operation (a read "
                                                        "that does not return?)"));
        return false;
    }
    workFinished_ = true;
    return true;
}

void MainWndController::buildControllers()
{
    auto& shared = fm::SharedState::instance();
    renderController_
        = services_.renderController ? services_.renderController : std::make_shared<RenderController>();
    shared.g_renderController.set(renderController_);

    // The tracks, the ruler and the slider, with this window as their delegate.
    ports_ = services_.tracks ? services_.tracks(*this) : makeRealTimelinePorts(*this, services_.random);

    // The voice-over window and its sequence.
    recordAudioWnd_ = services_.audioInput
        ? new RecordAudioWndController(*services_.asker, services_.audioInput, this)
        : new RecordAudioWndController(*services_.asker, AudioInputBackend::shared(), this);
    if (ports_.voiceoverRecording) {
        voiceover_ = std::make_unique<VoiceoverRecordControl>(
            *recordAudioWnd_, *this, *ports_.voiceoverRecording, *services_.asker);
    }

    importProgress_ = new ImportProgressWndController(this);
    // The import stops; the track ends the sheet's run as it does at an import's end.
    connect(importProgress_, &ImportProgressWndController::cancelled, this, [this] {
        if (ports_.photo) {
            ports_.photo->cancelImports();
        }
    });

    // The text overlay and the preview clock.
    textPlayControl_ = std::make_shared<TextPlayControl>(renderController_);
    if (ports_.text) {
        textPlayControl_->setTextTimeLineViewController(ports_.text->textTrackItems());
    }
    playControl_ = std::make_unique<PlayControl>();
    playControl_->setDelegate(this);
    // The text track over each preview frame, on the work thread with the frame itself.
    playControl_->setFrameOverlay([text = textPlayControl_](QImage frame, float seconds, bool playing) {
        return fm::compositeTextOverlay(std::move(frame),
            playing ? text->previewImageForTextAtTime(seconds) : text->getImageForTextAtTime(seconds));
    });
    // The titles of the first frames of play drawn while the play head stands, and of
    // the next ticks' frames beside the work thread while it plays.
    playControl_->setOverlayAhead([text = textPlayControl_](float seconds, bool playing) {
        if (playing) {
            TextPlayControl::drawNextFramesAhead(text, seconds);
        } else {
            text->drawFramesAfter(seconds);
        }
    });
    if (ports_.music) {
        playControl_->setMusicLineViewController(ports_.music->musicLine());
    }
    if (ports_.videoSound) {
        playControl_->setPhotoMusicLineView(ports_.videoSound->musicLine());
    }
    if (ports_.voiceover) {
        playControl_->setRecordAudioLineViewController(ports_.voiceover->musicLine());
    }
    if (ports_.photo) {
        playControl_->setPhotoLineViewController(ports_.photo->trackBlocks());
    }

    // The project store; the busy window and the asker tell the person what it does.
    store_ = std::make_unique<ProjectStore>(services_.projectFiles);
    store_->setDelegate(this);
    store_->setTrackSource(this);
    store_->setAsker(services_.asker);
    // The process's one busy window, over this window while the store opens or saves.
    busySheet_ = new BusyWindowSheet(this);
    BusyWindowController& busy = BusyWindowController::sharedBusyWindowController();
    busy.setPresenter(busySheet_);
    store_->setBusyWindow(&busy, this);
}

QPushButton* MainWndController::makeStripButton(
    const QString& name, const QString& toolTip, const QString& image)
{
    auto* button = new QPushButton(this);
    button->setAccessibleName(name);
    button->setToolTip(toolTip);
    button->setFlat(true);
    button->setFocusPolicy(Qt::TabFocus);
    if (!image.isEmpty()) {
        button->setIcon(QIcon(QPixmap::fromImage(fm::look::image(image, devicePixelRatioF()))));
        button->setIconSize(fm::look::imageSize(image).toSize());
        button->setFixedSize(fm::look::imageSize(image).toSize() + QSize(8, 8));
    } else {
        button->setText(name);
        fm::look::setVariant(button, fm::look::SheerVariant::Button2);
    }
    return button;
}

void MainWndController::buildLayout()
{
    central_ = new QWidget(this);
    central_->setAccessibleName(QStringLiteral("Main window"));
    auto* column = new QVBoxLayout(central_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The drawn title strip (the window manager's title bar keeps the window title).
    itemTitleBack_ = new WndTitleBackView(central_);
    itemTitleBack_->setFixedHeight(kTitleHeight);
    itemTitleBack_->setWndTitle(windowTitle());
    column->addWidget(itemTitleBack_);

    // Media panel | play area.
    auto* top = new QWidget(central_);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(0);
    vMediaBrowserBackView_ = new MediaSourceBackView(top);
    vMediaBrowserBackView_->setAccessibleName(QStringLiteral("Media"));
    vMediaBrowserBackView_->setFixedWidth(kMediaWidth);
    // The panels of the media area (the media panel, the option panels) scroll where the
    // window is shorter than they are: a short screen never pushes the window off it.
    auto* mediaBox = new QVBoxLayout(vMediaBrowserBackView_);
    mediaBox->setContentsMargins(0, 0, 0, 0);
    mediaScroll_ = new QScrollArea(vMediaBrowserBackView_);
    mediaScroll_->setFrameShape(QFrame::NoFrame);
    mediaScroll_->setWidgetResizable(true);
    mediaScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mediaScroll_->viewport()->setAutoFillBackground(false);
    mediaScroll_->setFocusPolicy(Qt::NoFocus);
    mediaBox->addWidget(mediaScroll_);
    mediaStackView_ = new QWidget;
    auto* mediaStack = new QVBoxLayout(mediaStackView_);
    // Room round the panels for the focus ring of a control along their edges, which the
    // scrolling area would cut (the window's own edge is on the left).
    mediaStack->setContentsMargins(0, kFocusRingRoom, kFocusRingRoom, kFocusRingRoom);
    auto* placeholder = new QLabel(tr("Photos, videos, music and recordings\nare brought in with the buttons "
                                      "below\nor dropped on the timeline."),
        mediaStackView_);
    placeholder->setAccessibleName(QStringLiteral("Media panel"));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setFont(fm::look::uiFont(12));
    placeholder->setStyleSheet(QStringLiteral("color: rgb(150, 150, 150);"));
    mediaPlaceholder_ = placeholder;
    mediaStack->addWidget(mediaPlaceholder_);
    mediaScroll_->setWidget(mediaStackView_);
    // The media area's own background shows through.
    mediaStackView_->setAutoFillBackground(false);
    topRow->addWidget(vMediaBrowserBackView_);

    vPlayAreaBackView_ = new PlayAreaBackView(top);
    vPlayAreaBackView_->setAccessibleName(QStringLiteral("Play area"));
    vPlayAreaBackView_->installEventFilter(this);
    topRow->addWidget(vPlayAreaBackView_, 1);
    column->addWidget(top, 1);

    // The option panel host shares the media area; the editors lie over the play area.
    quartz_ = new QuartzPreviewController(renderController_, nullptr);
    motionEditor_ = new MotionCropViewController(vPlayAreaBackView_, renderController_);
    textEditor_ = new TextEditViewController(vPlayAreaBackView_);
    audioEditor_ = new AudioEditViewController(mediaStackView_);
    audioEditor_->setAsker(services_.asker);
    mediaStack->addWidget(audioEditor_);
    itemEdit_ = new ItemEditViewController(quartz_, nullptr, mediaStackView_);
    mediaStack->addWidget(itemEdit_);
    edit_ = std::make_unique<EditCoordinator>(EditCoordinator::Parts {
        this, itemEdit_, motionEditor_, textEditor_, audioEditor_, services_.asker, renderController_});
    itemEdit_->setODelegate(edit_.get());
    audioEditor_->setDelegate(edit_.get());
    if (!services_.colors) {
        ownColors_ = std::make_unique<fm::QtColorChooser>(this);
        services_.colors = ownColors_.get();
    }
    itemEdit_->setServices(EditorUiServices {services_.asker, services_.chooser, services_.colors});
    motionEditor_->setODelegate(edit_.get());
    motionEditor_->setColorChooser(services_.colors);
    itemEdit_->endEditting();
    motionEditor_->endEditting();
    textEditor_->endEditting();

    playShowView_ = new PlayShowWidget(vPlayAreaBackView_);
    playShowView_->show();

    // The control strip.
    auto* strip = new MidControlBackView(central_);
    strip->setFixedHeight(kControlStripHeight);
    auto* importPhotos = makeStripButton(tr("Add Photos"), tr("Add photos and videos"), QString());
    connect(importPhotos, &QPushButton::clicked, this, [this] { importPhotoAndVideo(); });
    auto* importMusic = makeStripButton(tr("Add Music"), tr("Add music"), QString());
    connect(importMusic, &QPushButton::clicked, this, [this] { importAudioItem(); });
    auto* addTextButton = makeStripButton(tr("Add Text"), tr("Add a text at the play head"), QString());
    connect(addTextButton, &QPushButton::clicked, this, [this] { addText(); });
    // Made in the strip's order, which is the order Tab takes.
    auto* deleteButton = makeStripButton(tr("Delete"), tr("Delete the chosen item"), QString());
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteSelection(); });
    btnEdit_ = makeStripButton(tr("Edit"), tr("Edit"), QStringLiteral("EditImage.png"));
    connect(btnEdit_, &QPushButton::clicked, this, [this] { edit_->editItem(); });
    btnVoiceoverRecord_ = makeStripButton(
        tr("Record"), VoiceoverRecordControl::kRecordToolTip, VoiceoverRecordControl::kButtonUpImage);
    connect(btnVoiceoverRecord_, &QPushButton::clicked, this, [this] { voiceoverRecordSet(); });
    btnVoiceoverRecord_->setEnabled(voiceover_ != nullptr);

    btnPlay_ = makeStripButton(tr("Play"), tr("Play"), kPlayImage);
    connect(btnPlay_, &QPushButton::clicked, this, [this] { playMovie(); });
    vShowTime_ = new QWidget(strip);
    vShowTime_->setFixedSize(fm::look::imageSize(QStringLiteral("TimeBack.png")).toSize());
    timeShowView_ = new ruler::TimeShowView(vShowTime_);
    timeShowView_->setGeometry(vShowTime_->rect());
    // Takes the focus from a text being typed (Play, Edit).
    timeShowView_->setFocusPolicy(Qt::ClickFocus);

    popExportSize_ = new QComboBox(strip);
    popExportSize_->setAccessibleName(tr("Output size"));
    popExportSize_->setToolTip(tr("Output size of the movie"));
    fm::look::setVariant(popExportSize_, fm::look::SheerVariant::PopUp2);
    popExportSize_->addItems(sizeMenu_.titles());
    popExportSize_->setCurrentIndex(sizeMenu_.selectedIndex());
    fitOutputSizeMenu();
    connect(popExportSize_, &QComboBox::activated, this, [this](int index) { chooseExportSize(index); });

    zoomSlidView_ = new ZoomBackView(strip);
    zoomSlidView_->setAccessibleName(tr("Timeline zoom"));
    zoomSlidView_->setMinValue_(kZoomMinimum);
    zoomSlidView_->setDelegate(this);
    templateButtonBackView_ = new TemplateButtonBackView(strip);
    templateButtonBackView_->setAccessibleName(tr("Templates"));
    templateButtonBackView_->setDelegate(this);
    btnExport_ = makeStripButton(tr("Export"), tr("Export the movie"), QString());
    btnExport_->hide();
    connect(btnExport_, &QPushButton::clicked, this, [this] {
        if (exportAction_) {
            stopPlay();
            exportAction_();
        }
    });

    // One row, or two on a narrow window: the size, Export, zoom and templates then
    // beneath the rest.
    stripRows_ = new StripRows(strip,
        {importPhotos, importMusic, addTextButton, deleteButton, btnEdit_, btnVoiceoverRecord_, btnPlay_,
            vShowTime_},
        {popExportSize_, btnExport_, zoomSlidView_, templateButtonBackView_}, kControlStripHeight);
    column->addWidget(strip);

    // The timeline row: left column, the scrolled timeline, the sliding template library.
    vTimelineBackView_ = new TimeLineBackView(central_);
    vTimelineBackView_->setAccessibleName(tr("Timeline"));
    vTimelineBackView_->setFixedHeight(kTimelineHeight + ruler::CustomScroller::kThickness);
    vTimelineBackView_->installEventFilter(this);
    vTimeLeftSortBackView_ = new ruler::TimeLeftSortBackView(vTimelineBackView_);
    scrollTimeLineView_ = new QScrollArea(vTimelineBackView_);
    scrollTimeLineView_->setFrameShape(QFrame::NoFrame);
    scrollTimeLineView_->setHorizontalScrollBar(new ruler::CustomScroller(Qt::Horizontal));
    scrollTimeLineView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so the tracks keep their height beside the label column.
    scrollTimeLineView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollTimeLineView_->setWidgetResizable(false);
    scrollTimeLineView_->setStyleSheet(QStringLiteral("background: transparent;"));
    timeLineView_ = new QWidget();
    timeLineView_->setAccessibleName(tr("Tracks"));
    timeLineView_->setFixedHeight(kTimelineHeight);
    scrollTimeLineView_->setWidget(timeLineView_);
    // Every turn of the wheel over the tracks and the ruler reaches the viewport.
    scrollTimeLineView_->viewport()->installEventFilter(this);
    vQuartzPreviewBackView_ = new QWidget(vTimelineBackView_);
    vQuartzPreviewBackView_->setAccessibleName(tr("Template library"));
    auto* libraryBox = new QVBoxLayout(vQuartzPreviewBackView_);
    libraryBox->setContentsMargins(0, 0, 0, 0);
    quartz_->setParent(vQuartzPreviewBackView_);
    libraryBox->addWidget(quartz_);
    vQuartzPreviewBackView_->resize(kLibraryWidth, kTimelineHeight);
    vQuartzPreviewBackView_->hide(); // out of the window until it slides in
    column->addWidget(vTimelineBackView_);

    placeTrackViews();
    setCentralWidget(central_);
    displaySizeDidChange(fm::SharedState::instance().g_exportSize.get());
    layoutTimelineRow();
    flushTimeLineBackViewSize();
    flushPlayViewFrame();
}

void MainWndController::placeTrackViews()
{
    // y-up origins inside the timeline view: photo 120, text 80, music 40, voice-over 0.
    const auto place = [this](QWidget* view, const QString& name, int yUp, int height) {
        if (!view) {
            view = trackPlaceholder(name, timeLineView_);
        }
        view->setParent(timeLineView_);
        view->setGeometry(0, kTimelineHeight - yUp - height, timeLineView_->width(), height);
        view->show();
        return view;
    };
    place(ports_.photo ? ports_.photo->view() : nullptr, tr("Photo and video"), kPhotoTrackY,
        kPhotoTrackHeight);
    place(ports_.text ? ports_.text->view() : nullptr, tr("Text"), kTextTrackY, kClipTrackHeight);
    place(ports_.music ? ports_.music->view() : nullptr, tr("Music"), kMusicTrackY, kClipTrackHeight);
    place(ports_.voiceover ? ports_.voiceover->view() : nullptr, tr("Voice-over"), kVoiceoverTrackY,
        kClipTrackHeight);
    // The hidden track of the videos' sound is never shown.
    if (ports_.videoSound && ports_.videoSound->view()) {
        ports_.videoSound->view()->hide();
    }
    // The ruler spans the whole row under the tracks: its band lies above them and its
    // lines show between them.
    if (ports_.ruler && ports_.ruler->view()) {
        QWidget* ruler = ports_.ruler->view();
        ruler->setParent(timeLineView_);
        ruler->setGeometry(0, 0, timeLineView_->width(), kTimelineHeight);
        ruler->lower();
        ruler->show();
        ruler->installEventFilter(this);
    }
    // The play head is drawn over everything but lets the tracks take their clicks; the
    // presses and drags that land on the ruler (its band, above the tracks) are its own.
    if (ports_.slider && ports_.slider->view()) {
        QWidget* slider = ports_.slider->view();
        slider->setParent(timeLineView_);
        slider->setGeometry(0, 0, timeLineView_->width(), kTimelineHeight);
        slider->setAttribute(Qt::WA_TransparentForMouseEvents);
        slider->show();
        slider->raise();
    }
}

bool MainWndController::forwardToPlayHead(QEvent* event)
{
    QWidget* ruler = ports_.ruler ? ports_.ruler->view() : nullptr;
    QWidget* slider = ports_.slider ? ports_.slider->view() : nullptr;
    if (!ruler || !slider || ruler->parentWidget() != slider->parentWidget()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QMouseEvent onSlider(
            mouse->type() == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : mouse->type(),
            slider->mapFromParent(ruler->mapToParent(mouse->position())), mouse->scenePosition(),
            mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers());
        QCoreApplication::sendEvent(slider, &onSlider);
        event->accept();
        return true;
    }
    default:
        return false;
    }
}

void MainWndController::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    newAction_ = file->addAction(tr("New Project"), this, [this] { createProject(); });
    newAction_->setShortcut(QKeySequence::New);
    saveAction_ = file->addAction(tr("Save Project"), this, [this] { saveProject(); });
    saveAction_->setShortcut(QKeySequence::Save);
    file->addSeparator();
    file->addAction(tr("Add Photos and Videos..."), this, [this] { importPhotoAndVideo(); });
    file->addAction(tr("Add Music..."), this, [this] { importAudioItem(); });
    file->addSeparator();
    quitAction_ = file->addAction(tr("Quit %1").arg(windowTitle()), this, [this] { requestQuit(); });
    quitAction_->setShortcut(QKeySequence::Quit);
    quitAction_->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    QAction* remove = edit->addAction(tr("Delete"), this, [this] { deleteSelection(); });
    remove->setShortcut(QKeySequence::Delete);
    edit->addAction(tr("Add Text"), this, [this] { addText(); });
    edit->addAction(tr("Edit Item"), this, [this] { edit_->editItem(); });
    menuBar()->setVisible(true);
}

QSize MainWndController::windowSizeForScreen(const QSize& available, const QSize& room)
{
    const QSize size = available.width() >= kLargeScreenWidth && available.height() >= kLargeScreenHeight
        ? QSize(kLargeWidth, kLargeHeight)
        : QSize(kDesignedWidth, kDesignedHeight);
    return room.isValid() ? size.boundedTo(room) : size;
}

void MainWndController::fitToScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect available = screen->availableGeometry();
    // The own area, placed (setGeometry) inside the available area less the frame: a
    // place given for the frame (move) is one the frame is not known for before the
    // first showing.
    const QRect room = available.marginsRemoved(fm::frameMarginsOf(this));
    const QSize size = windowSizeForScreen(available.size(), room.size()).expandedTo(minimumSize());
    // A window not shown yet is centred on the screen; a shown one keeps its centre.
    const QPoint centre = isVisible() ? geometry().center() : room.center();
    QRect place(centre - QPoint(size.width() / 2, size.height() / 2), size);
    place.moveLeft(
        std::clamp(place.left(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
    place.moveTop(
        std::clamp(place.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    setGeometry(place);
}

void MainWndController::fitOutputSizeMenu()
{
    // The font it is drawn in is the look's, given as the style polishes it.
    popExportSize_->ensurePolished();
    const QFontMetricsF metrics(popExportSize_->font());
    qreal widest = 0;
    for (int i = 0; i < popExportSize_->count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(popExportSize_->itemText(i)));
    }
    QStyleOptionComboBox option;
    option.initFrom(popExportSize_);
    const QSize contents(static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(metrics.height())));
    popExportSize_->setMinimumWidth(
        popExportSize_->style()
            ->sizeFromContents(QStyle::CT_ComboBox, &option, contents, popExportSize_)
            .width());
}

void MainWndController::windowDidLoad()
{
    store_->updateProjectInfoDirecotry(services_.projectsFolder);
}

void MainWndController::setMediaPanel(QWidget* panel)
{
    if (mediaPanel_ == panel) {
        return;
    }
    auto* stack = static_cast<QVBoxLayout*>(mediaStackView_->layout());
    if (mediaPlaceholder_) {
        mediaPlaceholder_->hide();
    }
    mediaPanel_ = panel;
    if (panel) {
        panel->setParent(mediaStackView_);
        stack->insertWidget(0, panel);
        panel->setVisible(!edit_->isEditing());
    } else if (mediaPlaceholder_) {
        mediaPlaceholder_->setVisible(!edit_->isEditing());
    }
}

void MainWndController::setExportAction(std::function<void()> action)
{
    exportAction_ = std::move(action);
    btnExport_->setVisible(static_cast<bool>(exportAction_));
}

void MainWndController::layoutTimelineRow()
{
    const int wt = vTimelineBackView_->width();
    const int ht = vTimelineBackView_->height();
    vTimeLeftSortBackView_->setGeometry(0, 0, kLeftColumnWidth, ht);
    // A slide in progress owns the two frames until it ends.
    if (!oViewsAnimation_) {
        scrollTimeLineView_->setGeometry(timelineScrollFrame(bIsQuartzVisible_));
        vQuartzPreviewBackView_->setGeometry(quartzFrame(bIsQuartzVisible_));
    }
    (void)wt;
}

QRect MainWndController::quartzFrame(bool visible) const
{
    const int wt = vTimelineBackView_->width();
    const int ht = vTimelineBackView_->height();
    const int wq = kLibraryWidth;
    return visible ? QRect(wt - wq, 0, wq, ht) : QRect(wt, 0, wq, ht);
}

QRect MainWndController::timelineScrollFrame(bool visible) const
{
    const int wt = vTimelineBackView_->width();
    const int ht = vTimelineBackView_->height();
    const int wl = kLeftColumnWidth;
    return visible ? QRect(wl, 0, std::max(0, wt - wl - kLibraryWidth), ht)
                   : QRect(wl, 0, std::max(0, wt - wl), ht);
}

void MainWndController::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    itemTitleBack_->update();
}

bool MainWndController::eventFilter(QObject* watched, QEvent* event)
{
    if (ports_.ruler && watched == ports_.ruler->view() && forwardToPlayHead(event)) {
        return true;
    }
    if (event->type() == QEvent::Wheel && scrollTimeLineView_ && watched == scrollTimeLineView_->viewport()) {
        turnTimelineWheel(*static_cast<QWheelEvent*>(event));
        event->accept();
        return true;
    }
    if (event->type() == QEvent::Resize) {
        // Only the play area container refits the play view.
        if (watched == vPlayAreaBackView_) {
            flushPlayViewFrame();
        } else if (watched == vTimelineBackView_) {
            layoutTimelineRow();
            flushTimeLineBackViewSize();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
