/*
 * Turns the authored DVD folder into an ISO image with mkisofs, then rewrites the volume
 * identifier inside the image. volume() sets the name and paths and must come before run(). That
 * checks the folder, removes an old image, runs the tool and tests what it left, and a failure at
 * those later steps deletes the image.
 */
#include "QuorvinDVDMake/DVDImageMake.h"

#include "QuorvinDVDMake/DVDTool.h"
#include "QuorvinDVDMake/DVDVolumeName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const char* const kDvdFolder = "dvd.dvdmedia";
const char* const kImage = "dvd.iso";

} // namespace

void DVDImageMake::volume(const QString& name, const QString& work)
{
    name_ = name;
    work_ = work;
    output_.set(QDir(work).absoluteFilePath(QString::fromLatin1(kImage)));
    prepared_ = true;
}

// Image bytes over source bytes: 1,000,000 of 4,000,000 gives 0.25. The maximum with 1 avoids
// dividing by zero.
double DVDImageMake::measuredProgress() const
{
    const QString image = output();
    if (image.isEmpty()) {
        return 0;
    }
    return static_cast<double>(QFileInfo(image).size())
        / static_cast<double>(std::max<int64_t>(1, totalSize()));
}

std::unique_ptr<QProcess> DVDImageMake::task(
    const QString& folder, const QStringList& arguments, QString* error)
{
    return DVDTool::process(QStringLiteral("mkisofs"), folder, arguments, error);
}

DVDStep::Result DVDImageMake::run()
{
    const QDir work(work_);
    const QString videoTs
        = work.absoluteFilePath(QString::fromLatin1(kDvdFolder) + QStringLiteral("/VIDEO_TS"));
    if (!QFileInfo(videoTs).isDir()) {
        return fail(QStringLiteral("There is no DVD folder to make an image of (%1).").arg(videoTs));
    }
    totalSize_.store(filesSize(videoTs));
    // An old image would count as progress and could pass the size test below although mkisofs
    // wrote nothing.
    QFile::remove(output());

    QString error;
    // The name is handed over in UTF-8 whatever the environment's locale says, so the UDF
    // volume name holds it as typed.
    const auto process = task(work_,
        {QStringLiteral("-dvd-video"), QStringLiteral("-input-charset"), QStringLiteral("utf-8"),
            QStringLiteral("-V"), dvd::udfVolumeName(name_), QStringLiteral("-o"),
            QString::fromLatin1(kImage), QString::fromLatin1(kDvdFolder)},
        &error);
    // Without a process, r takes the failure, and the branches below test r before they touch
    // process.
    Result r = process ? runTool(*process, QStringLiteral("mkisofs")) : fail(error);
    if (r == Result::Ok && process->exitCode() != 0) {
        r = fail(QStringLiteral("mkisofs failed (exit code %1): %2")
                     .arg(process->exitCode())
                     .arg(lastToolOutput().trimmed()));
    } else if (r == Result::Ok && QFileInfo(output()).size() <= 0) {
        // The last condition does work: setIsoVolumeId changes the finished image, so it has to
        // come after the exit code and size tests and runs only when both have passed.
        r = fail(QStringLiteral("mkisofs wrote no image: %1").arg(lastToolOutput().trimmed()));
    } else if (r == Result::Ok && !dvd::setIsoVolumeId(output(), dvd::isoVolumeId(name_), &error)) {
        r = fail(error);
    }
    if (r != Result::Ok) {
        QFile::remove(output());
    }
    return r;
}
