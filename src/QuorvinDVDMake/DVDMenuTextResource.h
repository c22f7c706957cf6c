#pragma once
// DVDMenuTextResource: the source of the picture of a text element (types 2 and 4) of a
// menu page. The library defines no source of its own; an application may supply one.
// A source that is to be archived must also be an fm::Archivable.
//
// Threads: textSourceImage is asked on the thread that draws the page.

#include <QImage>

#include <memory>

class DVDMenuItem;

class DVDMenuTextResource {
public:
    virtual ~DVDMenuTextResource() = default;

    // The element's picture.
    virtual QImage textSourceImage() const = 0;
    // The element the source belongs to (not owned; it owns the source).
    virtual void setMenuItem(DVDMenuItem* item) = 0;
    // A new source with the same content, for a copy of the element.
    virtual std::shared_ptr<DVDMenuTextResource> copyTextResource() const = 0;
};
