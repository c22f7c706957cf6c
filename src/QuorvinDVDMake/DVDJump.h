#pragma once
// DVDJump: where a menu element leads: a menu page or a title of the same project, or
// nowhere. A jump never owns its target: the project owns its pages and titles, so a
// page that leads to the next page, which leads back, makes no ownership cycle. A target
// that has gone reads as no target.
//
// A value type; copies are cheap.

#include "QuorvinDVDMake/DVDTitleSource.h"

#include <memory>

class DVDMenu;

class DVDJump {
public:
    DVDJump() = default;
    static DVDJump toMenu(const std::shared_ptr<DVDMenu>& page)
    {
        DVDJump j;
        j.menu_ = page;
        return j;
    }
    static DVDJump toTitle(const std::shared_ptr<DVDTitleSource>& title)
    {
        DVDJump j;
        j.title_ = title;
        return j;
    }

    std::shared_ptr<DVDMenu> menu() const { return menu_.lock(); }
    std::shared_ptr<DVDTitleSource> title() const { return title_.lock(); }
    bool isNull() const { return !menu() && !title(); }

    // Same target (two empty jumps are the same).
    bool operator==(const DVDJump& other) const { return menu() == other.menu() && title() == other.title(); }

private:
    std::weak_ptr<DVDMenu> menu_;
    std::weak_ptr<DVDTitleSource> title_;
};
