#pragma once
// DVDTitleSource: what the DVD library asks of a title of a disc. The application's title
// object implements it; the library holds titles through std::shared_ptr in
// DVDLibrary::titles and refers to them from menu elements without owning them.
//
// A title that is to be archived with its project must also be an fm::Archivable (for
// example a CodingBase) registered with the archive; the library finds that side with a
// dynamic cast.
//
// Threads: setVideoSize is sent by pagination, on the thread that builds the project.
// useVideoFrame and fillImageAtTime are sent by whichever thread draws a menu page: the
// GUI thread for previews, the menu converter's thread during a build. A title must
// answer them there.

#include <QSizeF>

#include <cstdint>

class QPainter;

class DVDTitleSource {
public:
    virtual ~DVDTitleSource() = default;

    // The size in points of the menu page that shows the title, or of the project's
    // aspect when the disc has no menu.
    virtual void setVideoSize(const QSizeF& size) = 0;

    // Whether the title's slot keeps the template's picture frame and mask.
    virtual bool useVideoFrame() const = 0;

    // Draws the title's picture at time t (microseconds of the menu video; dvd::
    // kThumbnailTime for a still) over the whole of the painter's device, within the
    // painter's clip. The painter's state is the caller's: change it only between
    // save() and restore().
    virtual void fillImageAtTime(int64_t t, QPainter& context) = 0;
};
