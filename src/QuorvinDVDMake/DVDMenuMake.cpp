/*
 * Adds a page's button pictures to its menu video by piping the video through spumux. makeMenu
 * stores the paths and marks the step prepared, and start later enters run. That writes the button
 * list and overlays, hands over to runSpumux and cleans up by the result. The two video paths are
 * guarded because progress may be polled from another thread while the step runs.
 */
#include "QuorvinDVDMake/DVDMenuMake.h"

#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDMenu.h"
#include "QuorvinDVDMake/DVDText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace {

// Seconds since 2001-01-01 00:00 UTC.
double referenceDateNow()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

struct Overlay {
    const char* name;
    QColor color;
};

// All three are drawn with the same mask and differ only in colour. Their order fixes their places
// in the list of temporaries in run.
const Overlay kOverlays[] = {
    {"menu_highlight.png", QColor::fromRgbF(0.2f, 0.2f, 0.7f, 0.7f)},
    {"menu_select.png", QColor::fromRgbF(1, 0, 0, 0.3f)},
    {"menu_image.png", QColor::fromRgbF(1, 1, 1, 0.07f)},
};

// The old file goes first and the new one appears only on commit, so a failed write leaves nothing
// stale under this name.
bool writeText(const QString& path, const QString& text)
{
    QFile::remove(path);
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// spumux's own verdict on its run: the first "ERR:" line, or a missing or zero count of
// subtitles added. Empty when it reports success.
QString spumuxComplaint(const QString& output)
{
    for (const QString& line : output.split(u'\n')) {
        if (line.trimmed().startsWith(QLatin1String("ERR:"))) {
            return line.trimmed();
        }
    }
    static const QRegularExpression added(QStringLiteral("(\\d+) subtitles added"));
    const QRegularExpressionMatch m = added.match(output);
    if (!m.hasMatch()) {
        return QStringLiteral("it did not report the subtitles it added");
    }
    // "0 subtitles added" is returned as the complaint, while "1 subtitles added" passes. A count
    // too large to convert also reads as 0.
    if (m.captured(1).toLongLong() == 0) {
        return m.captured(0);
    }
    return {};
}

} // namespace

// Must come before start: a step started unprepared fails and cannot be started again.
void DVDMenuMake::makeMenu(
    const std::shared_ptr<DVDMenu>& page, const QString& path, const QString& video, const QString& work)
{
    page_ = page;
    output_.set(path);
    input_.set(video);
    work_ = work;
    prepared_ = true;
}

// A missing file counts as size 0. With 4,000,000 bytes in and 1,000,000 out this gives 0.25; the
// floor of 1000 prevents a division by zero when the input is missing or empty.
double DVDMenuMake::measuredProgress() const
{
    const double in = static_cast<double>(QFileInfo(input()).size());
    const double out = static_cast<double>(QFileInfo(output()).size());
    return out / std::max(in, 1000.0);
}

bool DVDMenuMake::writeOverlay(
    const DVDMenu& page, const QSize& size, const QColor& color, const QString& path)
{
    return page.generatorImage(size, color, path);
}

DVDStep::Result DVDMenuMake::run()
{
    // The checks up to the video test return before anything is written, so they leave an existing
    // output file alone.
    if (!page_) {
        return fail(QStringLiteral("No menu page was given."));
    }
    DVDLibrary* project = page_->dvd();
    if (!project) {
        return fail(QStringLiteral("The menu page belongs to no disc."));
    }
    const QString problem = project->authoringProblem();
    if (!problem.isEmpty()) {
        return fail(problem);
    }
    if (!QFileInfo(input()).isFile()) {
        return fail(QStringLiteral("The menu video %1 is missing.").arg(input()));
    }

    const QDir work(work_);
    // The time goes into the name with six decimals, as in "menu1.500000.xml" for 1.5 seconds.
    const QString xmlPath
        = work.absoluteFilePath(QStringLiteral("menu") + dvd::format("%f", referenceDateNow()) + ".xml");
    QStringList temporaries {xmlPath};
    for (const Overlay& o : kOverlays) {
        temporaries << work.absoluteFilePath(QString::fromLatin1(o.name));
    }

    Result r = Result::Ok;
    if (!writeText(xmlPath, page_->menuContent())) {
        r = fail(QStringLiteral("Cannot write the menu's button list %1.").arg(xmlPath));
    }
    const QSize disc = project->dvdVideoSize().toSize();
    // The XML path holds index 0 of temporaries, so overlay i is at i + 1. The first failure ends
    // the loop, because r is then no longer Ok.
    for (size_t i = 0; r == Result::Ok && i < std::size(kOverlays); ++i) {
        if (!writeOverlay(*page_, disc, kOverlays[i].color, temporaries[static_cast<qsizetype>(i) + 1])) {
            r = fail(QStringLiteral("Cannot write the menu overlay %1.")
                         .arg(temporaries[static_cast<qsizetype>(i) + 1]));
        }
    }
    if (r == Result::Ok) {
        r = runSpumux(xmlPath);
    }

    // Reached after success, failure and cancellation alike; removing a file that was never
    // written does no harm.
    for (const QString& path : temporaries) {
        QFile::remove(path);
    }
    if (r != Result::Ok) {
        QFile::remove(output());
    }
    return r;
}

DVDStep::Result DVDMenuMake::runSpumux(const QString& xmlPath)
{
    QString error;
    const auto process = page_->dvd()->task(QStringLiteral("spumux"), work_, {xmlPath}, &error);
    if (!process) {
        return fail(error);
    }
    process->setStandardInputFile(input());
    // Truncating matters for the size check below: bytes left from an earlier, longer file could
    // pass for added buttons.
    process->setStandardOutputFile(output(), QIODevice::Truncate);
    const Result r = runTool(*process, QStringLiteral("spumux"));
    if (r != Result::Ok) {
        return r;
    }
    if (process->exitCode() != 0) {
        return fail(QStringLiteral("spumux failed (exit code %1): %2")
                        .arg(process->exitCode())
                        .arg(lastToolOutput().trimmed()));
    }
    const QString complaint = spumuxComplaint(lastToolOutput());
    if (!complaint.isEmpty()) {
        return fail(QStringLiteral("spumux refused the menu buttons: %1").arg(complaint));
    }
    // The output should hold the whole input plus the subpictures, so an equal size, say 1,000,000
    // bytes each, means that none were added.
    if (QFileInfo(output()).size() <= QFileInfo(input()).size()) {
        return fail(QStringLiteral("spumux wrote no buttons into %1.").arg(output()));
    }
    return Result::Ok;
}
