#pragma once
// Helpers of the title tests and gallery pages: the clip widgets of a text track, and
// where a title's pixels lie in a picture. Header-only.
//
// Threads: GUI thread only (widgets); brightInk anywhere.

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace fmtest {

// The clip widgets of a text track's view, left to right.
inline std::vector<QWidget*> textClipViews(QWidget* track)
{
    std::vector<QWidget*> clips;
    for (int x = 2; x < track->width(); x += 4) {
        QWidget* c = track->childAt(x, track->height() / 2);
        if (c && c != track && std::find(clips.begin(), clips.end(), c) == clips.end()) {
            clips.push_back(c);
        }
    }
    return clips;
}

// The pixels of `picture` inside `area` whose every channel is above `level` (a white
// title; the text editor's yellow outline has no blue, so it is not counted), as
// fractions of the area (y down); empty when there are none.
inline QRectF brightInk(const QImage& picture, const QRect& area, int level)
{
    int left = area.right() + 1, right = area.left() - 1, top = area.bottom() + 1, bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) > level) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < left) {
        return {};
    }
    return QRectF((left - area.left()) / double(area.width()), (top - area.top()) / double(area.height()),
        (right + 1 - left) / double(area.width()), (bottom + 1 - top) / double(area.height()));
}

} // namespace fmtest
