#pragma once
// The preview of a show of one video clip whose pictures carry their numbers
// (support/numbered_media.h): the real clip, block and play clock, and the number of the
// picture the latest frame showed.

#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "preview/play_fakes.h"
#include "preview/real_project.h"
#include "support/numbered_media.h"

#include <gtest/gtest.h>

namespace previewtest {

struct ClipShow {
    explicit ClipShow(const QString& movie)
        : project(QSizeF(320, 180))
    {
        clip = PhotoLineItem::itemWithVideoPath(movie);
        clip->useTransitionOrNot(false);
        blocks.push_back(std::make_shared<ModelBlock>(clip));
        play.setPhotoLineViewController(trackOf(blocks));
        play.setDelegate(&window);
    }
    // The frame number of the picture the latest frame shows, once the work thread has
    // made it; -1 without one.
    int shown()
    {
        EXPECT_TRUE(drainWorkQueue());
        const auto frames = window.shownCopy();
        return frames.empty() ? -1 : fmtest::numbered::frameNumber(frames.back());
    }
    // The same for the frame of a seek to t.
    int shownAt(float t)
    {
        play.seekPlayTime(t);
        return shown();
    }

    RealProject project;
    std::shared_ptr<PhotoLineItem> clip;
    std::vector<std::shared_ptr<IPhotoTemplateView>> blocks;
    FakeMainWindow window;
    PlayControl play;
};

} // namespace previewtest
