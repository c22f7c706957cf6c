// How the clips look on screen: each kind's two gradient colours, the icon square, the
// two lines, the chosen frame, a text clip's red accept frame, and the titles.
#include "clip_tracks/clip_tracks_support.h"

using namespace cliptest;

namespace {

// Whether two colours are within `tolerance` in every channel.
bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// What the clip's widget paints, on a transparent ground.
QImage paintedClip(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int lightness(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).lightness();
}

} // namespace

TEST(ClipPaint, EachKindShowsItsColoursIconLinesAndFrames)
{
    struct Kind {
        const char* name;
        QColor top;
        QColor bottom;
        bool voiceOver;
        bool text;
    };
    const Kind kinds[] = {
        {"music", QColor(210, 230, 40), QColor(66, 113, 2), false, false},
        {"voice-over", QColor(114, 98, 2), QColor(114, 146, 2), true, false},
        {"text", QColor(60, 200, 100), QColor(32, 104, 37), false, true},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        MusicTrack music(60.0f, k.voiceOver);
        TextTrack text;
        if (k.text) {
            placeText(text.track, {textClip(4, 200)});
        } else {
            placeMusic(music.track, {musicClip(4, 200, 9, k.voiceOver)});
        }
        ClipItemWidget* w = k.text ? text.widget(0) : music.widget(0);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->size(), QSize(200, 32));
        const QImage plain = paintedClip(*w);

        // The gradient: the top colour at the top, the bottom colour at the bottom, away
        // from the title and the lines.
        EXPECT_TRUE(near(plain.pixelColor(180, 3), k.top, 16))
            << plain.pixelColor(180, 3).name().toStdString();
        EXPECT_TRUE(near(plain.pixelColor(180, 29), k.bottom, 16))
            << plain.pixelColor(180, 29).name().toStdString();
        EXPECT_EQ(qAlpha(plain.pixel(0, 0)), 0) << "rounded, inset corners";
        // The lines: across at m (19.5 down from the top of a 32 px clip) from x 35, and
        // down at x 35.5.
        EXPECT_LT(lightness(plain, 150, 19), lightness(plain, 150, 23) - 20);
        EXPECT_LT(lightness(plain, 35, 26), lightness(plain, 39, 26) - 20);
        EXPECT_GE(lightness(plain, 20, 19), lightness(plain, 20, 23) - 20)
            << "the across line starts at x 35";
        // The icon square (4, 2.5, 27, 27): not the bare bar.
        int differing = 0;
        for (int y = 4; y < 28; ++y) {
            for (int x = 6; x < 30; ++x) {
                differing += !near(plain.pixelColor(x, y), plain.pixelColor(180, y), 30);
            }
        }
        EXPECT_GT(differing, 60);

        w->clip()->chooseTheItem();
        const QImage chosen = paintedClip(*w);
        EXPECT_TRUE(near(chosen.pixelColor(150, 1), QColor(251, 207, 15), 40))
            << chosen.pixelColor(150, 1).name().toStdString();
        EXPECT_TRUE(near(chosen.pixelColor(180, 12), plain.pixelColor(180, 12), 2)) << "inside stays";

        if (k.text) {
            w->clip()->onlyChooseTheItem(false);
            auto clip = std::static_pointer_cast<TextItemView>(w->clip());
            clip->setIsAccept_(true);
            const QImage accepting = paintedClip(*w);
            const QColor edge = accepting.pixelColor(150, 1);
            EXPECT_GT(edge.red(), 200);
            EXPECT_LT(edge.green(), 60);
            EXPECT_LT(edge.blue(), 60);
        }
    }
}

TEST(ClipPaint, TitlesNameTheFileAndItsTrimmedLengthOrTheText)
{
    auto music = musicClip(4, 200);
    music->setAudioPath(QStringLiteral("/somewhere/a.mp3"));
    music->setTrimStart_(2.0f);
    music->setTrimEnd_(77.9f);
    EXPECT_EQ(music->look().title, QStringLiteral("a  ( 1:15 )"));
    music->setAudioPath({});
    EXPECT_TRUE(music->look().title.isEmpty()) << "no file, no title";

    TextItemView empty(fm::YRect {4, 9, 150, 32});
    EXPECT_EQ(empty.look().title, kAddTextHere);
    EXPECT_EQ(textClip(4, 150)->look().title, kAddTextHere);

    // A narrow clip still shows its bar; a rectangle of 3 px or less shows nothing.
    TextTrack text;
    placeText(text.track, {textClip(4, 20), textClip(40, 3)});
    const QImage narrow = paintedClip(*text.widget(0));
    EXPECT_TRUE(near(narrow.pixelColor(17, 3), QColor(60, 200, 100), 20));
    const QImage tiny = paintedClip(*text.widget(1));
    for (int x = 0; x < tiny.width(); ++x) {
        EXPECT_EQ(qAlpha(tiny.pixel(x, 16)), 0);
    }
}
