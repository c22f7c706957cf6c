// DVD library benchmark, and the tool that draws the shipped menu templates.
//
//   dvd_bench                  the figures below
//   dvd_bench --assets DIR     draws the menu templates into DIR (a menu_template.plugin)
//   dvd_bench --sheet F.png    a contact sheet of every shipped page: as the template shows
//                              it, and with sample titles in its slots
//
// Prints:
//   menu_catalogue_load_ms: loading a catalogue of 20 templates (the shipped set, copied
//                           under new names), median of 5
//   menu_page_854x480_ms:   one picture of the default 16:9 page with a title in every slot
//   author_small_disc_s:    the menu, authoring and image steps on a small disc (a 20 s title
//                           and a 15 s menu), best of 2
//   author_tools_only_s:    spumux, dvdauthor and mkisofs with the same command lines run
//                           directly on the same files, best of 2

#include "BenchSupport.h"
#include "DvdMenuArt.h"
#include "platform/foundation/NumericLocale.h"

#include "QuorvinDVDMake/DVDFSMake.h"
#include "QuorvinDVDMake/DVDImageMake.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"
#include "QuorvinDVDMake/DVDMenuMake.h"
#include "QuorvinDVDMake/DVDTool.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"
#include "platform/foundation/ResourcePaths.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

// A title that shows one picture, or one colour.
class SampleTitle : public DVDTitleSource {
public:
    // A null picture selects the plain colour, so a caller can pass an empty QImage, or one that
    // failed to load, and the slot is still painted.
    explicit SampleTitle(QImage picture, QColor colour = Qt::darkCyan)
        : picture_(std::move(picture))
        , colour_(colour)
    { }
    void setVideoSize(const QSizeF&) override { }
    bool useVideoFrame() const override { return true; }
    void fillImageAtTime(int64_t, QPainter& context) override
    {
        // The target comes from the paint device itself, so a title covers whatever size of image
        // the menu hands it. The time argument is ignored, and every moment shows the same
        // content.
        const QRectF whole(0, 0, context.device()->width(), context.device()->height());
        if (picture_.isNull()) {
            context.fillRect(whole, colour_);
            return;
        }
        context.drawImage(
            DVDMenu::scaleRectFull(QRectF(QPointF(0, 0), QSizeF(picture_.size())), whole), picture_);
    }

private:
    QImage picture_;
    QColor colour_;
};

// Builds a one-page project. The page, its aspect and the titles are all set before updateDVDMenu,
// and the callers then draw from the library's menus() rather than from the template page passed
// in.
std::shared_ptr<DVDLibrary> projectWith(const std::shared_ptr<DVDMenu>& page, int titles, bool pictures)
{
    auto lib = std::make_shared<DVDLibrary>();
    lib->setCurrentMenu(page);
    lib->setAspectType(page->aspectType());
    DVDLibrary::Titles list;
    for (int i = 0; i < titles; ++i) {
        QImage picture;
        if (pictures) {
            // Eight previews are used in turn, so title 8 shows Preview0.jpg again. A file that
            // does not load leaves the picture null, and SampleTitle falls back to the colour.
            picture = QImage(fm::ResourcePaths::pathForResource(QStringLiteral("Preview%1.jpg").arg(i % 8)));
        }
        // Steps of 47 degrees keep neighbouring titles apart in hue: 0, 47, 94 and so on, with
        // title 8 wrapping from 376 to 16.
        list.push_back(std::make_shared<SampleTitle>(picture, QColor::fromHsv((i * 47) % 360, 160, 200)));
    }
    lib->setTitles(list);
    lib->updateDVDMenu();
    return lib;
}

// Copies the files below a folder, making target folders as they are needed, so empty folders are
// not carried over. It stops at the first file that fails and leaves the earlier copies in place.
// QFile::copy does not replace an existing file, so the target has to be new.
bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The rest of the path keeps its leading slash: with from "/a/t", the file "/a/t/x/b.png"
        // gives "/x/b.png", which is appended to the target. This relies on from having no
        // trailing slash.
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target)) {
            return false;
        }
    }
    return true;
}

// Takes its own copy to sort, so the caller's order is kept. The list must not be empty. Five
// values give index 2, the true middle; an even count gives the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Works on a temporary copy of the templates, so the shipped folder is not changed. Returns -1 if
// any copy fails.
double catalogueLoadMs(const QString& shipped)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/menu_template.plugin";
    if (!copyFolder(shipped, root)) {
        return -1;
    }
    // Copies of the shipped templates under new names until there are 20.
    const DVDLibraryResource original(root);
    QStringList templates;
    for (const auto& bg : original.backgrounds()) {
        // Just the folder part of the background's path is kept. It is joined to root below, so it
        // is treated as relative to the catalogue folder.
        templates << QFileInfo(bg->path()).path();
    }
    // With 6 templates, n runs from 0 to 13, and template 0 is copied as Copy0, Copy6 and Copy12.
    // Using n itself as the suffix keeps the new names distinct.
    for (int n = 0; templates.size() + n < 20; ++n) {
        const QString source = templates[n % templates.size()];
        if (!copyFolder(root + "/" + source, root + "/" + source + QStringLiteral("Copy%1").arg(n))) {
            return -1;
        }
    }
    std::vector<double> times;
    size_t pages = 0;
    for (int k = 0; k < 5; ++k) {
        QElapsedTimer t;
        t.start();
        // Constructing the object is what is timed. The clock is read before the pages are counted
        // and before the catalogue is destroyed, so neither adds to the figure.
        const DVDLibraryResource catalogue(root);
        times.push_back(t.nsecsElapsed() / 1e6);
        pages = catalogue.menus().size();
    }
    std::fprintf(stderr, "catalogue: %zu pages of 20 templates\n", pages);
    return median(times);
}

// Returns the mean over 60 pictures, or -1 if the page is absent or a picture comes back null.
double pageMs(const DVDLibraryResource& catalogue)
{
    const auto page = catalogue.dvdMenuForIdentifier(QStringLiteral("Cartoon:10:1"));
    if (!page) {
        return -1;
    }
    const auto lib = projectWith(page, static_cast<int>(page->titleItems().size()), false);
    const auto drawn = lib->menus()[0];
    // Three pictures are drawn before the clock starts, so work done only for the first drawings
    // stays out of the mean.
    for (int i = 0; i < 3; ++i) {
        drawn->imageAtTime(i * 33333);
    }
    const int n = 60;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        const QImage image = drawn->imageAtTime(i * 33333);
        if (image.isNull()) {
            return -1;
        }
    }
    return t.nsecsElapsed() / 1e6 / n;
}

// ---- a small disc ----------------------------------------------------------------------

bool writeStream(const QString& path, double seconds, const std::function<QImage(int)>& picture)
{
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = 720;
    format.height = 480;
    // The rate is framerate over frameTime: 30000 / 1001, about 29.97 pictures a second.
    format.framerate = 30000;
    format.frameTime = 1001;
    format.video_bitrate = 6000000;
    format.aspect = 16.0f / 9;
    format.audio_codec = AV_CODEC_ID_AC3;
    format.sample_rate = 48000;
    LMFFMovieFileOutput out(path);
    out.setMovieFormat(format);
    out.openVideo();
    out.openAudio();
    if (!out.isVideoOpen() || !out.isAudioOpen() || !out.startOutput()) {
        return false;
    }
    // The fraction is dropped: 20 s gives 599 frames and 15 s gives 449.
    const int frames = static_cast<int>(seconds * 30000 / 1001);
    int64_t written = 0;
    for (int i = 0; i < frames; ++i) {
        // The audio due is worked out from the start of the stream, not added up per frame, so
        // rounding does not build up. The totals are 1471, 2942 and 4414, which makes the first
        // three blocks 1471, 1471 and 1472 samples long.
        const int64_t due = (i + 1) * 44100LL * 1001 / 30000;
        // Two floats per sample, one for each channel, with zero as silence.
        std::vector<float> silence(static_cast<size_t>(due - written) * 2, 0.0f);
        written = due;
        QImage frame(720, 480, QImage::Format_RGBA8888);
        {
            // The inner block ends the painter before the frame is handed to the writer. Pictures
            // of other sizes are stretched to the full 720 x 480.
            QPainter p(&frame);
            p.drawImage(frame.rect(), picture(i));
        }
        // The span is counted in bytes: 1471 samples are 1471 x 2 x 4 = 11768. If the audio is
        // refused, the picture is not written and the stream is given up.
        if (!out.writeAudioData(std::span<const uint8_t>(
                reinterpret_cast<const uint8_t*>(silence.data()), silence.size() * sizeof(float)))
            || !out.writeCGContext(frame)) {
            return false;
        }
    }
    // Finishing the file can fail too, so its result decides the return value.
    return out.stopOutput();
}

// Owns the temporary folder that holds both source streams and the work folder of each run, so it
// must outlive them all. Its destruction removes the files.
struct SmallDisc {
    QTemporaryDir dir;
    std::shared_ptr<DVDLibrary> lib;
    QString sourceTitle;
    QString sourceMenu;
};

// The title and the menu video, made once; each run starts from a fresh work folder.
bool prepareDisc(SmallDisc& disc, const DVDLibraryResource& catalogue)
{
    const auto page = catalogue.dvdMenuForIdentifier(QStringLiteral("Cartoon:10:1"));
    if (!page) {
        return false;
    }
    disc.lib = projectWith(page, 1, false);
    disc.sourceTitle = disc.dir.filePath("source-title.dvd");
    disc.sourceMenu = disc.dir.filePath("source-menu.dvd");
    // Drawn once and reused for every frame, so the menu video is a still picture.
    const QImage menuPicture = disc.lib->menus()[0]->imageAtTime(0);
    // The hue moves 3 degrees a frame and repeats after 120 frames. The menu stream is written
    // only if the title stream succeeded.
    return writeStream(disc.sourceTitle, 20, [](int i) {
        QImage img(64, 36, QImage::Format_RGBA8888);
        img.fill(QColor::fromHsv((i * 3) % 360, 180, 200));
        return img;
    }) && writeStream(disc.sourceMenu, 15, [&menuPicture](int) { return menuPicture; });
}

// The long title is linked instead of copied, while the menu video is a real copy that the run
// deletes after use. Each run needs its own number, because neither link nor copy replaces an
// existing file.
QString freshWork(const SmallDisc& disc, int run)
{
    const QString work = disc.dir.filePath(QStringLiteral("work%1").arg(run));
    QDir().mkpath(work);
    QFile::link(disc.sourceTitle, work + "/title0.dvd");
    QFile::copy(disc.sourceMenu, work + "/menu-temp-0.dvd");
    return work;
}

// Runs menu, authoring and image in that order, since each works on what the one before left in
// the work folder. Results are looked at after the clock has been read; any failure gives -1 and
// prints the errors of all three steps.
double librarySteps(const SmallDisc& disc, int run)
{
    const QString work = freshWork(disc, run);
    QElapsedTimer t;
    t.start();
    DVDMenuMake menu;
    menu.makeMenu(disc.lib->menus()[0], work + "/menu0.dvd", work + "/menu-temp-0.dvd", work);
    menu.start();
    // Deleted inside the timed span, as toolsOnly does, so both figures include it.
    QFile::remove(work + "/menu-temp-0.dvd");
    DVDFSMake fs;
    fs.dvd(disc.lib, work);
    fs.start();
    DVDImageMake image;
    image.volume(QStringLiteral("BENCH"), work);
    image.start();
    const double s = t.nsecsElapsed() / 1e9;
    if (menu.result() != DVDStep::Result::Ok || fs.result() != DVDStep::Result::Ok
        || image.result() != DVDStep::Result::Ok) {
        std::fprintf(stderr, "authoring failed: %s%s%s\n", qPrintable(menu.errorString()),
            qPrintable(fs.errorString()), qPrintable(image.errorString()));
        return -1;
    }
    return s;
}

// Succeeds only on a normal exit with code 0; a tool that cannot start also gives false. There is
// no time limit on the wait.
bool run(const QString& tool, const QStringList& args, const QString& work, bool ownEnvironment,
    const QString& in = {}, const QString& out = {})
{
    QProcess p;
    p.setProgram(DVDTool::locate(tool));
    p.setArguments(args);
    p.setWorkingDirectory(work);
    if (ownEnvironment) {
        // Starts from an empty environment instead of the parent's, so the tool sees VIDEO_FORMAT,
        // which tells spumux and dvdauthor the television standard, and not the user's settings.
        QProcessEnvironment env;
        env.insert("VIDEO_FORMAT", "NTSC");
        p.setProcessEnvironment(env);
    }
    // Input and output are redirected together: a caller that gives in must give out as well.
    // spumux needs this, as it reads the video from standard input and writes the result to
    // standard output.
    if (!in.isEmpty()) {
        p.setStandardInputFile(in);
        p.setStandardOutputFile(out);
    }
    p.start();
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double toolsOnly(const SmallDisc& disc, int run)
{
    const QString work = freshWork(disc, run);
    const auto page = disc.lib->menus()[0];
    // The step's own files, written before the clock starts.
    const QString xml = work + "/menu.xml";
    {
        // The block closes the file, which flushes it to disk before spumux reads it.
        QFile f(xml);
        f.open(QIODevice::WriteOnly);
        f.write(page->menuContent().toUtf8());
    }
    page->generatorImage({720, 480}, QColor::fromRgbF(0.2f, 0.2f, 0.7f, 0.7f), work + "/menu_highlight.png");
    page->generatorImage({720, 480}, QColor::fromRgbF(1, 0, 0, 0.3f), work + "/menu_select.png");
    page->generatorImage({720, 480}, QColor::fromRgbF(1, 1, 1, 0.07f), work + "/menu_image.png");
    {
        QFile f(work + "/author.xml");
        f.open(QIODevice::WriteOnly);
        f.write(disc.lib->authorContent().toUtf8());
    }
    QElapsedTimer t;
    t.start();
    // The leading :: is needed because the parameter named run hides the function. After a failure
    // the && chain skips the remaining tools, which depend on the earlier output.
    bool ok = ::run("spumux", {xml}, work, true, work + "/menu-temp-0.dvd", work + "/menu0.dvd");
    QFile::remove(work + "/menu-temp-0.dvd");
    ok = ok && ::run("dvdauthor", {"-x", "author.xml", "-o", "dvd.dvdmedia"}, work, true);
    ok = ok && ::run("mkisofs", {"-dvd-video", "-V", "BENCH", "-o", "dvd.iso", "dvd.dvdmedia"}, work, false);
    const double s = t.nsecsElapsed() / 1e9;
    return ok ? s : -1;
}

// ---- contact sheet ---------------------------------------------------------------------

int writeSheet(const QString& path)
{
    const DVDLibraryResource& catalogue = DVDLibraryResource::share();
    const auto& pages = catalogue.menus();
    if (pages.empty()) {
        std::fprintf(stderr, "no menu templates under %s\n", qPrintable(catalogue.resourcePath()));
        return 1;
    }
    const int cellW = 427;
    const int cellH = 240;
    const int label = 22;
    // The width holds two cells and three 10-pixel gaps, 884 in all. Each page takes 240 + 22 + 10
    // = 272 rows, with 10 more at the top.
    QImage sheet(
        2 * cellW + 30, static_cast<int>(pages.size()) * (cellH + label + 10) + 10, QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 44));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(QColor(230, 230, 230));
    int y = 10;
    for (const auto& page : pages) {
        // One title per slot, so the right-hand picture has no slot left empty.
        const auto lib = projectWith(page, static_cast<int>(page->titleItems().size()), true);
        const QImage empty = page->menuThumbnailImage();
        const QImage filled = lib->menus()[0]->imageAtTime(2000000);
        p.drawText(QPointF(10, y + 16),
            QStringLiteral("%1  (%2 slots)").arg(page->identifier()).arg(page->titleItems().size()));
        y += label;
        // 4:3 pages keep their shape inside the 16:9 cell.
        const QRectF cell0(10, y, cellW, cellH);
        const QRectF cell1(20 + cellW, y, cellW, cellH);
        // The template picture's size sets the shape for both cells, so the two pictures of a page
        // line up.
        const QRectF src(QPointF(0, 0), QSizeF(empty.size()));
        p.drawImage(DVDMenu::scaleRectIn(src, cell0), empty);
        p.drawImage(DVDMenu::scaleRectIn(src, cell1), filled);
        y += cellH + 10;
    }
    // The painter has to be finished before the image is saved.
    p.end();
    if (!sheet.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("sheet: %zu pages in %s\n", pages.size(), qPrintable(path));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QGuiApplication, which picks its platform plugin when constructed;
    // offscreen lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    const QStringList args = app.arguments();
    // Handled before the shared catalogue is opened, so templates can be drawn when none are
    // installed yet.
    if (args.size() == 3 && args[1] == QLatin1String("--assets")) {
        return menuart::writeAssets(args[2]) ? 0 : 1;
    }
    if (args.size() == 3 && args[1] == QLatin1String("--sheet")) {
        return writeSheet(args[2]);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: dvd_bench [--assets DIR | --sheet FILE.png]\n");
        return 2;
    }

    const DVDLibraryResource& shipped = DVDLibraryResource::share();
    if (shipped.menus().empty()) {
        std::fprintf(stderr, "no menu templates under %s\n", qPrintable(shipped.resourcePath()));
        return 1;
    }
    SmallDisc disc;
    if (!prepareDisc(disc, shipped)) {
        std::fprintf(stderr, "cannot make the small disc\n");
        return 1;
    }
    // Any real time replaces the large starting value. A failed run returns -1, which std::min
    // then keeps, so one failure in either round reaches the exit status.
    double library = 1e9;
    double tools = 1e9;
    for (int k = 0; k < 2; ++k) {
        // The run numbers are 0 and 1 in the first round and 2 and 3 in the second, so no two runs
        // share a work folder.
        tools = std::min(tools, toolsOnly(disc, 2 * k));
        library = std::min(library, librarySteps(disc, 2 * k + 1));
    }

    // Pinned only after the authoring runs, because child processes would inherit the restriction;
    // just the two menu figures below are taken on one core.
    bench::pinToOneCore();
    std::printf("menu_catalogue_load_ms: %.1f\n", catalogueLoadMs(shipped.resourcePath()));
    std::printf("menu_page_854x480_ms: %.2f\n", pageMs(shipped));
    std::printf("author_small_disc_s: %.2f\n", library);
    std::printf("author_tools_only_s: %.2f\n", tools);
    // The authoring times alone decide the exit status; a -1 from the catalogue or page figure is
    // only printed.
    return library < 0 || tools < 0 ? 1 : 0;
}
