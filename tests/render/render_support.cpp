/*
 * Gives the rendering tests clips with known pictures, template files on disk and measurements of
 * pixels. The clip's four picture methods all lead to one function, which notes the request before
 * it makes the picture, so a test can read back what a controller asked for. The fixture templates
 * are written into a temporary folder first, and the catalogue is built from that folder last.
 * Functions that take a position in a frame count y up from the bottom row and convert it to
 * QImage's rows, which run from the top.
 */
#include "render/render_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

namespace fmtest {

// The function may be empty, in which case the clip answers with empty images. The length is what
// videoLength() reports and is not used to limit the times asked for.
FakeClip::FakeClip(std::function<QImage(double)> pictureAt, int32_t kind, double videoLength)
    : PhotoLineItem(kind)
    , pictureAt_(std::move(pictureAt))
    , videoLength_(videoLength)
{
    setEnumPhotoLineType(kind);
}

// The picture is captured by value, so the clip does not depend on the caller's image, and every
// moment gives the same picture.
std::shared_ptr<FakeClip> FakeClip::photo(const QImage& picture)
{
    return std::make_shared<FakeClip>([picture](double) { return picture; });
}

// The function gets each time just as it was asked for, even one at or past the length: a 3 s clip
// asked for 3.0 calls frameAt(3.0).
std::shared_ptr<FakeClip> FakeClip::video(double length, std::function<QImage(double)> frameAt)
{
    return std::make_shared<FakeClip>(std::move(frameAt), kPhotoLineVideo, length);
}

// The request is noted even if no picture comes of it. The size is only recorded: the picture
// keeps its own size, whatever was asked for. The method is const, like the overrides that call
// it, which is why the list of requests is mutable.
fm::EffectImage FakeClip::answer(const char* kind, double seconds, const QSizeF& size) const
{
    requests.push_back({QLatin1String(kind), seconds, size});
    const QImage picture = pictureAt_ ? pictureAt_(seconds) : QImage();
    return picture.isNull() ? fm::EffectImage() : fm::EffectImage::fromImage(picture);
}

// This and the next three overrides differ only in the name they record; tests use it to tell
// preview pictures from source pictures and motion from slideshow.
fm::EffectImage FakeClip::sourceMotionCIImageAtTime(double seconds, const QSizeF& size) const
{
    return answer("sourceMotion", seconds, size);
}

fm::EffectImage FakeClip::smallMotionCIImageAtTime(double seconds, const QSizeF& size) const
{
    return answer("smallMotion", seconds, size);
}

fm::EffectImage FakeClip::sourceSlideshowCIImageAtTime(double seconds, const QSizeF& size) const
{
    return answer("sourceSlideshow", seconds, size);
}

fm::EffectImage FakeClip::smallSlideshowCIImageAtTime(double seconds, const QSizeF& size) const
{
    return answer("smallSlideshow", seconds, size);
}

void FakeClip::setMotion(const _MotionStatus_& start, const _MotionStatus_& end, bool small)
{
    oMotionStatusItem()->setSMotionStatusStart(start);
    oMotionStatusItem()->setSMotionStatusEnd(end);
    oMotionStatusItem()->setBSmall(small);
}

// Times are in seconds. A controller that is already set up needs another setupWith after a change
// here, as the tests do.
void FakeClip::setTiming(double duration, double endAt, double fadeIn, double fadeOut)
{
    const auto motion = oMotionItem();
    motion->setDDuration(duration);
    motion->setDMotionEndAt(endAt);
    motion->setDFadeInDuration(fadeIn);
    motion->setDFadeOutDuration(fadeOut);
}

// The name must be the file name of a transition in the catalogue; the default in the header is
// the fixture dissolve. Length and name are stored even when the transition is not used.
void FakeClip::setTransition(bool used, double seconds, const QString& name)
{
    const auto transition = oTransitionItem();
    transition->setBBeUsed(used);
    transition->setDDuration(seconds);
    transition->setStrTransitionName(name);
}

namespace {

// A cross-dissolve from "ImageA" to "ImageB" over "BackgroundImage".
const char* const kDissolve = R"({
  "composition": 1,
  "inputs": {"Time": {"type": "number", "default": 0}, "BackgroundImage": {"type": "image"},
             "ImageA": {"type": "image"}, "ImageB": {"type": "image"}},
  "background": "#000000",
  "layers": [{"image": "ImageA"}, {"image": "ImageB", "opacity": "Time"}]
})";

// One photo at a time, filling the frame, over the background; slots of 2 s, the
// first 1.5 times and the last 0.5 times as long.
const char* const kTheme = R"({
  "composition": 1,
  "inputs": {"Time": {"type": "number", "default": 0}, "BackgroundImage": {"type": "image"},
             "Images": {"type": "images"}},
  "slots": {"duration": 2.0, "first": 1.5, "last": 0.5, "enter": 0, "exit": 0},
  "background": "#000000",
  "layers": [{"image": "BackgroundImage"}, {"repeat": "Images", "layers": [{"image": "@slot", "fit": "fill"}]}]
})";

// Draws nothing, as its layers are empty: it exists for its output, the slots visible at "Time".
// It takes the slot lengths from Theme.qtz by name, so both files are written into the same
// folder.
const char* const kIndex = R"({
  "composition": 1,
  "inputs": {"Time": {"type": "number", "default": 0}, "Count": {"type": "integer", "default": 0}},
  "slots": {"from": "Theme.qtz"},
  "outputs": {"Indexs": "visibleSlots"},
  "layers": []
})";

// The inputs carry the names that the text controller's test reads back. The defaults of 0 and 1
// for "MoveIn" and "MoveOut" leave no time for moving in or out.
const char* const kTitle = R"({
  "composition": 1,
  "inputs": {"Time": {"type": "number", "default": 0}, "Content": {"type": "string", "default": ""},
             "FontName": {"type": "string", "default": ""}, "FontSize": {"type": "number", "default": 60},
             "FontColor": {"type": "color", "default": "#ffffff"}, "MoveIn": {"type": "number", "default": 0},
             "MoveOut": {"type": "number", "default": 1}, "X": {"type": "number", "default": 0.5},
             "Y": {"type": "number", "default": 0.5}},
  "layers": [{"text": {}}]
})";

// The body goes into the dictionary as it is, without escaping, so it must already be valid XML.
QString plist(const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\"><dict>%1</dict></plist>\n")
        .arg(body);
}

// Returns void because a fatal gtest assertion leaves its function by a plain return. A failure
// therefore ends this function only, and the caller goes on. The folder must exist; a file already
// there is replaced.
void writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text.toUtf8());
}

} // namespace

// In each template the "QuartzName" of the plist must match the name of a composition file written
// beside it, since tests and items refer to templates by that name.
FixtureTemplates::FixtureTemplates()
{
    writeTemplate(QStringLiteral("Template/Transitions"), QStringLiteral("Fixture Dissolve"),
        QStringLiteral("<key>QuartzName</key><string>Fixture Dissolve.qtz</string>"
                       "<key>QuartzType</key><string>QuartzType_Transition</string>"
                       "<key>BestDuration</key><real>1.0</real>"),
        {{QStringLiteral("Fixture Dissolve.qtz"), QLatin1String(kDissolve)}});
    // The duration and ratios repeat the "slots" values inside the theme composition. Change them
    // together, and with them the values the block tests set on their theme, or the controller's
    // slots and the drawn ones drift apart.
    writeTemplate(QStringLiteral("Template/Slideshows"), QStringLiteral("Fixture Theme"),
        QStringLiteral("<key>QuartzName</key><string>Theme.qtz</string>"
                       "<key>QuartzIndex</key><string>Index.qtz</string>"
                       "<key>QuartzType</key><string>QuartzType_Slideshow</string>"
                       "<key>NormalDuration</key><real>2.0</real>"
                       "<key>FirstRatio</key><real>1.5</real><key>LastRatio</key><real>0.5</real>"
                       "<key>VideoStartRatio</key><real>0.5</real>"),
        {{QStringLiteral("Theme.qtz"), QLatin1String(kTheme)},
            {QStringLiteral("Index.qtz"), QLatin1String(kIndex)}});
    writeTemplate(QStringLiteral("Template/Texts"), QStringLiteral("Fixture Title"),
        QStringLiteral("<key>QuartzName</key><string>Title.qtz</string>"
                       "<key>QuartzType</key><string>QuartzType_Text</string>"),
        {{QStringLiteral("Title.qtz"), QLatin1String(kTitle)}});
    // Built last, when the folder holds all three templates.
    catalogue_ = std::make_unique<RenderController>(dir_.path());
}

// Puts the plist and the compositions into a folder of the template's own, such as
// Template/Texts/Fixture Title/Fixture Title.plist with Title.qtz next to it. Missing parent
// folders are made on the way.
void FixtureTemplates::writeTemplate(const QString& folder, const QString& name, const QString& plistBody,
    const QList<std::pair<QString, QString>>& files)
{
    const QString dir = dir_.file(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(QDir().mkpath(dir));
    writeFile(dir + QLatin1Char('/') + name + QStringLiteral(".plist"), plist(plistBody));
    for (const auto& [file, text] : files) {
        writeFile(dir + QLatin1Char('/') + file, text);
    }
}

QImage solid(const QColor& color, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// An empty image gives a null QImage. Otherwise the area from (0, 0) is drawn at one pixel per
// unit, with a fractional size rounded to whole pixels.
QImage renderFrame(const fm::EffectImage& image, const QSizeF& size)
{
    if (image.isNull()) {
        return {};
    }
    return image.render(QRectF(QPointF(0, 0), size), size.toSize());
}

// Row 0 of a QImage is the top one, so in a frame 90 high yUp 45 reads row 90 - 1 - 45 = 44. The
// colour is unpremultiplied, so a half-transparent white still reads as white. The position must
// lie inside the frame.
QColor colorAt(const QImage& frame, int x, int yUp)
{
    return QColor::fromRgba(qUnpremultiply(frame.pixel(x, frame.height() - 1 - yUp)));
}

// The weights add up to 1, so white gives 255. Alpha is ignored.
double luma(QRgb pixel)
{
    return 0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel);
}

// Reads whole rows as QRgb, so the frame must have a 32-bit format.
QPointF spotCentroid(const QImage& frame, QPointF near, double radius, double background)
{
    double sum = 0, sx = 0, sy = 0;
    // The square around the circle, cut to the frame, so that a spot near the border does not lead
    // to reads outside it.
    const int x0 = std::max(0, static_cast<int>(near.x() - radius));
    const int x1 = std::min(frame.width() - 1, static_cast<int>(near.x() + radius));
    const int y0 = std::max(0, static_cast<int>(near.y() - radius));
    const int y1 = std::min(frame.height() - 1, static_cast<int>(near.y() + radius));
    for (int yUp = y0; yUp <= y1; ++yUp) {
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(frame.height() - 1 - yUp));
        for (int x = x0; x <= x1; ++x) {
            // Measured to the pixel's centre: two equally bright pixels at x 10 and 11 give (10.5
            // + 11.5) / 2 = 11.0.
            const double dx = x + 0.5 - near.x();
            const double dy = yUp + 0.5 - near.y();
            if (dx * dx + dy * dy > radius * radius) {
                continue;
            }
            // Pixels at the background level weigh nothing and darker ones count against the spot.
            const double w = luma(line[x]) - background;
            sum += w;
            sx += w * (x + 0.5);
            sy += w * (yUp + 0.5);
        }
    }
    // If nothing is brighter than the background there is no centre to give. NaN makes a
    // comparison with an expected position fail, where (0, 0) could pass for a real one.
    return sum > 0 ? QPointF(sx / sum, sy / sum) : QPointF(std::nan(""), std::nan(""));
}

} // namespace fmtest
