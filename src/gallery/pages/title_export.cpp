// A title in the editor beside the movie: the launched application with a show of two
// titles, each edited (text, size and place) and the editor's view grabbed, then the show
// exported and the frame at each title's middle read back with ffmpeg; each page shows
// the editor's view and that frame side by side at the same size.
#include "gallery/Gallery.h"
#include "support/widgets/show_window.h"
#include "support/widgets/title_support.h"

#include "Fenmoor/Shell/TimelinePorts.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"
#include "Fenmoor/Template/TextEditViewController.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Edit/Panel/ColorWell.h"
#include "Fenmoor/Timeline/Edit/TextViewControllers.h"

#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <vector>

namespace {

// Two pictures of the same frame under their captions, each 480 x 270.
class SideBySide : public QWidget {
public:
    // Takes both images by value and moves them in, so the widget does not depend on the caller's
    // images.
    SideBySide(QImage editor, QImage movie)
        : editor_(std::move(editor))
        , movie_(std::move(movie))
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(31, 31, 31));
        setPalette(pal);
        // Two frames with a gap on either side and between them: 2 * 480 + 3 * 12 = 996 px wide,
        // and 270 + 22 + 2 * 12 = 316 px high.
        resize(2 * kWidth + 3 * kGap, kHeight + kCaption + 2 * kGap);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The two pictures come in their own sizes and are scaled to the same frame, so smoothing
        // keeps the scaling from looking like a difference between them.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setFont(fm::look::uiFont(12));
        p.setPen(QColor(220, 220, 220));
        // The images are held by reference to the members, which outlive this array.
        const struct {
            const QImage& image;
            QString caption;
        } sides[] = {{editor_, QStringLiteral("Title editor")}, {movie_, QStringLiteral("Exported movie")}};
        int x = kGap;
        for (const auto& side : sides) {
            p.drawText(QRect(x, kGap, kWidth, kCaption), Qt::AlignLeft | Qt::AlignVCenter, side.caption);
            const QRect frame(x, kGap + kCaption, kWidth, kHeight);
            // The black ground stays visible when an image is null, so a missing picture still has
            // its frame.
            p.fillRect(frame, Qt::black);
            if (!side.image.isNull()) {
                p.drawImage(frame, side.image);
            }
            // The left edges are 12 and then 12 + 480 + 12 = 504.
            x += kWidth + kGap;
        }
    }

private:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 270;
    static constexpr int kCaption = 22;
    static constexpr int kGap = 12;
    QImage editor_;
    QImage movie_;
};

// One title to make: the name of its shot, and the values the editing loop types, sets or stores
// for it.
struct Title {
    const char* name;
    QString text;
    int size;
    QPointF at; // stored fractions, y up
    QColor color;
};

// Works in four passes: all titles are put on the track, each is edited and grabbed, the show is
// exported once, and one frame for each title is read back. The grabs and middle times are kept in
// vectors because the frames they belong to exist only after the export.
void titleBesideMovie(fm::gallery::Shots& shots)
{
    const Title titles[] = {
        {"text-editor-beside-movie-low-left", QStringLiteral("Harbour Lights"), 35, {0.25, 0.15}, Qt::white},
        {"text-editor-beside-movie-large", QStringLiteral("Evening"), 60, {0.62, 0.7}, QColor(255, 220, 120)},
    };
    // The steps up to the export serve both titles, so a failure there fails both shots. Only
    // reading back a frame can fail one title alone.
    const auto failAll = [&](const QString& why) {
        for (const Title& t : titles) {
            shots.fail(QString::fromLatin1(t.name), why);
        }
    };
    QTemporaryDir scratch;
    const QStringList photos
        = fmtest::makePhotos(scratch.filePath(QStringLiteral("media")), 3, QSize(640, 480));
    fmtest::ShowWindow show(scratch.path());
    if (photos.isEmpty() || !show.launch() || !show.importPhotos(photos)) {
        failAll(QStringLiteral("the show could not be made"));
        return;
    }
    MainWndController& window = show.window();
    window.resize(MainWndController::kLargeWidth, MainWndController::kLargeHeight);
    QWidget* track = window.tracks().text->view();
    for (size_t i = 0; i < std::size(titles); ++i) {
        // A later title needs free space, so the play head is first moved 6 px past the last clip.
        // A clip at x = 0 that is 100 px wide has its right() at 99, so the seek goes to the time
        // at x = 105.
        if (i > 0) {
            const QWidget* last = fmtest::textClipViews(track).back();
            window.playControl().seekPlayTime(window.tracks().photo->getTimeForScalePixel(
                static_cast<float>(last->geometry().right() + 6)));
        }
        if (!show.addText()) {
            failAll(QStringLiteral("no text clip"));
            return;
        }
    }
    const std::vector<QWidget*> clips = fmtest::textClipViews(track);
    auto* editor = window.findChild<TextEditViewController*>();
    auto* panel = window.findChild<NormalTextViewController*>();
    // From here on clips[i] is taken to be titles[i], so the counts have to agree before either is
    // indexed.
    if (clips.size() != std::size(titles) || !editor || !panel) {
        failAll(QStringLiteral("the titles are not on the track"));
        return;
    }
    std::vector<QImage> edited;
    std::vector<double> middles;
    for (size_t i = 0; i < std::size(titles); ++i) {
        const Title& t = titles[i];
        QTest::mouseClick(
            clips[i], Qt::LeftButton, {}, QPoint(clips[i]->width() / 2, clips[i]->height() / 2));
        if (!QTest::qWaitFor([&] { return window.chooseItemType_() == kTimelineItemText; }, 5000)) {
            failAll(QStringLiteral("the title was not chosen"));
            return;
        }
        const std::shared_ptr<TextLineItem> clip = window.chooseTextItemData();
        // Asks about the chosen item, so it has to follow the click and the wait.
        middles.push_back(window.getChooseTextItemMiddleTime());
        window.editISelectItem();
        if (!clip || !QTest::qWaitFor([&] { return editor->isVisible(); }, 5000)
            || !fmtest::drainWorkThread()) {
            failAll(QStringLiteral("the text editor did not open"));
            return;
        }
        // Typed, sized and coloured in the panel; the place as a drag leaves it.
        panel->edtContent()->selectAll();
        // The old text is selected, so the first key typed replaces it.
        QTest::keyClicks(panel->edtContent(), t.text);
        panel->sldFontSize()->setValue(t.size);
        // The answer has to be in place before the click on the colour well asks for it.
        show.colors.answers = {t.color};
        QTest::mouseClick(panel->clwlFontColor(), Qt::LeftButton);
        clip->setDPositionX(t.at.x());
        clip->setDPositionY(t.at.y());
        // The position was written straight to the clip, so the editor has to be told to take it
        // up before it is grabbed.
        editor->updateTextContent();
        fmtest::spinFor(50);
        // The grab is an image of its own, so the editor can go on to the next title.
        edited.push_back(editor->grab().toImage());
        window.editISelectItem();
    }
    const QString movie
        = show.exportMovie(scratch.filePath(QStringLiteral("Exports")), QStringLiteral("Titles"));
    if (movie.isEmpty()) {
        failAll(QStringLiteral("the export failed"));
        return;
    }
    for (size_t i = 0; i < std::size(titles); ++i) {
        // Each title gets its own file, so a failed read cannot pick up the still of the title
        // before it.
        const QString still = scratch.filePath(QStringLiteral("still%1.png").arg(i));
        // With -ss ahead of -i, ffmpeg seeks in the movie before decoding, and one frame is
        // written. The time has three decimals, so 2.5 s is passed as 2.500.
        const bool read = fmtest::ffmpegMakes(
            {"-ss", QString::number(middles[i], 'f', 3), "-i", movie, "-frames:v", "1", still});
        const QImage frame(still);
        if (!read || frame.isNull()) {
            // Only this title is lost; the loop goes on to the next.
            shots.fail(QString::fromLatin1(titles[i].name), QStringLiteral("no frame read from the movie"));
            continue;
        }
        SideBySide page(edited[i], frame);
        shots.shot(QString::fromLatin1(titles[i].name), &page);
    }
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("text-editing-export"), titleBesideMovie);
