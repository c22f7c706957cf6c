#pragma once
// The main window of a bench's DVD export: the show's frames fitted into the disc's
// picture, each handed to the menu's road (tap) when one is set.

#include "BenchShow.h"

#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"

#include <cmath>

namespace benchshow {

class DvdWindow : public BenchWindow {
public:
    float aspect = 16.0f / 9.0f;
    QSize picture;
    DVDExporter::TitleFrameTap tap; // the menu's road
    QImage getVideoImageAtTime(double seconds) override
    {
        return DVDExporter::fitFrameToDiscPicture(BenchWindow::getVideoImageAtTime(seconds), aspect, picture);
    }
    DeferredFrame getVideoFrameAtTime(double seconds) override
    {
        return deferred::then(BenchWindow::getVideoFrameAtTime(seconds),
            [aspect = aspect, picture = picture, tap = tap, seconds](QImage drawn) {
                QImage fitted = DVDExporter::fitFrameToDiscPicture(drawn, aspect, picture);
                if (tap) {
                    tap(static_cast<fftime>(std::llround(seconds * 1000000.0)), fitted);
                }
                return fitted;
            });
    }
};

} // namespace benchshow
