#pragma once
// DVDLibrary: one DVD-Video disc to author: its titles in order, its menu pages (made by
// pagination from the chosen template page, currentMenu; none for a disc without menu),
// the aspect (0 = 4:3, 1 = 16:9), the TV system (format 1 = PAL, any other = NTSC), the
// bit rate the export side encodes with, four playback flags and custom data.
//
// It owns its pages and titles. A page in menus points back at the project (DVDMenu::dvd)
// until it leaves menus or the project goes; elements lead to pages and titles without
// owning them (DVDJump), so the project's graph has no ownership cycle.
//
// It writes the two texts of the authoring tools: the dvdauthor project (authorContent)
// and, through its pages, the spumux texts (DVDMenu::menuContent). authoringProblem says
// what would make the tools fail before any of them runs.
//
// Threads: a project is built on one thread and then read by the thread of the DVD build
// (its steps and the menu converters). Every field is an atomic or a Guarded value.
//
// Archive keys, in order: "currentMenu", "menus", "titles", "aspectType", "format",
// "dvdBitrate", "playFirstTitle", "playTitleSequence", "menuLoop", "loopVideo",
// "customDataStorage". Titles are archived when they are fm::Archivable too.

#include "QuorvinDVDMake/DVDCoding.h"
#include "QuorvinDVDMake/DVDMenu.h"
#include "QuorvinDVDMake/DVDTitleSource.h"
#include "QuorvinMedia/core/CodingBase.h"
#include "platform/foundation/Guarded.h"

#include <QProcess>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class DVDLibrary : public CodingBaseWith<DVDLibrary> {
    FM_ARCHIVABLE_CLASS(DVDLibrary)
public:
    using Pages = std::vector<std::shared_ptr<DVDMenu>>;
    using Titles = std::vector<std::shared_ptr<DVDTitleSource>>;

    DVDLibrary() = default;
    ~DVDLibrary() override;
    DVDLibrary(const DVDLibrary&) = delete;
    DVDLibrary& operator=(const DVDLibrary&) = delete;

    static const fm::KeyValueTable<DVDLibrary>& keyValueTable();

    std::shared_ptr<DVDMenu> currentMenu() const { return currentMenu_.get(); }
    void setCurrentMenu(const std::shared_ptr<DVDMenu>& page) { currentMenu_.set(page); }
    Pages menus() const { return menus_.get(); }
    // The pages become the project's (their dvd is this project); pages that leave
    // forget it. Null pages are left out.
    void setMenus(const Pages& pages);
    Titles titles() const { return titles_.get(); }
    // Null titles are left out.
    void setTitles(const Titles& titles);
    int64_t aspectType() const { return aspectType_.load(); }
    void setAspectType(int64_t v) { aspectType_.store(v); }
    int64_t format() const { return format_.load(); }
    void setFormat(int64_t v) { format_.store(v); }
    int64_t dvdBitrate() const { return dvdBitrate_.load(); }
    void setDvdBitrate(int64_t v) { dvdBitrate_.store(v); }
    bool playFirstTitle() const { return playFirstTitle_.load(); }
    void setPlayFirstTitle(bool v) { playFirstTitle_.store(v); }
    bool playTitleSequence() const { return playTitleSequence_.load(); }
    void setPlayTitleSequence(bool v) { playTitleSequence_.store(v); }
    bool menuLoop() const { return menuLoop_.load(); }
    void setMenuLoop(bool v) { menuLoop_.store(v); }
    bool loopVideo() const { return loopVideo_.load(); }
    void setLoopVideo(bool v) { loopVideo_.store(v); }
    QVariantMap customDataStorage() const { return customDataStorage_.get(); }
    void setCustomDataStorage(const QVariantMap& data) { customDataStorage_.set(data); }

    // Custom data: an invalid value (or a null object) removes the key. The dictionary is
    // replaced as a whole; one taken earlier is left as it was.
    void setObject(const QVariant& value, const QString& key);
    QVariant objectForKey(const QString& key) const;

    bool isNoMenu() const { return currentMenu() == nullptr; }
    bool isPal() const { return format() == 1; }

    // 720 x 576 (PAL) or 720 x 480 (NTSC).
    QSizeF dvdVideoSize() const;
    // The frame duration as numerator x denominator: 1/25 or 1001/30000.
    QSizeF dvdVideoTimebase() const;

    // (Re)builds menus from titles and currentMenu: as many copies of the template page
    // as the titles need (at least one), titles spread over their slots in order, and the
    // next, previous and play buttons linked. Pages already in menus are reused. Every
    // title is told the size of the page that shows it. A template page without title
    // slot makes one page only (logged), never an endless run of empty pages.
    void updateDVDMenu();

    // The dvdauthor project.
    QString authorContent() const;
    // The command that ends a title, what follows a title (null when nothing does) and
    // what a menu element's button does.
    QString actionForTitle(const std::shared_ptr<DVDTitleSource>& title) const;
    std::shared_ptr<DVDTitleSource> jumpForTitle(const std::shared_ptr<DVDTitleSource>& title) const;
    QString actionForButton(const DVDMenuItem& item) const;

    // Why the authoring tools would refuse this project (no titles, a page with more
    // buttons than a menu may have, a menu page without any button), or an empty string.
    QString authoringProblem() const;

    // A tool process made ready in folder with the arguments, not started: the tool found
    // by DVDTool, the environment exactly VIDEO_FORMAT=PAL|NTSC of this project. Null and
    // *error set when the tool cannot be found.
    std::unique_ptr<QProcess> task(const QString& tool, const QString& folder, const QStringList& arguments,
        QString* error = nullptr) const;

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;

protected:
    // "customDataStorage", whose values may be any objects.
    bool ownsAnyObjectForKey(const QString& key) const override;

private:
    fm::Guarded<std::shared_ptr<DVDMenu>> currentMenu_;
    fm::Guarded<Pages> menus_;
    fm::Guarded<Titles> titles_;
    std::atomic<int64_t> aspectType_ {0};
    std::atomic<int64_t> format_ {0};
    std::atomic<int64_t> dvdBitrate_ {0};
    std::atomic<bool> playFirstTitle_ {false};
    std::atomic<bool> playTitleSequence_ {false};
    std::atomic<bool> menuLoop_ {false};
    std::atomic<bool> loopVideo_ {false};
    fm::Guarded<QVariantMap> customDataStorage_;
};
FM_REGISTER_ARCHIVABLE(DVDLibrary)
