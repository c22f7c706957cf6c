#pragma once
// Inputs of the photo track tests: the shared folders pointed at a test's own, pictures
// drawn with QImage, a short movie from the engine's writer, and cells and blocks made
// from them without the import.

#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTemplateView.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"
#include "platform/foundation/SharedState.h"
#include "support/fixtures.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace phototest {

// g_TempPath, g_ProjectPath and the zoom of a test, put back afterwards.
class SharedScope {
public:
    explicit SharedScope(float zoom = 1.0f)
    {
        auto& s = fm::SharedState::instance();
        oldTemp_ = s.g_TempPath.get();
        oldProject_ = s.g_ProjectPath.get();
        oldZoom_ = s.g_TimeLineRate.load();
        QDir().mkpath(temp());
        QDir().mkpath(project());
        s.g_TempPath.set(temp());
        s.g_ProjectPath.set(project());
        s.g_TimeLineRate.store(zoom);
    }
    ~SharedScope()
    {
        auto& s = fm::SharedState::instance();
        s.g_TempPath.set(oldTemp_);
        s.g_ProjectPath.set(oldProject_);
        s.g_TimeLineRate.store(oldZoom_);
    }
    QString temp() const { return dir_.file(QStringLiteral("temp")); }
    QString project() const { return dir_.file(QStringLiteral("project")); }
    // A path for the test's inputs (outside the temporary folder).
    QString input(const QString& name) const
    {
        QDir().mkpath(dir_.file(QStringLiteral("in")));
        return dir_.file(QStringLiteral("in/") + name);
    }

private:
    fmtest::TempDir dir_;
    QString oldTemp_, oldProject_;
    float oldZoom_ = 1.0f;
};

// A picture with a pattern (so a JPEG has real content): a gradient and a dark disc.
inline QImage pattern(const QSize& size, bool alpha = false)
{
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(255, 255, 255, 0) : QColor(Qt::white));
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(200, 60, 40, alpha ? 160 : 255));
    g.setColorAt(1, QColor(40, 90, 220, alpha ? 220 : 255));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    p.setBrush(QColor(20, 20, 20));
    p.drawEllipse(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2));
    return image;
}

inline QString writePicture(const QString& path, const QSize& size, bool alpha = false)
{
    QImageWriter writer(path);
    EXPECT_TRUE(writer.write(pattern(size, alpha)))
        << path.toStdString() << writer.errorString().toStdString();
    return path;
}

// A short movie written by the engine: 64 x 48, 10 frames a second.
inline QString engineMovie(const QString& path, double seconds = 1.0)
{
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = 64;
    format.height = 48;
    format.framerate = 10;
    format.frameTime = 1;
    format.video_bitrate = 400000;
    LMFFMovieFileOutput out(path);
    out.setMovieFormat(format);
    out.openVideo();
    EXPECT_TRUE(out.isVideoOpen() && out.startOutput()) << out.lastError().toStdString();
    for (int i = 0; i < int(seconds * 10); ++i) {
        QImage frame(64, 48, QImage::Format_RGBA8888);
        frame.fill(QColor(40 + i * 10 % 200, 120, 200));
        EXPECT_TRUE(out.writeImage(frame));
    }
    EXPECT_TRUE(out.stopOutput()) << out.lastError().toStdString();
    return path;
}

// Cells over clips made directly from files (no import).
inline std::shared_ptr<PhotoItemView> photoCell(const QString& picture, double motionSeconds = 5.0)
{
    auto cell = std::make_shared<PhotoItemView>();
    auto clip = PhotoLineItem::itemWithSourceImagePath(picture, picture);
    clip->oMotionItem()->setDDuration(motionSeconds);
    cell->setPhotoLineItem(clip);
    return cell;
}

inline std::shared_ptr<PhotoItemView> videoCell(const QString& movie)
{
    auto cell = std::make_shared<PhotoItemView>();
    auto clip = PhotoLineItem::itemWithVideoPath(movie);
    cell->setPhotoLineItem(clip);
    cell->setVideoLength(static_cast<float>(clip->videoLength()));
    return cell;
}

// A template block of the cells, without transition: `perPhoto` seconds a photo, the first
// and last photo counting `first` and `last` times that; its template named as a drop names
// it, by the template's file.
inline std::shared_ptr<PhotoTemplateView> templateBlock(
    const std::vector<std::shared_ptr<PhotoItemView>>& cells, double perPhoto = 3.0, double first = 1.0,
    double last = 1.0, const QString& name = QStringLiteral("Cube.qtz"))
{
    auto block = std::make_shared<PhotoTemplateView>();
    block->setIsSinglePhotoTemplate_(false);
    const auto slideshow = block->slideLineItem()->oSlideshowItem();
    slideshow->setDDuration(perPhoto);
    slideshow->setDFirstRatio(first);
    slideshow->setDLastRatio(last);
    slideshow->setStrSlideshowName(name);
    block->setIsContainTransition_(false);
    block->insertPhotoItems(cells, 0);
    return block;
}

// A single block of the cell, without transition.
inline std::shared_ptr<PhotoTemplateView> singleBlock(const std::shared_ptr<PhotoItemView>& cell)
{
    auto block = std::make_shared<PhotoTemplateView>();
    block->insertPhotoItems({cell}, 0);
    block->setIsContainTransition_(false);
    return block;
}

} // namespace phototest
