/*
 * Builds a panel with a header of four tabs above a stack of four pages, and ties the last page to
 * a project store. A tab's number, 0 to 3, is the index into the name tables, tabs_ and the page
 * stack alike, so these must keep one order. A click on a tab's button comes as a signal and a
 * release on its back or label through the event filter; both lead to switchToMediaBrowserType,
 * which restyles the tabs and turns the stack. The tab glyphs are registered by name first and
 * looked up by the same name in setTabChosen. The store's signals go straight to the project list,
 * whichever page shows.
 */
#include "Fenmoor/Media/UniversalMediaViewController.h"

#include "Fenmoor/Media/MediaBrowserViewController.h"
#include "Fenmoor/Media/ProjectInfoSetViewController.h"
#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Media/RecordMediaViewController.h"
#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A new tab needs an entry here and in kTabTitles, and the bounds 3 and 4 written out in the loops
// and checks below changed with them.
constexpr const char* kTabBases[] = {"TopMedia", "TopAudio", "TopVideo", "TopProject"};
constexpr const char* kTabTitles[] = {"Media", "Sounds", "Videos", "Projects"};
constexpr QSizeF kTabImageSize(24, 24);

// Positions are fractions of the size asked for, so a glyph scales with it: at 24 wide the line is
// 24 * 0.08 = 1.92 thick. The corner radii of 2 are fixed and do not scale. The painter's pen,
// brush and hint stay changed on return.
void drawTabGlyph(QPainter& p, int type, const QSizeF& s, const QColor& c)
{
    p.setRenderHint(QPainter::Antialiasing);
    const double w = s.width();
    const double h = s.height();
    p.setPen(QPen(c, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (type) {
    case 0: { // a picture: frame, sun, hills
        p.drawRoundedRect(QRectF(w * 0.1, h * 0.2, w * 0.8, h * 0.6), 2, 2);
        // The frame was drawn without a brush and stays open; from here on the sun and the hills
        // are filled.
        p.setBrush(c);
        p.drawEllipse(QPointF(w * 0.34, h * 0.4), w * 0.07, w * 0.07);
        QPainterPath hills;
        hills.moveTo(w * 0.14, h * 0.76);
        hills.lineTo(w * 0.42, h * 0.5);
        hills.lineTo(w * 0.58, h * 0.64);
        hills.lineTo(w * 0.7, h * 0.54);
        hills.lineTo(w * 0.86, h * 0.76);
        hills.closeSubpath();
        p.drawPath(hills);
        break;
    }
    case 1: { // a microphone
        p.drawRoundedRect(QRectF(w * 0.38, h * 0.1, w * 0.24, h * 0.48), w * 0.12, w * 0.12);
        QPainterPath cup;
        cup.moveTo(w * 0.26, h * 0.42);
        // The curve's lowest point is at 0.25 * 0.42 + 0.75 * 0.78 = 0.69 of the height. The stem
        // starts at 0.72, and the thickness of the lines closes the gap.
        cup.cubicTo(w * 0.26, h * 0.78, w * 0.74, h * 0.78, w * 0.74, h * 0.42);
        p.drawPath(cup);
        p.drawLine(QPointF(w * 0.5, h * 0.72), QPointF(w * 0.5, h * 0.88));
        p.drawLine(QPointF(w * 0.36, h * 0.88), QPointF(w * 0.64, h * 0.88));
        break;
    }
    case 2: { // a film strip
        p.drawRoundedRect(QRectF(w * 0.16, h * 0.12, w * 0.68, h * 0.76), 2, 2);
        // The uprights cut a strip of 0.16 of the width off each side, and the line between them
        // parts the middle into two pictures.
        p.drawLine(QPointF(w * 0.32, h * 0.12), QPointF(w * 0.32, h * 0.88));
        p.drawLine(QPointF(w * 0.68, h * 0.12), QPointF(w * 0.68, h * 0.88));
        p.drawLine(QPointF(w * 0.32, h * 0.5), QPointF(w * 0.68, h * 0.5));
        break;
    }
    default: { // a folder
        QPainterPath folder;
        folder.moveTo(w * 0.1, h * 0.22);
        folder.lineTo(w * 0.4, h * 0.22);
        folder.lineTo(w * 0.48, h * 0.32);
        folder.lineTo(w * 0.9, h * 0.32);
        folder.lineTo(w * 0.9, h * 0.8);
        folder.lineTo(w * 0.1, h * 0.8);
        folder.closeSubpath();
        p.drawPath(folder);
        break;
    }
    }
}

// Runs once as the program's statics are set up, so the eight images (four tabs, plain and chosen)
// have their names before a panel built from main asks for them.
const bool kImagesRegistered = [] {
    for (int type = 0; type < 4; ++type) {
        for (bool chosen : {false, true}) {
            const QColor colour = chosen ? UniversalMediaViewController::chosenLabelColour()
                                         : UniversalMediaViewController::plainLabelColour();
            // The type and colour are copied into the function, so it needs nothing of the loop
            // afterwards.
            fm::look::registerImage(UniversalMediaViewController::tabImageName(type, chosen), kTabImageSize,
                [type, colour](QPainter& p, const QSizeF& s) { drawTabGlyph(p, type, s, colour); });
        }
    }
    return true;
}();

} // namespace

// Registering and looking up both build the name here, so the two cannot drift apart. Type 3
// chosen gives TopProject2.png; a type outside 0 to 3 gives an empty name instead of reading past
// the table.
QString UniversalMediaViewController::tabImageName(int type, bool chosen)
{
    if (type < 0 || type > 3) {
        return {};
    }
    return QString::fromLatin1(kTabBases[type]) + (chosen ? QStringLiteral("2.png") : QStringLiteral(".png"));
}

// The pages are made without a parent. Adding each to the stack makes it a child of body, which
// belongs to this panel, so they are deleted with it.
UniversalMediaViewController::UniversalMediaViewController(
    ProjectStore* store, fm::Asker* asker, QWidget* parent)
    : QWidget(parent)
    , vCtrlMediaBrowser_(new MediaBrowserViewController)
    , vCtrlRecordAudio_(new RecordMediaViewController(false))
    , vCtrlRecordVideo_(new RecordMediaViewController(true))
    , vCtrlProjectInfo_(new ProjectInfoSetViewController)
{
    (void)kImagesRegistered;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    header->setFixedHeight(52);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(4, 3, 4, 3);
    headerLayout->setSpacing(4);
    auto* body = new QWidget(this);
    vBackView_ = new QStackedLayout(body);
    layout->addWidget(header);
    layout->addWidget(body, 1);

    // In the order of MediaBrowserType: the stack numbers its pages as they are added, and
    // setCurrentIndex is later given the type itself.
    const std::array<QWidget*, 4> pages {
        vCtrlMediaBrowser_, vCtrlRecordAudio_, vCtrlRecordVideo_, vCtrlProjectInfo_};
    for (int type = 0; type < 4; ++type) {
        Tab& tab = tabs_[static_cast<size_t>(type)];
        tab.back = new TopItemBackView(header);
        auto* column = new QVBoxLayout(tab.back);
        column->setContentsMargins(2, 3, 2, 2);
        column->setSpacing(1);
        tab.button = new QToolButton(tab.back);
        tab.button->setAutoRaise(true);
        tab.button->setIconSize(kTabImageSize.toSize());
        // Tab reaches the page tabs, and Space chooses one: the pages are open to the keyboard.
        tab.button->setFocusPolicy(Qt::TabFocus);
        tab.button->setAccessibleName(QString::fromLatin1(kTabTitles[type]));
        tab.label = new QLabel(QString::fromLatin1(kTabTitles[type]), tab.back);
        tab.label->setAlignment(Qt::AlignCenter);
        tab.label->setFont(fm::look::uiFont(11));
        column->addWidget(tab.button, 0, Qt::AlignHCenter);
        column->addWidget(tab.label);
        headerLayout->addWidget(tab.back, 1);
        // The back and the label have no clicked signal, so their mouse releases are caught in
        // eventFilter.
        tab.back->installEventFilter(this);
        tab.label->installEventFilter(this);
        connect(tab.button, &QToolButton::clicked, this, [this, type] { switchToMediaBrowserType(type); });
        tab.page = pages[static_cast<size_t>(type)];
        vBackView_->addWidget(tab.page);
        // Gives each tab its plain icon and label colour now, since a later switch does not
        // restyle every tab.
        setTabChosen(type, false);
    }
    // The four tabs, then the page shown (each page joined the chain after its own tab).
    for (size_t type = 1; type < tabs_.size(); ++type) {
        QWidget::setTabOrder(tabs_[type - 1].button, tabs_[type].button);
    }
    vCtrlRecordAudio_->setAsker(asker);
    vCtrlRecordVideo_->setAsker(asker);
    vCtrlProjectInfo_->setAsker(asker);
    // The store is set before the switch to Projects, because that switch reloads the list from
    // its data source.
    setProjectStore(store);
    switchToMediaBrowserType(Projects);
    setAccessibleName(QStringLiteral("Media panel"));
}

void UniversalMediaViewController::setProjectStore(ProjectStore* store)
{
    // Without this, setting the same store again would handle each of its signals twice. store_
    // becomes null by itself when its store is deleted, and then there is nothing to disconnect.
    if (store_) {
        disconnect(store_, nullptr, this, nullptr);
    }
    store_ = store;
    vCtrlProjectInfo_->setDataSource(store);
    vCtrlProjectInfo_->setDelegate(store);
    if (!store) {
        return;
    }
    // The connections below name this panel as their context. That lets the disconnect above find
    // them, and ends them if the panel goes before the store, so the captured list is not used
    // after its deletion.
    auto* list = vCtrlProjectInfo_;
    // The main window's store may go before this panel does.
    connect(store, &QObject::destroyed, this, [list] {
        list->setDataSource(nullptr);
        list->setDelegate(nullptr);
    });
    connect(store, &ProjectStore::projectListReloaded, this,
        [list] { list->reloadProjectInfosWithAnimation(true); });
    connect(store, &ProjectStore::projectInfoUpdated, this,
        [list](int index) { list->updateProjectInfoAtIndex(index); });
    connect(store, &ProjectStore::appliedProjectChanged, this, [list](int) {
        list->updateApplied();
        // A choice already made in the list is kept; the applied project is chosen only when there
        // is none.
        if (!list->isAnyProjectInfoChoosen()) {
            list->chooseAppliedProjection();
        }
    });
    list->reloadProjectInfosWithAnimation(false);
}

// Like the three accessors after it, returns null for a type outside 0 to 3.
TopItemBackView* UniversalMediaViewController::tabBack(int type) const
{
    return type >= 0 && type < 4 ? tabs_[static_cast<size_t>(type)].back : nullptr;
}

QToolButton* UniversalMediaViewController::tabButton(int type) const
{
    return type >= 0 && type < 4 ? tabs_[static_cast<size_t>(type)].button : nullptr;
}

QLabel* UniversalMediaViewController::tabLabel(int type) const
{
    return type >= 0 && type < 4 ? tabs_[static_cast<size_t>(type)].label : nullptr;
}

QWidget* UniversalMediaViewController::page(int type) const
{
    return type >= 0 && type < 4 ? tabs_[static_cast<size_t>(type)].page : nullptr;
}

// Sets the look and the chosen flag together; switchToMediaBrowserType reads that flag to find the
// present tab. The type is not checked here, so callers must pass 0 to 3. The icon is made for the
// panel's pixel ratio at the time of the call.
void UniversalMediaViewController::setTabChosen(int type, bool chosen)
{
    Tab& tab = tabs_[static_cast<size_t>(type)];
    tab.back->setIsChoose_(chosen);
    tab.button->setIcon(
        QIcon(QPixmap::fromImage(fm::look::image(tabImageName(type, chosen), devicePixelRatioF()))));
    QPalette pal = tab.label->palette();
    pal.setColor(QPalette::WindowText, chosen ? chosenLabelColour() : plainLabelColour());
    tab.label->setPalette(pal);
}

// A tab already chosen returns at once, so a second click on Projects does not reload its list.
void UniversalMediaViewController::switchToMediaBrowserType(int type)
{
    if (type < 0 || type > 3 || tabs_[static_cast<size_t>(type)].back->isChoose_()) {
        return;
    }
    for (int other = 0; other < 4; ++other) {
        // Projects is set plain even when it was not chosen: going from 0 to 1 restyles tabs 0 and
        // 3 and leaves 2 alone.
        if (other != type && (tabs_[static_cast<size_t>(other)].back->isChoose_() || other == Projects)) {
            setTabChosen(other, false);
        }
    }
    setTabChosen(type, true);
    enumMediaBrowserType_ = type;
    vBackView_->setCurrentIndex(type);
    if (type == Projects) {
        vCtrlProjectInfo_->reloadProjectInfosWithAnimation(false);
    }
}

// Passed to its page without changing the tab, as in the four methods below, so it can be called
// while another page shows.
void UniversalMediaViewController::initialyExpandMainItem(int mainItem, int subItem, double zoomRatio)
{
    vCtrlMediaBrowser_->initialyExpandMainItem(mainItem, subItem, zoomRatio);
}

void UniversalMediaViewController::updateRecordAudioDirectory(const QString& path)
{
    vCtrlRecordAudio_->updateRecordDirectoryPath(path);
}

void UniversalMediaViewController::updateRecordVideoDirecotry(const QString& path)
{
    vCtrlRecordVideo_->updateRecordDirectoryPath(path);
}

bool UniversalMediaViewController::loadReocrdAudio(const QString& path)
{
    return vCtrlRecordAudio_->loadRecord(path);
}

bool UniversalMediaViewController::loadReocrdVideo(const QString& path)
{
    return vCtrlRecordVideo_->loadRecord(path);
}

// A release of any mouse button on a tab's back or label chooses that tab and is consumed;
// everything else goes on to the base class.
bool UniversalMediaViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int type = 0; type < 4; ++type) {
            const Tab& tab = tabs_[static_cast<size_t>(type)];
            if (watched == tab.back || watched == tab.label) {
                switchToMediaBrowserType(type);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
