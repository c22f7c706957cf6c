/*
 * Builds the objects the tests start from, with no shipped catalogue or real video behind them.
 * titles() makes plainly coloured titles, templatePage() a page of slots and buttons, and
 * project() puts both into a library and has it make its menus. Page rectangles are y-up, so a
 * small y lies near the bottom edge. Each title notes the time it was last drawn for, which lets a
 * test tell whether drawing reached it.
 */
#pragma once
// What the DVD library tests share: a title of one colour that can be archived, and
// template pages built in code.

#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDMenu.h"
#include "QuorvinDVDMake/DVDMenuTypes.h"
#include "QuorvinDVDMake/DVDTitleSource.h"
#include "QuorvinMedia/core/CodingBase.h"

#include <QColor>
#include <QPainter>
#include <QSizeF>

#include <atomic>
#include <memory>
#include <vector>

namespace dvdtest {

// A title that fills its picture with one colour.
class FakeTitle : public CodingBaseWith<FakeTitle>, public DVDTitleSource {
    FM_ARCHIVABLE_CLASS(FakeTitle)
public:
    static const fm::KeyValueTable<FakeTitle>& keyValueTable()
    {
        // videoSize and lastTime are left out of the table, so they are not among the archived
        // values.
        static const fm::KeyValueTable<FakeTitle> table {
            fm::kvField("colour", &FakeTitle::colour),
            fm::kvField("useFrame", &FakeTitle::useFrame),
        };
        return table;
    }

    void setVideoSize(const QSizeF& size) override { videoSize = size; }
    bool useVideoFrame() const override { return useFrame; }
    void fillImageAtTime(int64_t t, QPainter& context) override
    {
        lastTime.store(t);
        // Fills the whole paint device, whatever size setVideoSize was given.
        context.fillRect(QRect(0, 0, context.device()->width(), context.device()->height()), colour);
    }

    QColor colour = Qt::green;
    bool useFrame = true;
    QSizeF videoSize;
    // -1 means not asked yet; a test may set it back to -1. Atomic because pages can be drawn on a
    // worker thread.
    std::atomic<int64_t> lastTime {-1};
};
FM_REGISTER_ARCHIVABLE(FakeTitle)

inline std::shared_ptr<FakeTitle> title(const QColor& colour = Qt::green)
{
    auto t = std::make_shared<FakeTitle>();
    t->colour = colour;
    return t;
}

inline DVDLibrary::Titles titles(int n)
{
    DVDLibrary::Titles out;
    for (int i = 0; i < n; ++i) {
        // Hues go up in steps of 40 and wrap, so nine titles differ and the tenth (9 * 40 = 360,
        // hue 0) has the first one's colour again.
        out.push_back(title(QColor::fromHsv((i * 40) % 360, 200, 200)));
    }
    return out;
}

inline std::shared_ptr<DVDMenuItem> button(int64_t buttonType, const QRectF& frame)
{
    auto resource = std::make_shared<DVDLibraryButtonResource>();
    resource->setType(buttonType);
    resource->setPath(QStringLiteral("Button/Test/%1.png").arg(buttonType));
    auto item = std::make_shared<DVDMenuItem>();
    item->setType(DVDMenuItemTypeButton);
    item->setFrame(frame);
    item->setButtonResource(resource);
    return item;
}

// A template page: the given title slots, then previous, next and play buttons along the
// bottom, as the catalogue builds its pages.
inline std::shared_ptr<DVDMenu> templatePage(
    const std::vector<QRectF>& slotFrames, const QSizeF& size = {854, 480})
{
    auto page = std::make_shared<DVDMenu>();
    page->setMenuSize(size);
    page->setDuration(dvd::kTemplateMenuDuration);
    page->setCategory(QStringLiteral("Test"));
    page->setName(QStringLiteral("Page"));
    DVDMenu::Items items;
    for (const QRectF& f : slotFrames) {
        auto item = std::make_shared<DVDMenuItem>();
        item->setType(DVDMenuItemTypeTitleFrame);
        item->setFrame(f);
        items.push_back(item);
    }
    // The buttons end at y 90 at most, clear of the slots that the overload below puts at y 200.
    items.push_back(button(DVDButtonTypePrevious, {60, 40, 80, 50}));
    items.push_back(button(DVDButtonTypeNext, {200, 40, 80, 50}));
    items.push_back(button(DVDButtonTypePlay, {600, 30, 80, 50}));
    page->setItems(items);
    return page;
}

// n slots in a row across the upper half of the page.
inline std::shared_ptr<DVDMenu> templatePage(int n, const QSizeF& size = {854, 480})
{
    std::vector<QRectF> frames;
    // 50 points stay free at either side and 8 between slots. Three slots on 854 points: w = 754 /
    // 3 = 251.3, so they start at 54, 305.3 and 556.7 and are 243.3 wide. The max avoids a
    // division by zero when n is 0, which gives a page of buttons only.
    const double w = (size.width() - 100) / std::max(n, 1);
    for (int i = 0; i < n; ++i) {
        frames.emplace_back(50 + i * w + 4, 200, w - 8, 120);
    }
    return templatePage(frames, size);
}

inline std::shared_ptr<DVDLibrary> project(
    const std::shared_ptr<DVDMenu>& templ, int titleCount, int64_t format = 0, int64_t aspect = 1)
{
    auto lib = std::make_shared<DVDLibrary>();
    lib->setCurrentMenu(templ);
    lib->setFormat(format);
    lib->setAspectType(aspect);
    lib->setDvdBitrate(8000);
    lib->setLoopVideo(true);
    lib->setTitles(titles(titleCount));
    // Comes last, once the template, format, aspect and titles are set; tests then read the result
    // from menus().
    lib->updateDVDMenu();
    return lib;
}

} // namespace dvdtest
