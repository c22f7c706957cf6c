// The composition renderer: inputs and their defaults, geometry in y-up fractions,
// keyframes, slots and "Indexs", resolution independence, determinism across threads.

#include "platform/image/EffectImage.h"
#include "templates/template_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using fmtest::pixelAt;
using fmtest::rendererFor;

// Loads compositions from inline JSON, a shipped file or the documentation, sets their inputs by
// port name, renders frames at chosen times and sizes and reads the pixels back. Inputs keep their
// values between renders of one renderer, so several tests change a single port and render again.
// The expected result is either worked out in the test, as an average, a colour or a list of
// slots, or taken from another render at a different size or on a different thread. Points are
// fractions of the frame with y pointing up.
const QString kTransitionPorts = QStringLiteral(R"J("inputs": {"Time": {"type": "number"},
    "ImageA": {"type": "image"}, "ImageB": {"type": "image"}})J");

// Points at the shipped resource and not at a copy in the test, so a change to that file is tested
// too.
QString dissolvePath()
{
    return fmtest::shippedResources() + QStringLiteral("/Template/Transitions/Dissolve/Dissolve.qtz");
}

// The shipped cross-dissolve at its midpoint is the plain average of its two pictures.
TEST(Renderer, CrossfadeAtHalfTimeIsTheEvenMix)
{
    QString error;
    auto r = fm::CompositionRenderer::load(dissolvePath(), &error);
    ASSERT_TRUE(r) << error.toStdString();
    const QSize size(320, 180);
    const QImage a = fmtest::patternImage(size, 1);
    const QImage b = fmtest::patternImage(size, 2);
    r->setInput(QStringLiteral("ImageA"), a);
    r->setInput(QStringLiteral("ImageB"), b);
    const QImage frame = r->renderAtTime(0.5, size);
    QImage mix(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Integer division rounds the average down: 255 and 0 give 127 where the renderer may
            // give 128. The comparison below allows one level for this.
            mix.setPixel(
                x, y, qRgb((qRed(p) + qRed(q)) / 2, (qGreen(p) + qGreen(q)) / 2, (qBlue(p) + qBlue(q)) / 2));
        }
    }
    EXPECT_LE(fmtest::maxAbsDiff(frame, mix), 1);
}

TEST(Renderer, AbsentInputsDrawTheirDefaults)
{
    // No pictures: a transition shows its background, not garbage, and does not fail.
    auto t = rendererFor(QStringLiteral(R"J({"composition": 1, %1, "background": "#102030",
        "layers": [{"image": "ImageA"}, {"image": "ImageB", "opacity": "Time"}]})J")
                             .arg(kTransitionPorts));
    // Stops here if the JSON was refused, as the renderer is used without further checks from this
    // point on.
    ASSERT_TRUE(t);
    const QImage empty = t->renderAtTime(0.5, QSize(64, 36));
    // Both layers name pictures that were never set, so the background has to come through
    // unchanged over the whole frame.
    EXPECT_EQ(fmtest::maxAbsDiff(empty, fmtest::solidImage(QColor(0x10, 0x20, 0x30), QSize(64, 36))), 0);

    // A picture set and then set to nothing is gone again.
    t->setInput(QStringLiteral("ImageA"), fmtest::solidImage(Qt::red));
    // ImageB is still absent, so nothing covers the red although its layer lies on top.
    EXPECT_EQ(pixelAt(t->render(QSize(64, 36)), 0.5, 0.5), QColor(Qt::red));
    // An invalid QVariant clears the port; the next render has to show the background again, not
    // the picture it drew before.
    t->setInput(QStringLiteral("ImageA"), QVariant());
    EXPECT_EQ(pixelAt(t->render(QSize(64, 36)), 0.5, 0.5), QColor(0x10, 0x20, 0x30));

    // A text template without its text says the sample text in the default font.
    auto text = rendererFor(QStringLiteral(R"J({"composition": 1, "inputs": {
        "Content": {"type": "string", "default": "Text Here"}, "FontName": {"type": "string"},
        "FontSize": {"type": "number", "default": 60}, "FontColor": {"type": "color", "default": "#ffffff"}},
        "layers": [{"text": {}}]})J"));
    ASSERT_TRUE(text);
    // Clearing a port that declares a default brings the default back, and reading the input then
    // returns that text instead of an empty value.
    text->setInput(QStringLiteral("Content"), QVariant());
    const QImage sample = text->render(QSize(320, 180));
    EXPECT_TRUE(fmtest::isNonConstant(sample));
    EXPECT_EQ(text->input(QStringLiteral("Content")).toString(), QStringLiteral("Text Here"));
    // This composition names no background, so pixels away from the letters keep alpha 0 and the
    // text can be laid over something else.
    EXPECT_EQ(pixelAt(sample, 0.02, 0.02).alpha(), 0); // transparent around it
}

TEST(Renderer, RefusesUnknownPortsAndWrongKinds)
{
    auto r = rendererFor(QStringLiteral(R"J({"composition": 1, "inputs": {"Time": {"type": "number"},
        "FontColor": {"type": "color"}, "ImageA": {"type": "image"}, "Images": {"type": "images"}}})J"));
    ASSERT_TRUE(r);
    fmtest::LogCapture log;
    // A misspelt port is refused and also logged, since the false result alone is easy to
    // overlook.
    EXPECT_FALSE(r->setInput(QStringLiteral("Tiem"), 1.0));
    EXPECT_TRUE(log.contains(QStringLiteral("no input port")));
    // Text is no number, a number is no colour, a file name is not loaded as a picture, and a list
    // is refused for an element that is not a picture slot.
    EXPECT_FALSE(r->setInput(QStringLiteral("Time"), QStringLiteral("soon")));
    EXPECT_FALSE(r->setInput(QStringLiteral("FontColor"), 3));
    EXPECT_FALSE(r->setInput(QStringLiteral("ImageA"), QStringLiteral("picture.png")));
    EXPECT_FALSE(r->setInput(QStringLiteral("Images"), QVariantList {42}));
    // An integer is fine for a number port, and a colour may come as text; refusing these would be
    // too strict.
    EXPECT_TRUE(r->setInput(QStringLiteral("Time"), 2));
    EXPECT_TRUE(r->setInput(QStringLiteral("FontColor"), QStringLiteral("#00ff00")));
    EXPECT_TRUE(r->setInput(QStringLiteral("ImageA"),
        QVariant::fromValue(fm::EffectImage::fromImage(fmtest::solidImage(Qt::blue)))));
    // An empty map is a valid slot without a picture, so a list may have gaps.
    EXPECT_TRUE(r->setInput(QStringLiteral("Images"),
        QVariantList {QVariantMap {}, QVariantMap {{"Image", fmtest::solidImage(Qt::red)}}}));
    // An empty size gives a null image and not a crash, so callers can pass on a size that is not
    // known yet.
    EXPECT_TRUE(r->render(QSize()).isNull());
}

// Fractions are measured from the bottom-left corner, and rotation is counter-clockwise.
TEST(Renderer, LayersArePlacedInYUpFractions)
{
    // The green layer starts at the top right and moves down by half the frame, to y 0 to 0.5. The
    // blue bar spans x 0.45 to 0.55 and y 0.7 to 1, and its anchor [0.5, 0] is the middle of its
    // bottom edge, (0.5, 0.7). Turned by 90 degrees about that point, it covers x 0.2 to 0.5 and y
    // 0.65 to 0.75.
    auto r = rendererFor(QStringLiteral(R"J({"composition": 1, "background": "#000000", "layers": [
        {"color": "#ff0000", "frame": [0, 0, 0.5, 0.5]},
        {"color": "#00ff00", "frame": [0.5, 0.5, 0.5, 0.5], "position": [0, -0.5]},
        {"color": "#0000ff", "frame": [0.45, 0.7, 0.1, 0.3], "anchor": [0.5, 0], "rotation": 90}]})J"));
    ASSERT_TRUE(r);
    // A square frame keeps the turned bar's length the same fraction in both directions.
    const QImage f = r->render(QSize(200, 200));
    EXPECT_EQ(pixelAt(f, 0.25, 0.25), QColor(Qt::red)); // bottom left
    EXPECT_EQ(pixelAt(f, 0.75, 0.25), QColor(Qt::green)); // moved down from the top right
    EXPECT_EQ(pixelAt(f, 0.75, 0.75), QColor(Qt::black));
    // A bar standing on (0.5, 0.7), turned a quarter counter-clockwise, points left.
    EXPECT_EQ(pixelAt(f, 0.35, 0.7), QColor(Qt::blue));
    // Where the bar stood before it was turned.
    EXPECT_EQ(pixelAt(f, 0.5, 0.9), QColor(Qt::black));
}

TEST(Renderer, KeyframesEaseBetweenKeysWhoseTimesMayBeInputs)
{
    // The middle key's time is the name of an input, and its easing applies to the stretch that
    // leads into or out of it as the checks below pin down.
    auto r = rendererFor(QStringLiteral(R"J({"composition": 1, "inputs": {"Time": {"type": "number"},
        "MoveIn": {"type": "number", "default": 0.5}}, "background": "#000000",
        "layers": [{"color": "#ffffff", "opacity": {"keys": [[0, 0], ["MoveIn", 1, "hold"], [1, 0.2]]}}]})J"));
    ASSERT_TRUE(r);
    // The layer fills the frame evenly, so a tiny 8 by 8 picture and one pixel are enough to read
    // its opacity as a grey value.
    auto grey = [&](double t) { return pixelAt(r->renderAtTime(t, QSize(8, 8)), 0.5, 0.5).red(); };
    // Before the first key its value holds; the curve is not extended backwards.
    EXPECT_EQ(grey(-1), 0);
    EXPECT_NEAR(grey(0.25), 128, 1); // linear into the second key
    EXPECT_EQ(grey(0.75), 255); // "hold" keeps the key's value until the next
    // The last key is 0.2, and 0.2 * 255 = 51.
    EXPECT_NEAR(grey(2), 51, 1); // after the last key its value stays
    // Moving the key from 0.5 to 0.25 makes the same moment fully opaque, which shows that key
    // times follow the input after loading.
    r->setInput(QStringLiteral("MoveIn"), 0.25);
    EXPECT_EQ(grey(0.25), 255);
}

// The theme's drawn slots and its index composition's "Indexs" come from one timeline.
TEST(Renderer, SlotsAndIndexsFollowTheSlotWindows)
{
    // "first" and "last" multiply the duration: the first slot lasts 1.5 * 2 = 3 seconds, the last
    // 0.5 * 2 = 1, and those between 2 each. Both compositions get this same text, so any
    // disagreement comes from how they use it.
    const QString timing = QStringLiteral(
        R"J("slots": {"duration": 2, "first": 1.5, "last": 0.5, "enter": 0.5, "exit": 0.25})J");
    auto theme = rendererFor(QStringLiteral(R"J({"composition": 1, "inputs": {"Time": {"type": "number"},
        "Images": {"type": "images"}}, %1, "layers": [{"repeat": "Images", "layers": [{"image": "@slot"}]}]})J")
                                 .arg(timing));
    // Has no layers at all: it takes only a count and a time, and publishes the visible slots as
    // an output.
    auto index = rendererFor(QStringLiteral(R"J({"composition": 1, "inputs": {"Time": {"type": "number"},
        "Count": {"type": "integer"}}, %1, "outputs": {"Indexs": "visibleSlots"}})J")
                                 .arg(timing));
    ASSERT_TRUE(theme && index);
    QVariantList images;
    for (int i = 0; i < 4; ++i) {
        images << QVariantMap {{"Image", fmtest::solidImage(QColor::fromHsv(i * 60, 255, 255))}};
    }
    theme->setInput(QStringLiteral("Images"), images);
    index->setInput(QStringLiteral("Count"), 4);
    // Windows: [0, 3) [3, 5) [5, 7) [7, 8); a slot shows 0.5 s early and 0.25 s late.
    const struct {
        // Slot 1 opens at 3 and closes at 5, so it shows from 2.5 up to but not including 5.25. At
        // 2.5 it joins slot 0, and at 3.25 slot 0 has just gone. Before the start the first slot
        // stays visible, and after the end the last one does, so the list is never empty here.
        double time;
        std::vector<int> visible;
    } cases[] = {{-1, {0}}, {0, {0}}, {2.4, {0}}, {2.5, {0, 1}}, {3.2, {0, 1}}, {3.25, {1}}, {4.6, {1, 2}},
        {7.1, {2, 3}}, {8, {3}}, {20, {3}}};
    for (const auto& c : cases) {
        // Has to come before lastDrawnSlots, which reports on the latest render. The index
        // composition needs no render; setting its Time is enough.
        theme->renderAtTime(c.time, QSize(16, 9));
        index->setInput(QStringLiteral("Time"), c.time);
        EXPECT_EQ(theme->lastDrawnSlots(), c.visible) << "at " << c.time;
        const QVariantMap indexs = index->output(QStringLiteral("Indexs")).toMap();
        std::vector<int> published;
        // A QVariantMap hands out its values in key order, so the comparison checks the order of
        // the entries as well as their numbers.
        for (const QVariant& v : indexs) {
            published.push_back(static_cast<int>(v.toLongLong()));
        }
        EXPECT_EQ(published, c.visible) << "at " << c.time;
    }
    EXPECT_FALSE(index->output(QStringLiteral("Other")).isValid());
    // Time is still 20 from the last case, where four slots gave slot 3; with no slots the map has
    // to be empty and must not name one that does not exist.
    index->setInput(QStringLiteral("Count"), 0);
    EXPECT_TRUE(index->output(QStringLiteral("Indexs")).toMap().isEmpty());
}

// A 320-wide render and a 1280-wide render scaled down to 320 show the same picture.
TEST(Renderer, PicturesAreTheSameAtEverySize)
{
    // Combines the features whose lengths depend on the frame: border, shadow blur, corner radius,
    // feather and text size. One of them measured in plain pixels would look four times smaller in
    // the large render.
    auto r = rendererFor(QStringLiteral(R"J({"composition": 1, "inputs": {"Time": {"type": "number"},
        "ImageA": {"type": "image"}}, "background": "#203040", "layers": [
        {"image": "ImageA", "fit": "fit", "frame": [0.1, 0.1, 0.5, 0.6], "rotation": 10,
         "border": {"width": 0.02, "color": "#ffffff"}, "shadow": {"blur": 0.03}},
        {"color": "#ff8000", "frame": [0.7, 0.2, 0.2, 0.2], "cornerRadius": 0.03,
         "mask": {"type": "iris", "center": [0.8, 0.3], "progress": 0.5, "feather": 0.2}},
        {"text": {"content": "Aa", "size": 120, "at": [0.8, 0.75]}}]})J"));
    ASSERT_TRUE(r);
    r->setInput(QStringLiteral("ImageA"), fmtest::patternImage(QSize(400, 300), 3));
    const QImage small = r->render(QSize(320, 180));
    const QImage large
        = r->render(QSize(1280, 720)).scaled(320, 180, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A mean and not a maximum, because edges and letters are smoothed differently at the two
    // sizes and single pixels may differ a lot.
    EXPECT_LT(fmtest::meanAbsDiff(small, large), 4.0);
}

TEST(Renderer, TextSizeFollowsTheFrameHeight)
{
    auto r = rendererFor(
        QStringLiteral(R"J({"composition": 1, "layers": [{"text": {"content": "H", "size": 100}}]})J"));
    ASSERT_TRUE(r);
    // Counts the rows from the first to the last that hold ink, meaning a pixel more than half
    // opaque. An empty frame gives a negative height (-720 at 720 lines), so missing text fails
    // the checks below.
    auto inkHeight = [&](QSize size) {
        const QImage f = r->render(size);
        int top = f.height(), bottom = -1;
        for (int y = 0; y < f.height(); ++y) {
            for (int x = 0; x < f.width(); ++x) {
                if (qAlpha(f.pixel(x, y)) > 128) {
                    top = std::min(top, y);
                    // Rows are visited downwards, so the latest one found is the lowest and needs
                    // no std::max.
                    bottom = y;
                }
            }
        }
        return bottom - top + 1;
    };
    const int at720 = inkHeight(QSize(1280, 720));
    const int at360 = inkHeight(QSize(640, 360));
    // One row of rounding in the smaller frame counts double here, hence the three rows of
    // tolerance.
    EXPECT_NEAR(at720, 2 * at360, 3);
    EXPECT_NEAR(at720, 73, 8); // a capital of a 100-point font at the 720-line reference
}

// Several renderers of one composition, each on its own thread, give exactly the pictures
// one renderer gives alone.
TEST(Renderer, RenderersOnSeveralThreadsAgreeWithOneAlone)
{
    const QString json = QStringLiteral(R"J({"composition": 1, "inputs": {"Time": {"type": "number"},
        "ImageA": {"type": "image"}, "Content": {"type": "string", "default": "Moving"}}, "background": "#000000",
        "layers": [{"image": "ImageA", "rotation": "30 * Time", "scale": "1 - 0.3 * Time", "shadow": {"blur": 0.02},
                    "mask": {"type": "wipe", "progress": "Time", "feather": 0.1}},
                   {"text": {"charOffset": [0, "sin(c + Time * 6)"]}}]})J");
    const QImage picture = fmtest::patternImage(QSize(320, 240), 5);
    // Builds its own renderer on the thread that calls it, so no renderer is shared; only the JSON
    // and the picture are, and both are just read. They are captured by reference and outlive the
    // jobs.
    auto renderAll = [&](int thread) {
        auto r = rendererFor(json);
        std::vector<QImage> frames;
        r->setInput(QStringLiteral("ImageA"), picture);
        for (int k = 0; k <= 8; ++k) {
            // Odd threads run an eighth ahead, from 0.125 to 1.125 instead of 0 to 1, so different
            // moments are being drawn at once and state leaking between renderers would show.
            frames.push_back(r->renderAtTime((k + thread % 2) / 8.0, QSize(256, 144)));
        }
        return frames;
    };
    // Both references are made one after the other, before any job starts.
    const auto even = renderAll(0);
    const auto odd = renderAll(1);
    std::vector<std::future<std::vector<QImage>>> jobs;
    for (int t = 0; t < 4; ++t) {
        // Without std::launch::async the library may postpone the work until get() and run it on
        // this thread, and nothing would run in parallel.
        jobs.push_back(std::async(std::launch::async, renderAll, t));
    }
    for (int t = 0; t < 4; ++t) {
        const auto frames = jobs[static_cast<size_t>(t)].get();
        const auto& expected = t % 2 ? odd : even;
        for (size_t k = 0; k < frames.size(); ++k) {
            EXPECT_EQ(fmtest::maxAbsDiff(frames[k], expected[k]), 0) << "thread " << t << " frame " << k;
        }
    }
}

TEST(Renderer, ContentRectOfAPictureOnATransparentCanvas)
{
    // A portrait photo on a transparent 4:3 canvas is framed by what shows, not the canvas.
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the canvas has to be cleared before the photo is
    // drawn into it.
    canvas.fill(Qt::transparent);
    for (int y = 0; y < 300; ++y) {
        // The photo takes columns 125 to 274 over the full height: 150 by 300 pixels in the middle
        // of a 400 by 300 canvas.
        for (int x = 125; x < 275; ++x) {
            canvas.setPixel(x, y, qRgb(0, 0, 255));
        }
    }
    auto r = rendererFor(QStringLiteral(R"J({"composition": 1, "inputs": {"ImageA": {"type": "image"}},
        "background": "#000000", "layers": [{"image": "ImageA", "fit": "fit", "border": {"width": 0.05, "color": "#ff0000"}}]})J"));
    ASSERT_TRUE(r);
    r->setInput(QStringLiteral("ImageA"), canvas);
    const QImage f = r->render(QSize(400, 300));
    EXPECT_EQ(pixelAt(f, 0.5, 0.5), QColor(Qt::blue));
    // 0.3 * 400 is column 120, just left of the photo's first column at 125. Framed by the canvas,
    // the border would lie out at the frame's edge instead.
    EXPECT_EQ(pixelAt(f, 0.3, 0.5).red(), 255); // the border hugs the photo
    EXPECT_EQ(pixelAt(f, 0.1, 0.5), QColor(Qt::black));
}

} // namespace

namespace {

// The worked example of docs/compositions.md is a real transition: it parses, and it is
// exact at both ends like the shipped ones.
TEST(Documentation, TheWorkedExampleIsAWorkingTransition)
{
    // The macro is a string literal, which the compiler joins with the path after it.
    QFile doc(QStringLiteral(FENMOOR_SOURCE_DIR "/docs/compositions.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    // Finds the example by its opening lines, so rewording those in the document makes the
    // assertion below fail instead of testing some other block.
    const int start
        = text.indexOf(QStringLiteral("```json\n{\n  \"composition\": 1,\n  \"description\": \"The second"));
    ASSERT_GE(start, 0);
    // The search starts 7 characters on, past the opening fence and its "json", or it would find
    // that same fence again.
    const int end = text.indexOf(QStringLiteral("```"), start + 7);
    // Skips the fence and its line break, 8 characters, and takes the text up to the closing
    // fence.
    auto r = rendererFor(text.mid(start + 8, end - start - 8));
    ASSERT_TRUE(r);
    const QSize size(160, 90);
    const QImage a = fmtest::patternImage(size, 1);
    const QImage b = fmtest::patternImage(size, 2);
    r->setInput(QStringLiteral("ImageA"), a);
    r->setInput(QStringLiteral("ImageB"), b);
    EXPECT_LT(fmtest::meanAbsDiff(r->renderAtTime(0, size), a), 1.0);
    EXPECT_LT(fmtest::meanAbsDiff(r->renderAtTime(1, size), b), 1.0);
    const QImage middle = r->renderAtTime(0.5, size);
    // The pixel a quarter of the way up shows what lies three quarters up in the second picture,
    // so that picture sits half a frame low and is rising from below.
    EXPECT_EQ(pixelAt(middle, 0.5, 0.25), pixelAt(b, 0.5, 0.75)); // the incoming picture, half way up
}

} // namespace
