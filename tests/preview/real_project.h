#pragma once
// A small project with the real clips, blocks and templates: photos drawn into a test
// folder, photo clips and a slideshow block over them, the template catalogue of the
// resources, and the shared output size and catalogue set for the play controls.

#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/SharedState.h"
#include "support/fixtures.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <vector>

namespace previewtest {

// A text track clip showing one title over a fixed span.
class TextClipView : public ITextItemView {
public:
    TextClipView(fm::ArchivablePtr item, float start, float end)
        : item_(std::move(item))
        , start_(start)
        , end_(end)
    { }
    fm::ArchivablePtr textLineItem() const override { return item_; }
    float startTime_() const override { return start_; }
    float endTime_() const override { return end_; }

private:
    fm::ArchivablePtr item_;
    float start_, end_;
};

// A block view over a real model: a clip, or a slideshow block.
class ModelBlock : public IPhotoTemplateView {
public:
    explicit ModelBlock(std::shared_ptr<PhotoLineItem> clip)
        : clip_(std::move(clip))
    { }
    explicit ModelBlock(std::shared_ptr<SlideLineItem> slides)
        : slides_(std::move(slides))
    { }
    bool isSinglePhotoTemplate_() const override { return clip_ != nullptr; }
    fm::ArchivablePtr playData_() const override
    {
        return clip_ ? fm::ArchivablePtr(clip_) : fm::ArchivablePtr(slides_);
    }
    float fSlideDuration_() const override
    {
        return static_cast<float>(clip_ ? clip_->renderDuration() : slides_->renderDuration());
    }

private:
    std::shared_ptr<PhotoLineItem> clip_;
    std::shared_ptr<SlideLineItem> slides_;
};

class RealProject {
public:
    explicit RealProject(QSizeF outputSize)
        : catalogue(std::make_shared<RenderController>())
    {
        fm::SharedState& shared = fm::SharedState::instance();
        savedSize_ = shared.g_exportSize.get();
        savedCatalogue_ = shared.g_renderController.get();
        shared.g_exportSize.set(outputSize);
        shared.g_renderController.set(catalogue);
    }
    ~RealProject()
    {
        fm::SharedState& shared = fm::SharedState::instance();
        shared.g_exportSize.set(savedSize_);
        shared.g_renderController.set(savedCatalogue_);
    }

    // Photo i: a colour of its own with a white disc off the centre, so pan and zoom
    // and the order of photos show in the frames.
    QString photo(int i)
    {
        QImage picture(480, 270, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv((i * 47) % 360, 200, 180));
        QPainter painter(&picture);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(160 + 10 * (i % 10), 100), 40, 40);
        painter.end();
        const QString path = dir.file(QStringLiteral("photo%1.png").arg(i));
        picture.save(path);
        return path;
    }

    // A photo clip: a motion of `motion` seconds, and the named transition when given.
    std::shared_ptr<PhotoLineItem> clip(
        int i, double motion, const QString& transition = {}, double length = 1.0)
    {
        const QString path = photo(i);
        std::shared_ptr<PhotoLineItem> item = PhotoLineItem::itemWithSourceImagePath(path, path);
        item->updateTheInfoDic(PhotoLineItem::zoomInMotionRenderInfoDic());
        item->oMotionItem()->setDDuration(motion);
        item->oMotionItem()->setDMotionEndAt(motion);
        item->useTransitionOrNot(false);
        if (!transition.isEmpty()) {
            item->updateTheInfoDic(catalogue->informationOfQuartzType(3, transition).value_or(QVariantMap()));
            item->oTransitionItem()->setDDuration(length);
        }
        return item;
    }

    // A slideshow block of `count` photos on the named theme, without a transition.
    std::shared_ptr<SlideLineItem> slideshow(int count, const QString& theme)
    {
        auto block = std::make_shared<SlideLineItem>();
        block->updateTheInfoDic(catalogue->informationOfQuartzType(0, theme).value_or(QVariantMap()));
        block->useTransitionOrNot(false);
        SlideLineItem::ClipList clips;
        for (int i = 0; i < count; ++i) {
            const QString path = photo(100 + i);
            clips.push_back(PhotoLineItem::itemWithSourceImagePath(path, path));
        }
        block->setMtAryPhotoLineItems(clips);
        block->syncBorderAndBack();
        return block;
    }

    fmtest::TempDir dir;
    std::shared_ptr<RenderController> catalogue;

private:
    QSizeF savedSize_;
    std::shared_ptr<RenderController> savedCatalogue_;
};

// Mean luma over the picture, 0..255.
inline double meanLuma(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    double sum = 0.0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            sum += 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
        }
    }
    return rgb.isNull() ? 0.0 : sum / (rgb.width() * rgb.height());
}

// The largest channel difference between two pictures of one size (255 when they differ
// in size).
inline int maxDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull()) {
        return 255;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

} // namespace previewtest
