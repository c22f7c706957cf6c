/*
 * Checks the helpers for time texts, rectangle fitting, angles, perspective mapping, hashing,
 * background calls, timing probes, colours and image compositing. Most tests pass worked values
 * straight to one function, together with the inputs that tend to break it: NaN, empty rectangles,
 * coinciding points and singular matrices. The background and timing tests also read the log,
 * through LogCapture, which replaces Qt's process-wide message handler while it lives. Its line
 * buffer is shared by all instances, so only one capture may be alive at a time, and it must be
 * created before the code whose lines it should collect.
 */
#include "Fenmoor/Source/Control/ColorExtention.h"
#include "Fenmoor/Source/Control/CommonFunction.h"
#include "Fenmoor/Source/Control/ImageExtention.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <mutex>
#include <numbers>
#include <regex>
#include <stdexcept>
#include <thread>

namespace {

// The default tolerance suits expected values written to three decimals, such as 853.333 for
// 853.3333.
void expectRect(const QRectF& got, const QRectF& want, double tolerance = 1e-3)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
    EXPECT_NEAR(got.width(), want.width(), tolerance);
    EXPECT_NEAR(got.height(), want.height(), tolerance);
}

// Collects the log lines written while it lives, from any thread.
class LogCapture {
public:
    // The buffer outlives each capture, so lines left by an earlier one are cleared first. The
    // filter rules switch on debug and info lines, which could otherwise be dropped before they
    // reach the handler.
    LogCapture()
    {
        std::lock_guard lock(state().mutex);
        state().lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("fenmoor.debug=true\nfenmoor.info=true"));
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    // Puts back the handler that was there before and drops the filter rules, so later tests log
    // as usual.
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }

    // Returns a copy made under the lock, so the caller can walk through it while other threads go
    // on logging.
    QStringList lines() const
    {
        std::lock_guard lock(state().mutex);
        return state().lines;
    }
    // The lines that match, once at least `count` of them arrived (or 5 s passed).
    QStringList waitForLines(const std::regex& pattern, int count) const
    {
        // Emptied on each round because lines() returns the whole list again; otherwise one
        // matching line would be counted once per round. After 500 rounds of 10 ms the lines found
        // so far are returned, so a missing line fails the caller's check instead of hanging the
        // test.
        QStringList found;
        for (int i = 0; i < 500; ++i) {
            found.clear();
            for (const QString& line : lines()) {
                if (std::regex_search(line.toStdString(), pattern)) {
                    found.push_back(line);
                }
            }
            if (found.size() >= count) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return found;
    }

private:
    struct State {
        std::mutex mutex; // guards lines
        QStringList lines;
    };
    static State& state()
    {
        // Built on first use and kept until the program ends, so a thread that logs late still
        // finds a live mutex and list.
        static State s;
        return s;
    }
    // Qt takes a plain function pointer with no user data, so the handler cannot reach a
    // LogCapture object and writes to the static state instead.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard lock(state().mutex);
        state().lines.push_back(message);
    }
    QtMessageHandler previous_ = nullptr;
};

// Every ordered comparison with NaN is false, so a check such as seconds < 0 alone would let it
// through.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(CommonFunction, TimeTexts)
{
    // Fractions are cut off, not rounded: 3725.9 is 1 h, 2 min and 5.9 s, and 59.999 stays at 59.
    // Negative, NaN and huge values give zero, while 360000 s is 100 h and simply takes a third
    // digit.
    const std::pair<float, const char*> longTexts[] = {{3725.9f, "01:02:05"}, {-5, "00:00:00"},
        {59.999f, "00:00:59"}, {kNaN, "00:00:00"}, {1e30f, "00:00:00"}, {360000, "100:00:00"}};
    for (const auto& [seconds, text] : longTexts) {
        EXPECT_EQ(CommonFunction::timeStrFromSecond(seconds), text) << seconds;
    }
    // Minutes do not roll over into hours: 3725 is 62 * 60 + 5. Negative times are kept here, and
    // both parts carry the sign.
    const std::pair<float, const char*> shortTexts[]
        = {{125, "02:05"}, {3725, "62:05"}, {-125, "-2:-5"}, {kNaN, "00:00"}};
    for (const auto& [seconds, text] : shortTexts) {
        EXPECT_EQ(CommonFunction::shortTimeStrFromSecond(seconds), text) << seconds;
    }
}

TEST(CommonFunction, RectangleFitting)
{
    const QRectF hd(0, 0, 1280, 720);
    const QRectF box(0, 0, 640, 480);
    expectRect(CommonFunction::scaleRectIn(hd, box), {0, 60, 640, 360});
    // Covering keeps the aspect: 16:9 over 4:3 is 853.33 x 480 (a 960 x 480 result would be 2:1).
    expectRect(CommonFunction::scaleRectFull(hd, box), {-106.667, 0, 853.333, 480});
    // The picture's own position is ignored. The ratio is the smaller of 200/100 and 100/100, so
    // it stays 100 x 100 and is centred: x is 10 + (200 - 100) / 2 = 60.
    expectRect(CommonFunction::scaleRectIn(QRectF(500, 500, 100, 100), QRectF(10, 20, 200, 100)),
        {60, 20, 100, 100});
    // The 0.01 floor on the ratio: a tiny picture is enlarged at most 100 times.
    expectRect(CommonFunction::scaleRectIn(QRectF(0, 0, 1, 1), box), {270, 190, 100, 100});

    // A side of zero must not turn into a division that yields NaN or infinity, which would spread
    // into later layout sums.
    for (const QRectF& empty : {QRectF(5, 5, 0, 100), QRectF(5, 5, 100, 0), QRectF()}) {
        const QRectF in = CommonFunction::scaleRectIn(hd, empty);
        const QRectF full = CommonFunction::scaleRectFull(QRectF(), empty);
        EXPECT_TRUE(in.isEmpty() && std::isfinite(in.x()) && std::isfinite(in.width()));
        EXPECT_TRUE(full.isEmpty() && std::isfinite(full.y()) && std::isfinite(full.height()));
    }

    const QRectF small(0, 0, 100, 50);
    // Grows the rectangle until it covers the other: the larger of 400/100 and 400/50 is 8, giving
    // 800 x 400 with x at (400 - 800) / 2 = -200.
    expectRect(CommonFunction::scaleRectContain(small, QRectF(0, 0, 400, 400)), {-200, 0, 800, 400});
    expectRect(CommonFunction::scaleRectContain(small, QRectF()), small);
    // The box already lies inside hd, so hd comes back unchanged; the function never shrinks it to
    // fit here.
    expectRect(CommonFunction::scaleRectContain(hd, box), hd);
    // The square's origin, not its centre, sits on r's centre (50, 25): centred on (150, 125).
    expectRect(CommonFunction::scaleRectMinLength(small, 200), {-50, 25, 400, 200});

    // The two points are opposite corners in any order: the smaller x and y, 1 and 1, become the
    // origin.
    expectRect(CommonFunction::rectForPoint({3, 1}, {1, 4}), {1, 1, 2, 3});
    expectRect(CommonFunction::rectForCenter({10, 10}, {4, 2}), {8, 9, 4, 2});
    EXPECT_EQ(CommonFunction::centerForRect({0, 0, 4, 2}), QPointF(2, 1));
    expectRect(CommonFunction::convertRect({1, 2, 3, 4}, 2), {2, 4, 6, 8});
    EXPECT_FLOAT_EQ(CommonFunction::minOfOne(3, -1, 2, 5), -1);
    EXPECT_FLOAT_EQ(CommonFunction::maxOfOne(3, -1, 2, 5), 5);
}

TEST(CommonFunction, AnglesAndDrags)
{
    const float pi = std::numbers::pi_v<float>;
    // Angles run from 0 up to 2 pi, unlike atan2, which gives -3 pi / 4 for (-1, -1). The origin
    // has no direction and gives 0.
    const std::pair<QPointF, float> angles[] = {{{-1, -1}, 5 * pi / 4}, {{0, 1}, pi / 2}, {{1, 0}, 0},
        {{-1, 0}, pi}, {{0, -2}, 3 * pi / 2}, {{0, 0}, 0}};
    for (const auto& [point, angle] : angles) {
        EXPECT_NEAR(CommonFunction::angleForPoint(point), angle, 1e-5) << point.x() << "," << point.y();
    }
    const QPointF p = CommonFunction::pointForLength(2, pi / 2);
    EXPECT_NEAR(p.x(), 0, 1e-6);
    EXPECT_NEAR(p.y(), 2, 1e-6);
    // The result is how far (3, 4) reaches along the direction from (0, 0) to (1, 0), which is 3,
    // not its distance of 5.
    EXPECT_NEAR(CommonFunction::lengthForFixed({0, 0}, {1, 0}, {3, 4}), 3, 1e-5);
    // With all points equal there is no direction to measure along; the result must be 0, not NaN.
    EXPECT_NEAR(CommonFunction::lengthForFixed({1, 1}, {1, 1}, {1, 1}), 0, 1e-6);
}

TEST(CommonFunction, PerspectiveSolvers)
{
    const Transform3D identity;
    EXPECT_EQ(CommonFunction::convertPointFromTransform({3, 4}, identity), QPointF(3, 4));
    EXPECT_EQ(CommonFunction::convertPointToTransform({3, 4}, identity), QPointF(3, 4));
    EXPECT_FLOAT_EQ(CommonFunction::widthForLength(10, identity), 10);
    EXPECT_FLOAT_EQ(CommonFunction::heightForLength(6, identity), 6);
    // The size is the difference of the two points, 2 by 1, and here the rectangle is centred on
    // the origin.
    expectRect(CommonFunction::rectForPointOtherTransform({2, 1}, {0, 0}, identity), {-1, -0.5, 2, 1});

    // A tilted plane: projecting and solving back gives the point again.
    Transform3D tilt;
    tilt.m14 = 0.001;
    tilt.m21 = 0.2;
    tilt.m41 = 15;
    tilt.m42 = -7;
    const QPointF projected = CommonFunction::convertPointFromTransform({120, 80}, tilt);
    const QPointF back = CommonFunction::convertPointToTransform(projected, tilt);
    EXPECT_NEAR(back.x(), 120, 0.05);
    EXPECT_NEAR(back.y(), 80, 0.05);

    // Singular systems give the origin and zero sizes, never NaN.
    Transform3D flat;
    flat.m11 = flat.m22 = flat.m44 = 0;
    EXPECT_EQ(CommonFunction::convertPointToTransform({1, 1}, flat), QPointF());
    EXPECT_EQ(CommonFunction::widthForLength(5, flat), 0.0f);
    // Coinciding points leave no width or height, even with an identity transform.
    EXPECT_TRUE(CommonFunction::rectForPointOtherTransform({1, 1}, {1, 1}, identity).isNull());
}

TEST(CommonFunction, ShaStringIsLowerCaseHexOfUtf8)
{
    EXPECT_EQ(
        CommonFunction::shaString("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(
        CommonFunction::shaString(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // This letter takes two bytes in UTF-8, so hashing it as Latin-1 or UTF-16 would give another
    // digest.
    EXPECT_EQ(CommonFunction::shaString(QString::fromUtf8("é")),
        "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c");
}

TEST(CommonFunction, BackgroundCallRunsOnItsOwnThreadAndSurvivesExceptions)
{
    std::promise<std::thread::id> ran;
    auto result = ran.get_future();
    CommonFunction::objectPerformSelectorInBackground([&ran] { ran.set_value(std::this_thread::get_id()); });
    // The limited wait makes a call that never runs fail the test instead of blocking it.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_NE(result.get(), std::this_thread::get_id());

    // An exception ends only that call, with a log line, and later calls still run.
    LogCapture capture;
    std::promise<void> after;
    CommonFunction::objectPerformSelectorInBackground([] { throw std::runtime_error("converter failed"); });
    CommonFunction::objectPerformSelectorInBackground([&after] { after.set_value(); });
    EXPECT_EQ(after.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The second call may finish before the first one's log line is written, so the line is waited
    // for.
    EXPECT_EQ(capture.waitForLines(std::regex("converter failed"), 1).size(), 1);
}

TEST(CommonFunction, TimingProbesRunTheBlockAndLogPrintfNumbers)
{
    LogCapture capture;
    int runs = 0;
    CommonFunction::timeBlock([&] { ++runs; });
    CommonFunction::timeProfileBlock([&] { ++runs; });
    // Checked without any wait: both probes run the block before they return.
    EXPECT_EQ(runs, 2);
    const QStringList lines = capture.lines();
    // An ASSERT, because the checks below index both lines.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(std::regex_match(lines[0].toStdString(), std::regex(R"(\d+\.\d{6})")));
    // The first profile call always reports: one call.
    EXPECT_TRUE(std::regex_match(lines[1].toStdString(), std::regex(R"(\d+\.\d{6} \d+\.\d{6} \d+\.\d{6} 1)")))
        << lines[1].toStdString();
}

TEST(ColorAndImageExtention, ColoursAndCompositing)
{
    EXPECT_EQ(ColorExtention::cicolor(QColor()), QColor(0, 0, 0, 0));
    // Alpha 0.5 becomes 128 of 255. The spec is checked by itself because rgba() would give the
    // same value for a colour still held as HSV.
    const QColor fromHsv = ColorExtention::cicolor(QColor::fromHsvF(0.0f, 1.0f, 1.0f, 0.5f));
    EXPECT_EQ(fromHsv.spec(), QColor::Rgb);
    EXPECT_EQ(fromHsv.rgba(), QColor(255, 0, 0, 128).rgba());

    QImage raster(2, 2, QImage::Format_ARGB32_Premultiplied);
    raster.fill(Qt::red);
    const fm::EffectImage picture = fm::EffectImage::fromImage(raster);
    const fm::EffectImage moved = ImageExtention::translateImageWithSize(picture, {2, 0});
    EXPECT_EQ(moved.extent(), QRectF(2, 0, 2, 2));
    EXPECT_EQ(ImageExtention::scaleImageWithSize(picture, {3, 0.5}).extent(), QRectF(0, 0, 6, 1));
    // A quarter turn about the origin takes (x, y) to (-y, x), so the 2 x 2 picture now spans x
    // from -2 to 0.
    const QRectF turned
        = ImageExtention::rotateImageWithAngle(picture, std::numbers::pi_v<float> / 2).extent();
    EXPECT_NEAR(turned.x(), -2, 1e-4);
    EXPECT_NEAR(turned.width(), 2, 1e-4);

    // The first argument lies on top. The moved picture covers only columns 2 and 3 of the 4 x 2
    // area, so blue shows at column 0 and red at column 3.
    const fm::EffectImage over
        = ImageExtention::sourceOverImage(moved, ImageExtention::imagewithColor(Qt::blue));
    const QImage rendered = over.render(QRectF(0, 0, 4, 2));
    ASSERT_EQ(rendered.size(), QSize(4, 2));
    EXPECT_EQ(QColor(rendered.pixel(0, 0)), QColor(Qt::blue));
    EXPECT_EQ(QColor(rendered.pixel(3, 1)), QColor(Qt::red));
    // The first image is kept only where the second has coverage, so green appears in columns 2
    // and 3 and the rest stays transparent.
    const QImage inside = ImageExtention::sourceInImage(ImageExtention::imagewithColor(Qt::green), moved)
                              .render(QRectF(0, 0, 4, 2));
    EXPECT_EQ(qAlpha(inside.pixel(0, 0)), 0);
    EXPECT_EQ(QColor(inside.pixel(3, 0)), QColor(Qt::green));
}
