/*
 * Builds the test discs by running external programs and keeps the results in a per-user folder
 * under the temp directory. Clips come from the shared media fixtures; authoredDisc puts their
 * paths into a dvdauthor job, and the image and the lower-case copy are derived from the finished
 * red and blue disc. The results pass through cached(), which builds under a private name and
 * renames, so a path that exists is complete. A failed step is reported once as a test failure and
 * then travels on as an empty string, which the later steps check before doing any work. Cached
 * results are shared between tests, so a test that changes a disc must work on a copyFolder copy.
 */
#include "dvd/dvd_fixtures.h"

#include "support/fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <unistd.h>

namespace dvdtest {

namespace {

QString cacheDir()
{
    // The user id in the name keeps users of one machine from meeting folders they may not write
    // to.
    const QString dir = QDir::tempPath() + QString("/fenmoor-fixtures-%1").arg(getuid());
    QDir().mkpath(dir);
    return dir;
}

bool run(const QString& program, const QStringList& args, const QString& videoFormat, QString* output)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no format given, the program sees whatever VIDEO_FORMAT the environment already has.
    if (!videoFormat.isEmpty()) {
        env.insert("VIDEO_FORMAT", videoFormat);
    }
    p.setProcessEnvironment(env);
    // Error messages join the normal output, so a failing tool's own words end up in the test
    // failure.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Ten seconds to start and two minutes to finish. If time runs out, p's destructor kills the
    // program on return.
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
        *output = program + " did not run: " + p.errorString();
        return false;
    }
    *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Builds into a private folder, then renames it into place: a process that loses the
// race throws its copy away.
template <class Build> QString cached(const QString& name, Build build)
{
    const QString path = cacheDir() + "/" + name;
    // Only the name is checked. After a change to a job or a command, the old result is still used
    // until the name changes or the cached entry is deleted.
    if (QFileInfo::exists(path)) {
        return path;
    }
    // The partial result sits in the same folder as the final one, because rename cannot cross
    // file systems. The process id keeps parallel builds apart.
    const QString partial = cacheDir() + QString("/.partial-%1-%2").arg(getpid()).arg(name);
    QDir(partial).removeRecursively();
    QString error;
    if (!build(partial, &error)) {
        ADD_FAILURE() << "fixture " << name.toStdString() << ": " << error.toStdString();
        // The build may have left a folder (a disc) or a single file (an image); each call removes
        // its own kind.
        QDir(partial).removeRecursively();
        QFile::remove(partial);
        return {};
    }
    // Renaming onto a filled folder fails, so the loser of a race drops its copy and returns the
    // winner's path. An existing file is simply replaced.
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
        QDir(partial).removeRecursively();
        QFile::remove(partial);
    }
    return path;
}

} // namespace

QString ntscClip(const char* colour)
{
    return fmtest::cachedFixture(QString("dvd-%1-ntsc43.mpg").arg(colour),
        {"-f", "lavfi", "-i", QString("color=c=%1:s=720x480:r=30000/1001:d=3").arg(colour), "-f", "lavfi",
            "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-target", "ntsc-dvd", "-aspect",
            "4:3"});
}

QString authoredDisc(
    const QString& name, const QString& job, const QStringList& vobs, const char* videoFormat)
{
    for (const QString& vob : vobs) {
        if (vob.isEmpty()) {
            return {};
        }
    }
    return cached(name, [&](const QString& dir, QString* error) {
        QString xml = job;
        for (const QString& vob : vobs) {
            // Each arg() call fills the lowest-numbered marker left, so the first clip goes to
            // "%1" and the next to "%2". The path lands in a quoted XML attribute and has to be
            // escaped.
            xml = xml.arg(vob.toHtmlEscaped());
        }
        // The job lies beside the output folder, not in it, so it doesn't become part of the disc.
        const QString jobFile = dir + ".xml";
        QFile file(jobFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(xml.toUtf8()) < 0) {
            *error = "cannot write the job";
            return false;
        }
        // Closing writes out the buffered text before dvdauthor reads it.
        file.close();
        const bool ok = run("dvdauthor", {"-o", dir, "-x", jobFile}, videoFormat, error);
        QFile::remove(jobFile);
        return ok;
    });
}

QString redBlueDisc()
{
    // Two pgc elements with one VOB each make two titles. chainDisc puts both VOBs in one pgc and
    // gets a single title with two runs.
    return authoredDisc("dvd-red-blue",
        "<dvdauthor><vmgm/><titleset><titles><video format=\"ntsc\" aspect=\"4:3\"/><audio lang=\"fr\"/>"
        "<pgc><vob file=\"%1\"/></pgc><pgc><vob file=\"%2\"/></pgc></titles></titleset></dvdauthor>",
        {ntscClip("red"), ntscClip("blue")}, "NTSC");
}

QString chainDisc()
{
    return authoredDisc("dvd-chain",
        "<dvdauthor><vmgm/><titleset><titles><video format=\"ntsc\" aspect=\"4:3\"/>"
        "<pgc><vob file=\"%1\"/><vob file=\"%2\"/></pgc></titles></titleset></dvdauthor>",
        {ntscClip("red"), ntscClip("blue")}, "NTSC");
}

QString palWideDisc()
{
    const QString clip = fmtest::cachedFixture("dvd-green-pal169.mpg",
        {"-f", "lavfi", "-i", "color=c=green:s=720x576:r=25:d=1", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000:duration=1", "-target", "pal-dvd", "-aspect", "16:9"});
    return authoredDisc("dvd-pal-wide",
        "<dvdauthor><vmgm/><titleset><titles><video format=\"pal\" aspect=\"16:9\"/>"
        "<pgc><vob file=\"%1\"/></pgc></titles></titleset></dvdauthor>",
        {clip}, "PAL");
}

QString redBlueImage()
{
    const QString disc = redBlueDisc();
    if (disc.isEmpty()) {
        return {};
    }
    return cached("dvd-red-blue.iso", [&](const QString& path, QString* error) {
        return run("mkisofs", {"-quiet", "-dvd-video", "-V", "FENTEST", "-o", path, disc}, {}, error);
    });
}

QString lowerCaseCopy()
{
    const QString disc = redBlueDisc();
    if (disc.isEmpty()) {
        return {};
    }
    const QString parent = cached("dvd-lower-case", [&](const QString& dir, QString* error) {
        const QString into = dir + "/lower/video_ts";
        if (!QDir().mkpath(into)) {
            *error = "cannot make " + into;
            return false;
        }
        for (const QFileInfo& f : QDir(disc + "/VIDEO_TS").entryInfoList(QDir::Files)) {
            if (!QFile::copy(f.filePath(), into + "/" + f.fileName().toLower())) {
                *error = "cannot copy " + f.filePath();
                return false;
            }
        }
        return true;
    });
    // The cached entry is the parent, so the disc folder itself can be called "lower", the name a
    // folder disc reports as its volume.
    return parent.isEmpty() ? QString() : parent + "/lower";
}

bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Cutting off the source path leaves the slash: with from "/a/disc" and to "/b/cut",
        // "/a/disc/VIDEO_TS/X" becomes "/b/cut/VIDEO_TS/X". Existing targets make the copy fail,
        // and empty folders are not carried over.
        const QString target = to + file.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target)) {
            return false;
        }
    }
    return true;
}

} // namespace dvdtest
