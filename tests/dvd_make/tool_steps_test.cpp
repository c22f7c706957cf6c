// The authoring steps around their tools, with fake tools that record how they were run:
// environment, arguments, failures reported as failures, cancelling, refusals before any
// tool runs.
#include "dvd_make/dvd_fixtures.h"

#include "QuorvinDVDMake/DVDFSMake.h"
#include "QuorvinDVDMake/DVDImageMake.h"
#include "QuorvinDVDMake/DVDMenuMake.h"
#include "QuorvinDVDMake/DVDTool.h"
#include "support/fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace dvdtest;

namespace {

// Shell scripts standing in for the tools, found through the override folder. Each one
// first records its environment (as the kernel handed it over), its arguments and its
// folder beside itself, then runs its body.
class FakeTools {
public:
    // The override belongs to DVDTool as a whole, not to this object, so two of these must not be
    // alive at once. Tests that loop make a new one for each round.
    FakeTools() { DVDTool::setOverrideFolder(dir_.path()); }
    ~FakeTools() { DVDTool::setOverrideFolder({}); }
    // A copy's destructor would take the override away while the original still needed it.
    FakeTools(const FakeTools&) = delete;
    FakeTools& operator=(const FakeTools&) = delete;

    void add(const QString& tool, const QString& body = QStringLiteral("exit 0"))
    {
        // The script's own path, which also serves as the prefix of its .env, .args and .cwd
        // records.
        const QString record = dir_.file(tool);
        QFile script(record);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The environment is read from /proc because the shell may add variables of its own after
        // it starts. Outside programs are called by full path, since two of the tools are run
        // without a PATH. The two-argument arg() fills both places in one pass, so a percent sign
        // in the body is left alone.
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "/bin/cat /proc/$$/environ > '%1.env'\n"
                                    "printf '%s\\n' \"$@\" > '%1.args'\n"
                                    "pwd > '%1.cwd'\n"
                                    "%2\n")
                         .arg(record, body)
                         .toUtf8());
        // Closed before anything runs it: the text must be flushed, and Linux refuses to execute a
        // file that is still open for writing.
        script.close();
        ASSERT_TRUE(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }

    // The .env file is the first thing a script creates, so it exists as soon as the script has
    // begun, possibly before its body has done anything.
    bool ran(const QString& tool) const { return QFileInfo::exists(dir_.file(tool + ".env")); }
    // The variables, sorted, one a line.
    std::string environment(const QString& tool) const
    {
        QStringList out;
        // Entries end in a zero byte, so the split leaves an empty piece at the end. Sorting later
        // makes the result comparable whatever order the variables were passed in.
        for (const QByteArray& v : read(tool + ".env").split('\0')) {
            if (!v.isEmpty()) {
                out << QString::fromLocal8Bit(v);
            }
        }
        out.sort();
        return out.join(u'\n').toStdString();
    }
    QStringList arguments(const QString& tool) const
    {
        // Skipping empty parts drops the piece after the last newline, but an empty argument would
        // vanish too, and one with a newline would count as two.
        return QString::fromUtf8(read(tool + ".args")).split(u'\n', Qt::SkipEmptyParts);
    }
    std::string folder(const QString& tool) const
    {
        // Resolved to the canonical path because the temporary folder may be reached through a
        // link. The expected side must be resolved the same way.
        return QFileInfo(QString::fromUtf8(read(tool + ".cwd")).trimmed()).canonicalFilePath().toStdString();
    }

private:
    QByteArray read(const QString& name) const
    {
        QFile f(dir_.file(name));
        // A tool that never ran reads as empty here, so its environment and arguments come back
        // empty instead of failing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    fmtest::TempDir dir_;
};

// A work folder with what each step expects to find, not real media: the fake tools do
// not read it.
struct FakeWork {
    FakeWork()
    {
        writeFile(work.file("title0.dvd"), "title");
        writeFile(work.file("menu-temp-0.dvd"), QByteArray(4096, 'm'));
        // The authoring step's output folder exists from the start, which also serves as the image
        // step's input. A test that finds it gone has therefore seen the step remove it.
        QDir(work.path()).mkpath("dvd.dvdmedia/VIDEO_TS");
        writeFile(work.file("dvd.dvdmedia/VIDEO_TS/VIDEO_TS.VOB"), "vob");
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList leftovers() const
    {
        return QDir(work.path()).entryList({"*.xml", "*.png", "author.xml"}, QDir::Files);
    }
    fmtest::TempDir work;
};

enum class StepKind { Menu, Author, Image };

// Holds the project beside the step, as several tests pass makeStep() a temporary project that
// would otherwise have no other sure owner by the time start() runs.
struct StepUnderTest {
    std::unique_ptr<DVDStep> step;
    std::shared_ptr<DVDLibrary> lib;
};

// Sets the step up without starting it. The project needs at least one page for the menu step,
// since at(0) throws on an empty list.
StepUnderTest makeStep(StepKind kind, const FakeWork& w, const std::shared_ptr<DVDLibrary>& lib,
    const QString& volume = QStringLiteral("HOLIDAY"))
{
    StepUnderTest s;
    s.lib = lib;
    switch (kind) {
    case StepKind::Menu: {
        auto menu = std::make_unique<DVDMenuMake>();
        // menu0.dvd is what the step writes, and menu-temp-0.dvd is the input that FakeWork put
        // there.
        menu->makeMenu(
            lib->menus().at(0), w.work.file("menu0.dvd"), w.work.file("menu-temp-0.dvd"), w.work.path());
        s.step = std::move(menu);
        break;
    }
    case StepKind::Author: {
        auto fs = std::make_unique<DVDFSMake>();
        fs->dvd(lib, w.work.path());
        s.step = std::move(fs);
        break;
    }
    case StepKind::Image: {
        // An earlier failed authoring step removes the folder; the image step needs one.
        QDir(w.work.path()).mkpath("dvd.dvdmedia/VIDEO_TS");
        auto image = std::make_unique<DVDImageMake>();
        image->volume(volume, w.work.path());
        s.step = std::move(image);
        break;
    }
    }
    return s;
}

const char* toolOf(StepKind kind)
{
    return kind == StepKind::Menu ? "spumux" : kind == StepKind::Author ? "dvdauthor" : "mkisofs";
}

// The output each step must not leave unless it succeeded.
QString outputOf(StepKind kind, const FakeWork& w)
{
    return kind == StepKind::Menu  ? w.work.file("menu0.dvd")
        : kind == StepKind::Author ? w.work.file("dvd.dvdmedia")
                                   : w.work.file("dvd.iso");
}

} // namespace

TEST(ToolSteps, AuthoringToolsSeeOnlyTheTVSystemAndTheImageToolTheApplicationsEnvironment)
{
    // Runs both formats, so that a fixed VIDEO_FORMAT could not pass.
    for (const int64_t format : {1, 0}) {
        const QString expected = format == 1 ? "VIDEO_FORMAT=PAL" : "VIDEO_FORMAT=NTSC";
        FakeTools tools;
        for (const char* t : {"spumux", "dvdauthor", "mkisofs"}) {
            tools.add(t);
        }
        FakeWork w;
        const auto lib = project(templatePage(2), 1, format);
        for (StepKind kind : {StepKind::Menu, StepKind::Author, StepKind::Image}) {
            // start() returns when the step is over, so the records can be read straight
            // afterwards. The result is not checked: these tools exit 0 without writing any
            // output, which the steps count as failure.
            makeStep(kind, w, lib).step->start();
        }
        EXPECT_EQ(tools.environment("spumux"), expected.toStdString());
        EXPECT_EQ(tools.environment("dvdauthor"), expected.toStdString());
        QStringList parent = QProcessEnvironment::systemEnvironment().toStringList();
        parent.sort();
        EXPECT_EQ(tools.environment("mkisofs"), parent.join(u'\n').toStdString());

        // Command lines and folders.
        const QStringList spumuxArgs = tools.arguments("spumux");
        // The middle of the file name is left open. spumux gets a full path, while the other two
        // tools get relative names that are right only in the work folder, which is why the folder
        // is checked as well.
        ASSERT_EQ(spumuxArgs.size(), 1);
        EXPECT_TRUE(spumuxArgs[0].startsWith(w.work.path() + "/menu") && spumuxArgs[0].endsWith(".xml"))
            << spumuxArgs[0].toStdString();
        EXPECT_EQ(tools.arguments("dvdauthor").join(' ').toStdString(), "-x author.xml -o dvd.dvdmedia");
        EXPECT_EQ(tools.arguments("mkisofs").join(' ').toStdString(),
            "-dvd-video -input-charset utf-8 -V HOLIDAY -o dvd.iso dvd.dvdmedia");
        for (const char* t : {"spumux", "dvdauthor", "mkisofs"}) {
            EXPECT_EQ(tools.folder(t), QFileInfo(w.work.path()).canonicalFilePath().toStdString()) << t;
        }
        EXPECT_TRUE(w.leftovers().isEmpty()) << w.leftovers().join(' ').toStdString();
    }
}

TEST(ToolSteps, AMissingToolFailsNamingItAndItsPackage)
{
    // No script is added, so the override folder is empty and the tools count as missing even on a
    // machine that has them installed.
    FakeTools none;
    FakeWork w;
    const auto lib = project(templatePage(2), 1);
    // The package name can differ from the tool's: spumux is reported with dvdauthor, and mkisofs
    // with genisoimage.
    const std::pair<StepKind, const char*> cases[]
        = {{StepKind::Menu, "dvdauthor"}, {StepKind::Author, "dvdauthor"}, {StepKind::Image, "genisoimage"}};
    for (const auto& [kind, package] : cases) {
        auto s = makeStep(kind, w, lib);
        s.step->start();
        EXPECT_EQ(s.step->result(), DVDStep::Result::Failed);
        EXPECT_TRUE(s.step->errorString().contains(QLatin1String(toolOf(kind))))
            << s.step->errorString().toStdString();
        EXPECT_TRUE(s.step->errorString().contains(QLatin1String(package)))
            << s.step->errorString().toStdString();
        // The authoring step is exempt, because FakeWork had already made its output folder before
        // the step was tried.
        EXPECT_FALSE(QFileInfo::exists(outputOf(kind, w)) && kind != StepKind::Author);
    }
    EXPECT_TRUE(w.leftovers().isEmpty());
}

TEST(ToolSteps, AToolThatFailsFailsTheStepAndLeavesNoOutput)
{
    struct Case {
        const char* name;
        StepKind kind;
        const char* body;
    };
    // Covers a bad exit status, a good status with bad output, and death by signal. In the overlay
    // case cat passes the input through, so there is output and just the messages show the
    // failure. The zero-filled image has 20 sectors of 2048 bytes, or 40960: long enough to reach
    // sector 16, where ISO 9660 puts its first volume descriptor, but with none there.
    const Case cases[] = {
        {"spumux exits 2", StepKind::Menu, "printf partial; exit 2"},
        {"spumux writes nothing and says it did", StepKind::Menu,
            "echo 'INFO: 1 subtitles added' >&2; exit 0"},
        {"spumux rejects an overlay and exits 0", StepKind::Menu,
            "/bin/cat; echo 'ERR:  Cannot pick button masks' >&2; echo 'INFO: 0 subtitles added' >&2"},
        {"dvdauthor exits 1 half way", StepKind::Author,
            "/bin/mkdir -p dvd.dvdmedia/VIDEO_TS && printf x > dvd.dvdmedia/VIDEO_TS/VTS_01_1.VOB; exit 1"},
        {"dvdauthor writes no IFO", StepKind::Author, "/bin/mkdir -p dvd.dvdmedia/VIDEO_TS; exit 0"},
        {"mkisofs exits 1 half way", StepKind::Image, "printf x > dvd.iso; exit 1"},
        {"mkisofs writes an empty image", StepKind::Image, ": > dvd.iso; exit 0"},
        {"mkisofs writes no ISO 9660 image", StepKind::Image,
            "/bin/dd if=/dev/zero of=dvd.iso bs=2048 count=20 2>/dev/null; exit 0"},
        {"a tool killed by a signal", StepKind::Author, "kill -9 $$"},
    };
    for (const Case& c : cases) {
        FakeTools tools;
        tools.add(toolOf(c.kind), c.body);
        FakeWork w;
        auto s = makeStep(c.kind, w, project(templatePage(2), 1));
        s.step->start();
        EXPECT_EQ(s.step->result(), DVDStep::Result::Failed) << c.name;
        EXPECT_FALSE(s.step->errorString().isEmpty()) << c.name;
        // For authoring this includes the folder that was there before the step began, not just
        // the files the tool added.
        EXPECT_FALSE(QFileInfo::exists(outputOf(c.kind, w))) << c.name;
        EXPECT_TRUE(w.leftovers().isEmpty()) << c.name << ": " << w.leftovers().join(' ').toStdString();
    }
}

TEST(ToolSteps, RefusedBeforeAnyToolRuns)
{
    FakeTools tools;
    for (const char* t : {"spumux", "dvdauthor"}) {
        tools.add(t);
    }
    FakeWork w;
    // 34 slots: the middle page of three would carry 37 buttons.
    const auto crowded = project(templatePage(34), 80);
    for (StepKind kind : {StepKind::Menu, StepKind::Author}) {
        auto s = makeStep(kind, w, crowded);
        s.step->start();
        EXPECT_EQ(s.step->result(), DVDStep::Result::Failed);
        EXPECT_TRUE(s.step->errorString().contains("37 buttons")) << s.step->errorString().toStdString();
    }
    const auto empty = project(templatePage(2), 0);
    auto s = makeStep(StepKind::Author, w, empty);
    s.step->start();
    EXPECT_TRUE(s.step->errorString().contains("no titles")) << s.step->errorString().toStdString();
    // The scripts were installed and could have run, so a missing record means that the steps
    // refused before starting them.
    EXPECT_FALSE(tools.ran("spumux"));
    EXPECT_FALSE(tools.ran("dvdauthor"));
}

TEST(ToolSteps, CancelStopsASleepingToolAndLeavesNothingOfTheStep)
{
    // Each body writes part of its output first, so that cancelling has something to remove. With
    // exec the sleep takes the place of the shell, so the process the step started is the sleeper
    // itself and no child is left behind when it is stopped.
    const std::pair<StepKind, const char*> cases[] = {
        {StepKind::Menu, "printf partial; exec /bin/sleep 60"},
        {StepKind::Author,
            "/bin/mkdir -p dvd.dvdmedia/VIDEO_TS && printf x > dvd.dvdmedia/VIDEO_TS/VTS_01_1.VOB; "
            "exec /bin/sleep 60"},
        {StepKind::Image, "printf x > dvd.iso; exec /bin/sleep 60"},
    };
    for (const auto& [kind, body] : cases) {
        FakeTools tools;
        tools.add(toolOf(kind), body);
        FakeWork w;
        auto s = makeStep(kind, w, project(templatePage(2), 1));
        // start() blocks until the tool ends, so it needs a thread of its own for cancel() to be
        // called meanwhile. The thread refers to s and must be joined before s goes.
        std::thread runner([&s] { s.step->start(); });
        QElapsedTimer waited;
        waited.start();
        while (!tools.ran(toolOf(kind)) && waited.elapsed() < 20000) {
            QThread::msleep(10);
        }
        ASSERT_TRUE(tools.ran(toolOf(kind))) << toolOf(kind);
        // The record appears before the script's body runs. This pause lets it write the partial
        // output and reach the sleep.
        QThread::msleep(100);
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        s.step->cancel();
        runner.join();
        // Timed from cancel() until start() has returned, clean-up included. Waiting for the tool
        // to finish would take the full 60 seconds.
        EXPECT_LT(sinceCancel.elapsed(), 1000) << toolOf(kind);
        EXPECT_EQ(s.step->result(), DVDStep::Result::Cancelled) << toolOf(kind);
        EXPECT_FALSE(QFileInfo::exists(outputOf(kind, w))) << toolOf(kind);
        EXPECT_TRUE(w.leftovers().isEmpty()) << toolOf(kind) << ": " << w.leftovers().join(' ').toStdString();
    }
}

TEST(ToolSteps, CancelBeforeStartStartsNothing)
{
    FakeTools tools;
    tools.add("dvdauthor");
    FakeWork w;
    auto s = makeStep(StepKind::Author, w, project(templatePage(2), 1));
    EXPECT_EQ(s.step->progress(), 0);
    // The request must be remembered: start() comes later and still has to end as cancelled.
    s.step->cancel();
    s.step->start();
    EXPECT_EQ(s.step->result(), DVDStep::Result::Cancelled);
    EXPECT_FALSE(tools.ran("dvdauthor"));
    // A step that never began must leave earlier output alone, whereas one cancelled while running
    // removes the folder.
    EXPECT_TRUE(QFileInfo::exists(w.work.file("dvd.dvdmedia/VIDEO_TS/VIDEO_TS.VOB")));
}

TEST(ToolSteps, AuthoringProgressFollowsLinkedTitles)
{
    FakeTools tools;
    // Copies the work folder's sizes into VIDEO_TS: progress then reaches 1.
    tools.add("dvdauthor",
        "/bin/mkdir -p dvd.dvdmedia/VIDEO_TS && /bin/cat title0.dvd title1.dvd > "
        "dvd.dvdmedia/VIDEO_TS/VTS_01_1.VOB && : > dvd.dvdmedia/VIDEO_TS/VIDEO_TS.IFO");
    FakeWork w;
    QDir(w.work.path()).rmpath("dvd.dvdmedia/VIDEO_TS");
    // Keeps the expected size down to the two titles. If its 4096 bytes were counted, progress
    // would stop near 100005 / 104101, about 0.96.
    QFile::remove(w.work.file("menu-temp-0.dvd"));
    const fmtest::TempDir elsewhere;
    FakeWork::writeFile(elsewhere.file("big.dvd"), QByteArray(100000, 't'));
    // The second title is a link out of the work folder. Its target's 100000 bytes must count, not
    // the link's own few: with the 5 bytes of title0.dvd that makes 100005, the size of the VOB
    // the script writes.
    ASSERT_TRUE(QFile::link(elsewhere.file("big.dvd"), w.work.file("title1.dvd")));
    // No template page is given, so the project has titles but no menus to author.
    auto s = makeStep(StepKind::Author, w, project(nullptr, 2));
    s.step->start();
    ASSERT_EQ(s.step->result(), DVDStep::Result::Ok) << s.step->errorString().toStdString();
    EXPECT_NEAR(s.step->progress(), 1.0, 0.001);
}
