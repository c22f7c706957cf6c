#pragma once
// The photo track controller in the harness, with the fake main window as its delegate,
// and blocks made from test pictures.

#include "photo_track_support.h"

#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoLineBackView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoLineViewController.h"
#include "support/widgets/timeline_fakes.h"

#include <memory>
#include <vector>

namespace phototest {

struct TrackScene {
    TrackScene()
    {
        track = std::make_unique<PhotoLineViewController>();
        track->setDelegate(&main);
        // Imported blocks take the same motion and transition in every run.
        track->setRandomSource(fm::seededRandomSource(1));
        harness.addTrack(track->view());
        harness.resize(1400, PhotoLineBackView::kDefaultHeight);
        harness.show();
        picture = writePicture(shared.input("p.jpg"), QSize(160, 120));
    }
    ~TrackScene()
    {
        // The view belongs to the harness; the controller goes first.
        track.reset();
    }

    // Single blocks of these motion lengths put on the track; `transitions` says which
    // use their transition.
    std::vector<std::shared_ptr<PhotoTemplateView>> addSingles(
        const std::vector<double>& seconds, const std::vector<bool>& transitions = {})
    {
        PhotoLineViewController::Blocks blocks;
        for (size_t i = 0; i < seconds.size(); ++i) {
            auto block = singleBlock(photoCell(picture, seconds[i]));
            block->setIsContainTransition_(i < transitions.size() && transitions[i]);
            blocks.push_back(block);
        }
        track->loadTemplateFromTemplateItems(blocks, -1);
        return blocks;
    }
    std::shared_ptr<PhotoTemplateView> addSlideshow(int photos, double perPhoto = 3.0)
    {
        PhotoTemplateView::Cells cells;
        for (int i = 0; i < photos; ++i) {
            cells.push_back(photoCell(picture));
        }
        auto block = templateBlock(cells, perPhoto);
        track->loadTemplateFromTemplateItems({block}, -1);
        return block;
    }
    // The blocks' order as indexes into `original`.
    std::vector<int> orderOf(const std::vector<std::shared_ptr<PhotoTemplateView>>& original) const
    {
        std::vector<int> order;
        for (const auto& block : track->aryTemplateItems()) {
            const auto it = std::find(original.begin(), original.end(), block);
            order.push_back(it == original.end() ? -1 : static_cast<int>(it - original.begin()));
        }
        return order;
    }
    QStringList messagesStartingWith(const QString& prefix) const
    {
        QStringList out;
        for (const QString& m : main.messages) {
            if (m.startsWith(prefix)) {
                out << m;
            }
        }
        return out;
    }

    SharedScope shared;
    fmtest::FakeTimelineTrackDelegate main;
    fmtest::TimelineHarness harness;
    std::unique_ptr<PhotoLineViewController> track;
    QString picture;
};

} // namespace phototest
