// Helper tasks: the join job, the helper programs' runs and failures (through stand-ins
// built beside this test), the waveform job and its in-process twin, and the task
// helper connection.

#include "QuorvinMedia/movie/LMFFMovie.h"
#include "QuorvinMedia/tasks/LMHelperPrograms.h"
#include "QuorvinMedia/tasks/LMMovieHelperTask.h"
#include "QuorvinMedia/tasks/LMSamplePointTask.h"
#include "QuorvinMedia/tasks/LMTaskClassWrapper.h"
#include "QuorvinMedia/tasks/LMTaskHelperProtocol.h"
#include "QuorvinMedia/tasks/LMTaskRegistry.h"
#include "QuorvinMedia/tasks/MovieAudioTaskExtractWave.h"
#include "QuorvinMedia/tasks/TaskHelperCtrl.h"
#include "QuorvinMedia/tasks/VideoJoiner.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/SharedState.h"
#include "support/fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// fftime counts microseconds here, so 36001 * kSecond in the length test below is ten hours and
// one second.
constexpr fftime kSecond = 1000000;

// Log lines written while it lives.
class LogCapture {
public:
    // Qt has one message handler per process and returns the one it replaces. The destructor puts
    // that one back, so nested captures must end in reverse order. Messages taken here are not
    // passed on to the previous handler.
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // Static because a Qt message handler is a plain function without a user pointer. The list
    // therefore outlives each capture, and it is TaskEnvironment that empties it.
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    bool contains(const QString& text) const
    {
        return std::any_of(
            lines().begin(), lines().end(), [&](const QString& l) { return l.contains(text); });
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { lines() << message; }
    QtMessageHandler previous_ = nullptr;
};

// A private temporary root for one test, and the stand-ins' failure mode.
class TaskEnvironment {
public:
    // The shared temporary root is saved in the initialiser list, before the body replaces it.
    explicit TaskEnvironment(const QByteArray& mode = {})
        : rootBefore_(fm::SharedState::instance().g_TempPath.get())
    {
        fm::SharedState::instance().g_TempPath.set(dir.file("tmp"));
        LogCapture::lines().clear();
        if (mode.isEmpty()) {
            qunsetenv("FM_STANDIN_MODE");
        } else {
            qputenv("FM_STANDIN_MODE", mode);
        }
    }
    // The body runs before the members are destroyed, so the shared root no longer points into
    // `dir` when that goes. The helper folder is reset too, because some tests point it at a
    // folder that does not exist.
    ~TaskEnvironment()
    {
        fm::SharedState::instance().g_TempPath.set(rootBefore_);
        qunsetenv("FM_STANDIN_MODE");
        LMHelperPrograms::setDirectory(QString());
    }
    // Every file left anywhere under the temporary root.
    QStringList leftovers() const
    {
        // Lists the root itself and the folders directly in it, the latter as "folder/file";
        // deeper levels are not visited. A root that was never created gives an empty list.
        QStringList files;
        QDir root(dir.file("tmp"));
        for (const QFileInfo& info : root.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
            files << info.fileName();
        }
        for (const QFileInfo& sub : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString& f : QDir(sub.filePath()).entryList(QDir::Files)) {
                files << sub.fileName() + "/" + f;
            }
        }
        return files;
    }

    fmtest::TempDir dir;

private:
    QString rootBefore_;
};

// A file that cannot be opened reads as a null string, so a missing output fails the caller's text
// comparison instead of stopping the test.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// 1 s of a 0.5 sine then 1 s of silence, in float PCM; the sine on the left, the right
// or both.
QString halfSineThenSilence(const QString& channels)
{
    // At 44100 Hz, 441 frames last 10 ms and hold ten whole periods of the 1000 Hz tone, so each
    // point of the first second meets a peak close to 0.5. From t = 1 on the expression is exactly
    // 0.
    const QString sine = "if(lt(t,1),0.5*sin(2*PI*1000*t),0)";
    const QString left = channels == "right" ? "0" : sine;
    const QString right = channels == "left" ? "0" : sine;
    // The channel choice is part of the file name, so each variant is cached separately. The
    // single quotes keep ffmpeg from taking the commas inside if() as filter separators.
    return fmtest::cachedFixture("points-" + channels + ".wav",
        {"-f", "lavfi", "-i", QString("aevalsrc='%1|%2':s=44100:d=2").arg(left, right), "-c:a", "pcm_f32le"});
}

// Keeps "no result" apart from "a result without points": a null input stays null and is not
// turned into an empty list.
std::optional<std::vector<float>> pointsOf(const std::optional<QByteArray>& result)
{
    if (!result) {
        return std::nullopt;
    }
    return LMSamplePointTask::pointsOf(*result);
}

LMFFMovie::Ptr movieOf(const QString& path)
{
    auto movie = LMFFMovie::create();
    movie->openMedias(LMMediaSource::mediaWithPath(path)->createMedias());
    return movie;
}

} // namespace

// --- the join job ------------------------------------------------------------------------

TEST(VideoJoiner, JobRoundTripsAsARootObject)
{
    // Writes an archived job to disk and reads it back, the way the helper program receives it.
    TaskEnvironment env;
    auto job = VideoJoiner::create();
    job->setPath("/movies/joined.mov");
    job->join("/movies/a.mov", 0.0, 1.0);
    job->join("/movies/b.mov", 12.5, 0.5);
    const QString file = env.dir.file("job");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(job->archivedData());
    // Closing flushes the buffered bytes; the reader opens the file by path and would otherwise
    // risk seeing a short job.
    out.close();

    auto back = VideoJoiner::joinerWithPath(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->path(), "/movies/joined.mov");
    ASSERT_EQ(back->tracks().size(), 2u);
    EXPECT_EQ(back->tracks()[1]->path(), "/movies/b.mov");
    EXPECT_DOUBLE_EQ(back->tracks()[1]->position(), 12.5);
    EXPECT_DOUBLE_EQ(back->tracks()[1]->rate(), 0.5);

    QFile junk(env.dir.file("junk"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a job");
    junk.close();
    EXPECT_EQ(VideoJoiner::joinerWithPath(junk.fileName()), nullptr);
    EXPECT_EQ(VideoJoiner::joinerWithPath(env.dir.file("missing")), nullptr);
}

TEST(VideoJoiner, ExportMovieChecksTheHelperAndItsOutput)
{
    struct Case {
        QByteArray mode;
        bool missingProgram;
        bool ok;
        QString log;
    };
    // One row for each way a run can end. "nooutput" exits with 0, so only a check for the movie
    // file itself can tell it from success.
    const Case cases[] = {
        {"", false, true, ""},
        {"exit1", false, false, "exit code 1"},
        {"crash", false, false, "crashed"},
        {"nooutput", false, false, "no movie at"},
        {"", true, false, "app not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString() + (c.missingProgram ? " missing" : ""));
        // Made anew for each row, which gives every case empty log lines, its own root and its own
        // failure mode.
        TaskEnvironment env(c.mode);
        LogCapture log;
        if (c.missingProgram) {
            LMHelperPrograms::setDirectory(env.dir.file("nowhere"));
        }
        auto job = VideoJoiner::create();
        // The movie goes beside "tmp", not into it, so leftovers() does not count it and reports
        // only what the export itself left behind.
        job->setPath(env.dir.file("joined.mov"));
        job->join("/movies/a.mov", 0.0, 1.0);
        EXPECT_EQ(job->exportMovie(), c.ok);
        if (c.ok) {
            const QString written = readText(job->path());
            EXPECT_TRUE(written.contains("/movies/a.mov 0 1"));
            EXPECT_TRUE(written.contains(VideoJoiner::kTempPrefix)); // the job file it read
        } else {
            EXPECT_TRUE(log.contains(c.log)) << LogCapture::lines().join("\n").toStdString();
        }
        // Checked for the failing rows as well: the temporary job file has to go even when the
        // helper crashes or never starts.
        EXPECT_TRUE(env.leftovers().isEmpty()) << env.leftovers().join(", ").toStdString();
    }
}

TEST(LMMovieHelperTask, RaterGetsThreeArgumentsAndItsResultIsChecked)
{
    TaskEnvironment env;
    const QString target = env.dir.file("fast.mov");
    EXPECT_TRUE(LMMovieHelperTask::changeRate("/movies/a.mov", target, 1.5));
    EXPECT_EQ(readText(target), "/movies/a.mov at 1.500000");
    // Takes effect for helpers started from here on, as each child copies the environment at its
    // start. TaskEnvironment unsets it at the end.
    qputenv("FM_STANDIN_MODE", "nooutput");
    EXPECT_FALSE(LMMovieHelperTask::changeRate("/movies/a.mov", env.dir.file("none.mov"), 2.0));

    // The launcher hands back a running process and leaves the waiting to the caller. The mode is
    // still "nooutput", so only the end of the run is checked, not a file.
    auto process = LMMovieHelperTask::launchMovieHelperTask("rater", {"/a", env.dir.file("x"), "1.0"});
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(process->waitForFinished(30000));
    LMHelperPrograms::setDirectory(env.dir.file("nowhere"));
    EXPECT_EQ(LMMovieHelperTask::launchMovieHelperTask("rater", {}), nullptr);
}

// --- sample points -------------------------------------------------------------------------

TEST(LMSamplePointTask, PeaksPerHundredthOfASecond)
{
    // "right" leaves the left channel silent, so its points reach 0.5 only if the peak is taken
    // across the channels and not from the first one.
    for (const QString channels : {"both", "right"}) {
        SCOPED_TRACE(channels.toStdString());
        LMSamplePointTask task;
        const auto points = pointsOf(task.samplePointsFromPath(halfSineThenSilence(channels)));
        ASSERT_TRUE(points);
        // 2 s read in whole blocks of 1024 frames (89088 frames): a point every 441.
        ASSERT_EQ(points->size(), 202u);
        // 100 points of 441 frames make 44100 frames, the second with the tone.
        for (size_t i = 0; i < 100; ++i) {
            EXPECT_NEAR((*points)[i], 0.5f, 0.01f) << i;
        }
        // Exactly zero, without a tolerance: the source is silent from frame 44100 on, and the
        // frames that fill up the last block must add nothing.
        for (size_t i = 100; i < points->size(); ++i) {
            EXPECT_EQ((*points)[i], 0.0f) << i;
        }
        EXPECT_GE(task.progress(), 1.0);
    }
}

TEST(LMSamplePointTask, TheFirstSlotCoversFrames0To441)
{
    // Two neighbouring frames on either side of the slot border. The first slot holds 442 frames
    // (0 to 441) and the second begins at 442, so moving the click by one frame moves the peak
    // from point 0 to point 1.
    for (const int at : {441, 442}) {
        const QString path = fmtest::cachedFixture(QString("points-click-%1.wav").arg(at),
            {"-f", "lavfi", "-i", QString("aevalsrc='if(eq(n,%1),0.9,0)':s=44100:d=0.1:c=stereo").arg(at),
                "-c:a", "pcm_f32le"});
        LMSamplePointTask task;
        const auto points = pointsOf(task.samplePointsFromPath(path));
        ASSERT_TRUE(points);
        ASSERT_GE(points->size(), 2u);
        EXPECT_FLOAT_EQ((*points)[0], at == 441 ? 0.9f : 0.0f) << at;
        EXPECT_FLOAT_EQ((*points)[1], at == 442 ? 0.9f : 0.0f) << at;
    }
}

TEST(LMSamplePointTask, NullOrEmptyResults)
{
    const QString sound = halfSineThenSilence("left");
    {
        // A cancel made before the start must hold: the run may not clear it when it begins.
        LMSamplePointTask task;
        task.cancel();
        EXPECT_FALSE(task.samplePointsFromPath(sound));
    }
    {
        // One task serves both failures, a file without sound and a file that is missing.
        LMSamplePointTask task;
        const QString videoOnly = fmtest::cachedFixture(
            "points-video-only.mkv", {"-f", "lavfi", "-i", "testsrc2=s=64x64:r=10:d=1", "-c:v", "ffv1"});
        EXPECT_FALSE(task.samplePointsFromPath(videoOnly));
        fmtest::TempDir dir;
        EXPECT_FALSE(task.samplePointsFromPath(dir.file("missing.wav")));
    }
    {
        LMSamplePointTask task;
        // A range this long is refused with null, while a range of length zero is valid and gives
        // a present but empty result. Callers must tell the two apart.
        EXPECT_FALSE(task.samplePointsFromMovie(movieOf(sound), 0, 36001 * kSecond));
        const auto empty = task.samplePointsFromMovie(movieOf(sound), 0, 0);
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->isEmpty());
    }
    {
        // Cancelled while it runs: null, not a partial result.
        const QString minute = fmtest::cachedFixture("points-minute.wav",
            {"-f", "lavfi", "-i", "aevalsrc='0.1*sin(2*PI*300*t)':s=44100:d=60:c=stereo", "-c:a",
                "pcm_s16le"});
        LMSamplePointTask task;
        // Waits for 5 % progress so that the cancel lands inside the run; the minute of sound
        // leaves time for it.
        std::thread canceller([&] {
            while (task.progress() < 0.05) {
                std::this_thread::yield();
            }
            task.cancel();
        });
        const auto result = task.samplePointsFromPath(minute);
        // Joined before the check, since destroying a std::thread that is still joinable ends the
        // process.
        canceller.join();
        EXPECT_FALSE(result);
    }
}

// --- the waveform helper -------------------------------------------------------------------

TEST(MovieAudioTaskExtractWave, ReadsTheHelpersResultAndProgress)
{
    TaskEnvironment env;
    const QString sound = halfSineThenSilence("both");
    MovieAudioTaskExtractWave wave;
    const std::optional<QByteArray> viaHelper = wave.samplePointsFromPath(sound);
    ASSERT_TRUE(viaHelper);
    LMSamplePointTask task;
    EXPECT_EQ(*viaHelper, *task.samplePointsFromPath(sound));
    EXPECT_DOUBLE_EQ(wave.progress(), 0.9);
    EXPECT_TRUE(wave.isFinished());
    // A stream list reaches the helper: stream 1 does not exist in a one-stream file.
    EXPECT_FALSE(wave.samplePointsFromPath(sound, std::vector<int> {1}));
    EXPECT_TRUE(env.leftovers().isEmpty()) << env.leftovers().join(", ").toStdString();
}

TEST(MovieAudioTaskExtractWave, FailureAndCancelGiveNull)
{
    const QString sound = halfSineThenSilence("both");
    {
        // The inner block ends this environment before the next one begins; each restores the root
        // it found, so they must not overlap out of order.
        TaskEnvironment env("exit1");
        MovieAudioTaskExtractWave wave;
        EXPECT_FALSE(wave.samplePointsFromPath(sound));
        EXPECT_TRUE(env.leftovers().isEmpty());
    }
    TaskEnvironment env("slow");
    MovieAudioTaskExtractWave wave;
    // Starts as a non-null value, so the null seen at the end must have been stored by the
    // request.
    std::optional<QByteArray> result = QByteArray("unset");
    std::thread request([&] { result = wave.samplePointsFromPath(sound); });
    while (wave.progress() < 0.25) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(wave.isFinished());
    wave.cancel(); // the helper would sleep for a minute otherwise
    // The join also makes `result` safe to read, as the other thread writes it.
    request.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(wave.isFinished());
    EXPECT_TRUE(env.leftovers().isEmpty()) << env.leftovers().join(", ").toStdString();
}

// --- the task helper -----------------------------------------------------------------------

TEST(TaskHelperCtrl, NameTemplates)
{
    // Without a prefix the template keeps both :pid and :name open; with one, only :pid.
    // serviceNameForTemplate fills them in afterwards.
    EXPECT_EQ(TaskHelperCtrl::machNameTemplate(std::nullopt, 1), "tollmer-task-helper-1-:pid-:name");
    EXPECT_EQ(TaskHelperCtrl::machNameTemplate(QString("org.example.app"), 1), "org.example.app.mach-1-:pid");
    EXPECT_EQ(TaskHelperCtrl::serviceNameForTemplate("tollmer-task-helper-1-:pid-:name", 4242),
        "tollmer-task-helper-1-4242-_OpenStep");
    EXPECT_EQ(TaskHelperCtrl::serviceNameForTemplate("org.example.app.mach-1-:pid", 4242),
        "org.example.app.mach-1-4242");

    // The counter is process-wide: each controller takes the next number.
    qputenv(TaskHelperCtrl::kPrefixEnvironmentKey, "org.example.app");
    const QString first = TaskHelperCtrl::helper_default_mach_name();
    const QString second = TaskHelperCtrl::helper_default_mach_name();
    qunsetenv(TaskHelperCtrl::kPrefixEnvironmentKey);
    // Earlier controllers in this process may have used up numbers, so the start is read from the
    // name: in "org.example.app.mach-7-:pid" section 1 between dashes is "7", and the next names
    // must carry 8 and 9.
    const int n = first.section('-', 1, 1).toInt();
    EXPECT_EQ(first, QString("org.example.app.mach-%1-:pid").arg(n));
    EXPECT_EQ(second, QString("org.example.app.mach-%1-:pid").arg(n + 1));
    // With the prefix unset the other template is used, but it draws from the same counter.
    EXPECT_EQ(
        TaskHelperCtrl::helper_default_mach_name(), QString("tollmer-task-helper-%1-:pid-:name").arg(n + 2));
}

TEST(TaskHelperCtrl, SocketFolderIsPrivateToTheUser)
{
    TaskEnvironment env;
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the restore at the end relies on that difference.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QString run = env.dir.file("run");
    ASSERT_EQ(::mkdir(QFile::encodeName(run).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    EXPECT_EQ(TaskHelperCtrl::socketDirectory(), run);
    ASSERT_EQ(::chmod(QFile::encodeName(run).constData(), 0777), 0); // open to others: not used
    EXPECT_EQ(TaskHelperCtrl::socketDirectory(), env.dir.file("tmp"));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(TaskHelperCtrl::socketDirectory(), env.dir.file("tmp"));
    if (!saved.isNull()) {
        qputenv("XDG_RUNTIME_DIR", saved);
    }
}

TEST(TaskHelperCtrl, TheChildConnectsAndRunsRegisteredTasksOnly)
{
    TaskEnvironment env;
    LogCapture log;
    auto helper = TaskHelperCtrl::helper();
    // The server listens before any child exists, so the path can be checked first.
    const QString socket = helper->serverPath();
    ASSERT_FALSE(socket.isEmpty());
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(socket).absolutePath()).constData(), &st), 0);
    // 0077 masks the permission bits of group and others; all of them must be off.
    EXPECT_EQ(st.st_mode & 0077, 0u); // a folder only this user can enter
    EXPECT_TRUE(socket.endsWith(
        TaskHelperCtrl::serviceNameForTemplate(helper->mach_name(), QCoreApplication::applicationPid())));

    // The two flags appear as the extra arguments "helper.app.run" and "helper.app.background".
    // With both false, as in the next test, only the name is passed.
    helper->updateHelperApp(true, true);
    ASSERT_TRUE(helper->runHelper());
    EXPECT_TRUE(helper->isStarted());
    const QStringList expected {helper->mach_name(), "helper.app.run", "helper.app.background"};
    EXPECT_EQ(helper->helperArguments(), expected);
    ASSERT_TRUE(helper->waitUntilConnected(20s));
    EXPECT_EQ(helper->helperTaskName("arguments").toStringList(), expected); // as the child saw them
    EXPECT_EQ(helper->helperTaskName("Clock", "now").toInt(), 42);
    // A failed request comes back as an invalid QVariant plus a log line, not as a value the child
    // might have returned.
    EXPECT_FALSE(helper->helperTaskName("unregistered").isValid());
    EXPECT_TRUE(log.contains("helper unregistered failed"));
    EXPECT_FALSE(helper->helperTaskName("Clock", "later").isValid());
    EXPECT_FALSE(helper->loadFrameworkPath("/usr/lib/libanything.so")); // the helper loads nothing

    // Another process reaching the same socket is refused and leaves the child alone.
    QProcess intruder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The same variable that tells a genuine child where to connect, so the second process does
    // reach the server and is turned away there. It then exits with 3.
    environment.insert(lm_task_helper::kServerEnvironmentKey, socket);
    intruder.setProcessEnvironment(environment);
    intruder.start(LMHelperPrograms::pathOf("Tamberlin"), {"intruder"});
    ASSERT_TRUE(intruder.waitForFinished(30000));
    EXPECT_EQ(intruder.exitCode(), 3);
    EXPECT_TRUE(log.contains("refused a connection"));
    EXPECT_TRUE(helper->isConnected());
    // Asked after the refusal, so it also shows that requests still reach the first child, and
    // that tasks run in another process.
    const qint64 childPid = helper->helperTaskName("pid").toLongLong();
    EXPECT_GT(childPid, 0);
    EXPECT_NE(childPid, QCoreApplication::applicationPid());

    // A second run while one is started does nothing.
    EXPECT_FALSE(helper->runHelper());
    helper->terminate();
    EXPECT_FALSE(helper->isStarted());
    EXPECT_FALSE(helper->isConnected());
    EXPECT_FALSE(helper->helperTaskName("pid").isValid());
}

TEST(TaskHelperCtrl, AHelperThatGoesAwayEndsItsRequests)
{
    TaskEnvironment env;
    auto helper = TaskHelperCtrl::helper();
    ASSERT_TRUE(helper->runHelperName("Tamberlin", false, false));
    EXPECT_EQ(helper->helperArguments(), QStringList {helper->mach_name()});
    ASSERT_TRUE(helper->waitUntilConnected(20s));
    // Twice the 30 s allowed below, so a request that merely timed out would fail the test.
    helper->setRequestTimeout(60s);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(helper->helperTaskName("quit").isValid()); // answered by the lost connection
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    // Polls for at most 20 s (2000 times 10 ms), as the state need not have changed by the time
    // the request returns.
    for (int i = 0; i < 2000 && !helper->isDisConnected(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(helper->isDisConnected());

    LogCapture log;
    auto other = TaskHelperCtrl::helper();
    EXPECT_FALSE(other->runHelperName("NoSuchHelper", true, false));
    EXPECT_TRUE(log.contains("app not exist"));
    EXPECT_FALSE(other->isStarted());
}

TEST(LMTaskClassWrapper, ReachesOnlyRegisteredClasses)
{
    // The registry is shared by the whole process, so it is emptied before and after to keep
    // entries from crossing between tests.
    LMTaskRegistry::clear();
    LMTaskRegistry::registerSelector(
        "Counter", "next", [](const QVariantList& args) { return QVariant(args.value(0).toInt() + 1); });
    LMTaskClassWrapper wrapper("Counter");
    EXPECT_TRUE(wrapper.getRealClass());
    // 41 goes in and 42 comes out. value_or turns a missing result into 0, which fails the
    // comparison without reading an empty optional.
    EXPECT_EQ(wrapper.invoke("next", {41}).value_or(QVariant()).toInt(), 42);
    EXPECT_FALSE(wrapper.invoke("previous"));
    // QObject exists in Qt but is not registered, so the wrapper must not find it. The "next"
    // selector belongs to "Counter" and is out of reach under the new name.
    wrapper.updateClassName("QObject");
    EXPECT_FALSE(wrapper.getRealClass());
    EXPECT_FALSE(wrapper.invoke("next", {1}));
    LMTaskRegistry::clear();
}
