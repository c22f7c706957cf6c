#pragma once
// Stand-ins for the timeline's neighbours in window tests (header-only):
// - FakeTimelineTrackDelegate: the main window as the tracks' delegate, with a linear
//   time axis, a play-head x and a track length set by the test, recording every message;
// - FakePhotoTrack: a photo track as the blocks' delegate: it hosts block and mark
//   widgets, lays them out in a row, answers indexes and drags of chosen blocks, and
//   records every message;
// - TimelineHarness: a window stacking track views, as the main window will.
// The fake main window also fills the hidden track that carries the sound of video clips
// (hiddenMusicTrack, when the test sets one) from addPhotoLineMusicItem, and empties it on
// flushPhotoAudioPlay, as the main window does.
// Plus drainWorkQueue (the work queue run to idle while the GUI thread's loop turns) and
// DragStartRecorder (the drags started, instead of QDrag).

#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicLineViewController.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTemplateView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackPainting.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/PhotoBlockDelegate.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineDrag.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"

#include <QDragEnterEvent>
#include <QPainter>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace fmtest {

// Runs the event loop until every operation queued on the work queue so far has run and
// what they posted back to the GUI thread has been delivered. False after 20 s.
inline bool drainWorkQueue()
{
    for (int round = 0; round < 2; ++round) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        OperationThreadQueue::share().addOperationWithBlock([done] { done->store(true); });
        if (!QTest::qWaitFor([&] { return done->load(); }, 20000)) {
            return false;
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return true;
}

class FakeTimelineTrackDelegate : public TimelineTrackDelegate {
public:
    float pixelsPerSecond = 10.0f;
    float playHeadX = 0.0f;
    float trackLength = 0.0f;
    bool editing = false;
    QStringList messages;
    // The block ends the ruler was last given.
    std::vector<float> drawLines;
    // Files an audio import left out, "path: reason".
    QStringList skippedAudio;
    MusicLineViewController* hiddenMusicTrack = nullptr;
    QStringList skipped; // "path: reason" of the files an import left out

    float getScalePixelForTime(float seconds) override { return seconds * pixelsPerSecond; }
    float getTimeForScalePixel(float x) override { return pixelsPerSecond != 0 ? x / pixelsPerSecond : 0.0f; }
    float getCurrentPointx() override { return playHeadX; }
    float allSlideshowLength() override { return trackLength; }
    void flushTimeLineBackViewSize() override { messages << QStringLiteral("flushTimeLineBackViewSize"); }
    void flushDrawLine(const std::vector<float>& seconds) override
    {
        messages << QStringLiteral("flushDrawLine %1").arg(seconds.size());
        drawLines = seconds;
    }
    void chooseItemType(int kind) override { messages << QStringLiteral("chooseItemType %1").arg(kind); }
    void changeTheProject() override { messages << QStringLiteral("changeTheProject"); }
    bool isEditing() override { return editing; }
    void editISelectItem() override { messages << QStringLiteral("editISelectItem"); }
    void deleteSelectItem() override { messages << QStringLiteral("deleteSelectItem"); }
    void startLoadPhoto(int count) override { messages << QStringLiteral("startLoadPhoto %1").arg(count); }
    void finishOneItemAdd() override { messages << QStringLiteral("finishOneItemAdd"); }
    void itemAddProgress(double fraction) override
    {
        messages << QStringLiteral("itemAddProgress %1").arg(fraction);
    }
    void endLoadPhoto() override { messages << QStringLiteral("endLoadPhoto"); }
    void photoFilesSkipped(const QStringList& reasons) override
    {
        messages << QStringLiteral("photoFilesSkipped %1").arg(reasons.size());
        skipped << reasons;
    }
    void addPhotoLineMusicItem(const QString& path, float length, float start, float end) override
    {
        messages
            << QStringLiteral("addPhotoLineMusicItem %1 %2 %3 %4").arg(path).arg(length).arg(start).arg(end);
        if (hiddenMusicTrack) {
            hiddenMusicTrack->addPhotoLineMusicItem(path, length, start, end);
        }
    }
    void flushPhotoAudioPlay() override
    {
        messages << QStringLiteral("flushPhotoAudioPlay");
        if (hiddenMusicTrack) {
            hiddenMusicTrack->clearAllData();
        }
    }
    void audioFilesSkipped(const QStringList& reasons) override { skippedAudio << reasons; }
    void playVideoOnPixel(float x) override { messages << QStringLiteral("playVideoOnPixel %1").arg(x); }
    void changeSlideZoomValue(float v) override
    {
        messages << QStringLiteral("changeSlideZoomValue %1").arg(v);
    }
    void flushPlayTime(float s) override { messages << QStringLiteral("flushPlayTime %1").arg(s); }
    void importPhotoAndVideo() override { messages << QStringLiteral("importPhotoAndVideo"); }
};

// A photo track for blocks: a widget 150 high hosting block and mark widgets.
class FakePhotoTrack : public QWidget, public PhotoBlockDelegate {
public:
    std::vector<std::shared_ptr<PhotoTemplateView>> blocks;
    std::vector<std::shared_ptr<PhotoTemplateView>> chosenBlocks;
    QStringList messages;
    bool editing = false;
    int loadSteps = 0;
    int loadsEnded = 0;
    QStringList skipped;
    // Drops the blocks passed on to the track.
    int passedOnDrops = 0;

    explicit FakePhotoTrack(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setAccessibleName(QStringLiteral("Photo track"));
        setAcceptDrops(true);
        resize(1200, 150);
    }
    ~FakePhotoTrack() override
    {
        for (const auto& b : blocks) {
            b->setDelegate(nullptr);
        }
    }

    PhotoBlockWidget* addBlock(const std::shared_ptr<PhotoTemplateView>& block)
    {
        block->setDelegate(this);
        blocks.push_back(block);
        auto* mark = new TransitionMarkWidget(block->transitionViewItem(), this);
        auto* widget = new PhotoBlockWidget(block, this);
        widgets_.push_back(widget);
        marks_.push_back(mark);
        layOut();
        widget->show();
        return widget;
    }
    PhotoBlockWidget* widgetOf(const PhotoTemplateView* block) const
    {
        for (PhotoBlockWidget* w : widgets_) {
            if (w->block().get() == block) {
                return w;
            }
        }
        return nullptr;
    }
    // Blocks in a row from x 4: a mark (when the block uses a transition) then the block.
    void layOut()
    {
        double x = 4;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const auto& b = blocks[i];
            const bool mark = b->isContainTransition_();
            x += i > 0 ? (mark ? 3 : 10) : 0;
            b->transitionViewItem()->setHidden(!mark);
            if (mark) {
                b->transitionViewItem()->setFrameOrigin(x, (height() - 28) / 2.0);
                x = std::trunc(x + 3 + b->transitionViewItem()->frame().width);
            }
            b->setFrame({x, (height() - PhotoTemplateView::kBlockHeight) / 2.0, b->frame().width,
                PhotoTemplateView::kBlockHeight});
            x = std::trunc(x + b->frame().width);
        }
    }

    void refreshTemplateItemPoint() override
    {
        messages << QStringLiteral("refreshTemplateItemPoint");
        layOut();
    }
    void dragIntoTemplateNum(int index) override
    {
        messages << QStringLiteral("dragIntoTemplateNum %1").arg(index);
    }
    void finishTemplateDraged(const QVariantMap& info) override
    {
        messages << QStringLiteral("finishTemplateDraged %1")
                        .arg(info.value(QStringLiteral("QuartzName")).toString());
    }
    int getNumFromAryForItem(const PhotoTemplateView* block) override { return indexOf(block); }
    void chooseTemplate(PhotoTemplateView* block, bool inside) override
    {
        messages << QStringLiteral("chooseTemplate %1 %2").arg(indexOf(block)).arg(inside ? "cell" : "block");
        chosenBlocks.clear();
        if (block && !inside) {
            chosenBlocks.push_back(blocks[static_cast<size_t>(indexOf(block))]);
        }
    }
    void templateItemCommandChoose(PhotoTemplateView* block) override
    {
        messages << QStringLiteral("templateItemCommandChoose %1").arg(indexOf(block));
        block->onlyChooseTheItem(!block->isChoose_());
        chosenBlocks.push_back(blocks[static_cast<size_t>(indexOf(block))]);
    }
    void templateItemShiftChoose(PhotoTemplateView* block) override
    {
        messages << QStringLiteral("templateItemShiftChoose %1").arg(indexOf(block));
    }
    int getTempleLocalNum(const PhotoTemplateView* block) override { return indexOf(block); }
    std::shared_ptr<PhotoTemplateView> getTemplateItemAtIndex(int index) override
    {
        return index >= 0 && index < static_cast<int>(blocks.size()) ? blocks[static_cast<size_t>(index)]
                                                                     : nullptr;
    }
    std::optional<QVariantMap> getDargTemplatePhotoDicInfo() override
    {
        QVariantList indexes;
        for (const auto& b : chosenBlocks) {
            indexes << indexOf(b.get());
        }
        return QVariantMap {{QStringLiteral("TemplatePhotosGragInfo"), indexes}};
    }
    QImage getDragTemplatePhotoImage() override
    {
        if (chosenBlocks.empty()) {
            return {};
        }
        double left = chosenBlocks.front()->frame().x, right = left;
        for (const auto& b : chosenBlocks) {
            left = std::min(left, b->frame().x);
            right = std::max(right, b->frame().maxX());
        }
        QImage image(QSize(int(right - left), 94), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            for (const auto& b : chosenBlocks) {
                b->drawImageInRect(p, QRectF(b->frame().x - left, 0, b->frame().width, 94));
            }
        }
        return photopaint::withOpacity(image, 0.7);
    }
    float getDragTemplatePhotoPointX(const PhotoTemplateView* block) override
    {
        double left = block->frame().x;
        for (const auto& b : chosenBlocks) {
            left = std::min(left, b->frame().x);
        }
        return static_cast<float>(left - block->frame().x);
    }
    void clearTemplateViewFromNumberAry(const std::vector<int>& indexes) override
    {
        QStringList list;
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
            list.prepend(QString::number(*it));
            const auto block = blocks[static_cast<size_t>(*it)];
            blocks.erase(blocks.begin() + *it);
            if (PhotoBlockWidget* w = widgetOf(block.get())) {
                widgets_.erase(std::find(widgets_.begin(), widgets_.end(), w));
                w->hide();
                w->deleteLater();
            }
        }
        messages << QStringLiteral("clearTemplateViewFromNumberAry %1").arg(list.join(','));
    }
    void clearAllDragChoose() override { messages << QStringLiteral("clearAllDragChoose"); }
    void draggingExited(const QMimeData*, fm::YPoint at) override
    {
        messages << QStringLiteral("draggingExited %1 %2").arg(at.x).arg(at.y);
    }
    bool isEditing() override { return editing; }
    void editISelectItem() override { messages << QStringLiteral("editISelectItem"); }
    void deleteSelectItem() override { messages << QStringLiteral("deleteSelectItem"); }
    void changeTheProject() override { messages << QStringLiteral("changeTheProject"); }
    void startLoadPhoto(int count) override { messages << QStringLiteral("startLoadPhoto %1").arg(count); }
    void finishOneItemAdd() override { ++loadSteps; }
    void endLoadPhoto() override { ++loadsEnded; }
    void photoFilesSkipped(const QStringList& reasons) override { skipped << reasons; }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { e->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override
    {
        ++passedOnDrops;
        e->acceptProposedAction();
    }

private:
    int indexOf(const PhotoTemplateView* block) const
    {
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (blocks[i].get() == block) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    std::vector<PhotoBlockWidget*> widgets_;
    std::vector<TransitionMarkWidget*> marks_;
};

// The window the tracks stand in, one above the other.
class TimelineHarness : public QWidget {
public:
    TimelineHarness()
    {
        setWindowTitle(QStringLiteral("Timeline harness"));
        setAccessibleName(QStringLiteral("Timeline"));
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
    }
    // Adds a track view (reparented to the harness) with its fixed height.
    template <class Track> Track* addTrack(Track* track)
    {
        track->setFixedHeight(track->height());
        layout_->addWidget(track);
        return track;
    }

private:
    QVBoxLayout* layout_ = nullptr;
};

// Records the drags started while it lives, instead of running QDrag.
class DragStartRecorder {
public:
    struct Started {
        QWidget* source = nullptr;
        DragStart drag;
    };
    std::vector<Started> started;

    DragStartRecorder()
    {
        previous_ = setDragStarter([this](QWidget* source, const DragStart& d) {
            started.push_back({source, d});
            return Qt::IgnoreAction;
        });
    }
    ~DragStartRecorder() { setDragStarter(previous_); }
    DragStartRecorder(const DragStartRecorder&) = delete;
    DragStartRecorder& operator=(const DragStartRecorder&) = delete;

private:
    DragStarter previous_;
};

} // namespace fmtest
