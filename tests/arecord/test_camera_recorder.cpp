// The camera recorder with a lavfi test picture standing in for the camera, and the
// companion program: its launch, the peer check, the messages, and its end.
#include "QuorvinARecord/camera/CompanionProtocol.h"
#include "QuorvinARecord/camera/VideoCaptureView.h"
#include "QuorvinARecord/camera/VideoRecorder.h"
#include "QuorvinARecord/camera/VideoRecorderTask.h"
#include "QuorvinARecord/camera/VideoRecorderTaskSupport.h"
#include "output/output_probe.h"
#include "support/fixtures.h"

#include <QCborArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Polls the condition while running this thread's event loop, so queued delegate calls and socket
// events can arrive during the wait. The condition is tested before the clock, so one that already
// holds returns true at once, without processing events. The limit is checked only between rounds,
// so a slow condition or event handler can overrun it.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        // processEvents returns as soon as nothing is pending, so without the short sleep after it
        // the loop would spin at full load.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// The id serves as the unique id and as the end of the display name, so a test can tell two
// pictures apart. The realtime filter paces the source by the clock; without it lavfi would hand
// out frames as fast as they are read, not 30 a second.
CaptureDevice testCamera(const QString& id)
{
    return CaptureDevice {QStringLiteral("Test picture ") + id, id,
        CaptureSource {QStringLiteral("lavfi"), QStringLiteral("testsrc=size=640x480:rate=30,realtime"), {}}};
}

// Collects reports from the recorder in this process and from the companion's task in one list, so
// both kinds of test read them alike. An entry is a path and an error text, and an empty text
// means the recording succeeded.
class FinishedFiles : public VideoRecorderDelegate, public VideoRecorderTaskDelegate {
public:
    void recorderDidFinishFile(const QString& path, const QString& error) override
    {
        files.append({path, error});
    }
    void cameraRecorderDidFinishFile(const QString& path, const QString& error) override
    {
        files.append({path, error});
    }
    QList<QPair<QString, QString>> files;
};

} // namespace

TEST(CameraRecorder, RecordsTheCameraAt640x480ReplacingTheFile)
{
    VideoRecorder recorder;
    FinishedFiles finished;
    recorder.setDelegate(&finished);
    // The provider replaces the machine's own cameras, so the list and its order are the same
    // wherever the test runs.
    recorder.videoRecorder()->setDeviceProvider([] {
        return QList<CaptureDevice> {testCamera("a"), testCamera("b")};
    });
    const QVariantList devices = recorder.videoInputDevices();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[1].toMap().value("localizedName").toString(), "Test picture b");

    recorder.configVideoDevice(devices[0].toMap());
    recorder.configVideoDevice(devices[1].toMap());
    EXPECT_EQ(recorder.videoRecorder()->session().inputs().size(), 1) << "two configurations leave one input";
    EXPECT_EQ(recorder.videoRecorder()->session().inputs().first()->device().uniqueID, "b");

    recorder.start();
    EXPECT_TRUE(recorder.isStart());
    VideoCaptureView* view = recorder.captureView();
    ASSERT_TRUE(view);
    EXPECT_EQ(recorder.captureWindow()->size(), QSize(100, 100));
    // The 60 s limit costs time only on failure, since waitFor returns as soon as the first frame
    // is shown.
    EXPECT_TRUE(waitFor([&] { return view->shownFrame() != nullptr; }, 60000))
        << "the preview shows the camera";

    fmtest::TempDir dir;
    const QString path = dir.file("camera.mov");
    {
        // These bytes are no movie. If the recording left them in place, the probe further down
        // would find no video stream.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older recording");
    }
    // What the camera gave is counted around each step: a frame counted just before a
    // step may still reach the recording after it, one counted after it cannot.
    const CaptureSession& session = recorder.videoRecorder()->session();
    const auto captured = [&session] { return session.capturedFrames(); };
    // Waits by the camera's own frame count instead of by time, so a slow machine takes longer but
    // still records enough frames.
    const auto waitForFrames = [&](int64_t from, int64_t frames) {
        return waitFor([&] { return captured() >= from + frames; }, 60000);
    };
    const int64_t beforeStart = captured();
    recorder.setOutputPath(path);
    const int64_t afterStart = captured();
    EXPECT_EQ(recorder.outputPath(), path);
    ASSERT_TRUE(waitForFrames(afterStart, 90)); // 3 s of camera
    const int64_t beforePause = captured();
    recorder.pause();
    const int64_t afterPause = captured();
    EXPECT_TRUE(recorder.isPause());
    ASSERT_TRUE(waitForFrames(afterPause, 15)); // paused frames are left out
    const int64_t beforeResume = captured();
    // The call that first began the preview also resumes a paused recording. The output path is
    // not set again, so the frames go on into the same file.
    recorder.start();
    const int64_t afterResume = captured();
    EXPECT_FALSE(recorder.isPause());
    ASSERT_TRUE(waitForFrames(afterResume, 15));
    const int64_t beforeStop = captured();
    recorder.stop();
    const int64_t afterStop = captured();
    EXPECT_FALSE(recorder.isStart());
    EXPECT_TRUE(waitFor([&] { return !finished.files.isEmpty(); }, 2000));
    // Exactly one report: neither the pause nor the resume may end the file or start another.
    ASSERT_EQ(finished.files.size(), 1);
    EXPECT_EQ(finished.files[0].first, path);
    EXPECT_TRUE(finished.files[0].second.isEmpty()) << finished.files[0].second.toStdString();

    const outtest::FileProbe probe = outtest::probeFile(path);
    const outtest::StreamProbe* video = probe.first(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->width, 640);
    EXPECT_EQ(video->height, 480);
    // Every frame the camera gave while recording, and none of the pause.
    EXPECT_GE(video->packets(), (beforePause - afterStart - 1) + (beforeStop - afterResume - 1));
    // For example, let the counts be 10 and 11 around the start, 101 and 102 around the pause, 117
    // and 118 around the resume, 133 and 134 around the stop. The least is (101 - 11 - 1) + (133 -
    // 118 - 1) = 103 packets and the most is (102 - 10 + 1) + (134 - 117 + 1) = 111. The 15 or so
    // paused frames would push the count past the upper bound.
    EXPECT_LE(video->packets(), (afterPause - beforeStart + 1) + (afterStop - beforeResume + 1));
    // Each frame lasts until the next one came, 1/30 s for this camera: a frame missing
    // within the recording would leave a gap, the pause one of half a second.
    std::vector<int64_t> pts = video->pts;
    // Packets lie in the file in decoding order, which differs from display order once the encoder
    // uses B-frames. Neighbours can be compared only after sorting.
    std::sort(pts.begin(), pts.end());
    const double tick = av_q2d(video->timeBase);
    for (size_t i = 1; i < pts.size(); ++i) {
        // One missing frame would double the step from 0.033 s to 0.067 s, far beyond the
        // tolerance of 0.001 s.
        EXPECT_NEAR(double(pts[i] - pts[i - 1]) * tick, 1.0 / 30.0, 1e-3) << "packet " << i;
    }
    // The tolerance is half a frame, so a duration wrong by one whole frame fails. With 105
    // packets, 3.5 s is expected, give or take 0.017 s.
    EXPECT_NEAR(video->duration, double(video->packets()) / 30.0, 0.5 / 30.0)
        << "30 frames a second, the pause left out";
}

TEST(CameraRecorder, StopWhilePreviewingAndFailedRecordingsReport)
{
    VideoRecorder recorder;
    FinishedFiles finished;
    recorder.setDelegate(&finished);
    recorder.videoRecorder()->setDeviceProvider([] { return QList<CaptureDevice> {testCamera("a")}; });

    fmtest::TempDir dir;
    // A recording that cannot start is reported through the delegate, since the setter itself
    // returns nothing.
    recorder.setOutputPath(dir.file("no-camera.mov")); // nothing configured yet
    // No camera is configured for this call either, so the loop below asks for some error text and
    // not for a particular reason.
    recorder.setOutputPath("relative.mov");
    EXPECT_TRUE(waitFor([&] { return finished.files.size() == 2; }, 2000));
    for (const auto& [path, error] : finished.files) {
        EXPECT_FALSE(error.isEmpty()) << path.toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }

    recorder.configVideoDevice(testCamera("a").info());
    // No path is set after the two failures, so this start only previews.
    recorder.start();
    QElapsedTimer timer;
    // The clock starts after the camera was started, so the time the camera takes to open is not
    // counted against stop().
    timer.start();
    recorder.stop();
    // Waiting for a file would take the recorder's whole wait for one (5 s).
    EXPECT_LT(timer.elapsed(), 4000) << "only previewing: no file to wait for";
    EXPECT_FALSE(recorder.isStart());
}

TEST(CompanionProtocol, ReadsWholeMessagesAndRefusesAnythingElse)
{
    using namespace companion;
    QCborMap args;
    args.insert(QStringLiteral("path"), QStringLiteral("/tmp/a.mov"));
    // A message is a four-byte big-endian length followed by that many bytes of CBOR. The
    // malformed cases below are built from this layout.
    const QByteArray good = encode(kSetOutputPath, args);
    {
        // Split anywhere, it reads the same.
        MessageReader reader(Direction::Commands);
        QList<Message> out;
        QString why;
        // Three bytes end inside the length itself. The reader must accept them, give no message
        // yet and keep them for the next call.
        ASSERT_TRUE(reader.read(good.left(3), out, why));
        // This piece holds the rest of the first message and the whole second one, so a single
        // read has to deliver both, in order.
        ASSERT_TRUE(reader.read(good.mid(3) + encode(kStart), out, why));
        ASSERT_EQ(out.size(), 2);
        EXPECT_EQ(out[0].op, "setOutputPath");
        EXPECT_EQ(out[0].args.value(QStringLiteral("path")).toString(), "/tmp/a.mov");
        EXPECT_EQ(out[1].op, "start");
    }
    QCborMap extra = args;
    extra.insert(QStringLiteral("mode"), 1);
    QCborMap wrongType;
    wrongType.insert(QStringLiteral("path"), 42);
    QByteArray trailing = good;
    trailing.append('\0');
    // The length is rewritten to take in the added byte. Otherwise that byte would count as the
    // start of a next message, not as something left over after the CBOR in this one.
    qToBigEndian<quint32>(quint32(trailing.size() - 4), trailing.data());
    // Only the length is sent, one byte over the limit, so the refusal has to come from the length
    // alone without waiting for a body.
    QByteArray huge(4, '\0');
    qToBigEndian<quint32>(quint32(kMaxMessageBytes + 1), huge.data());
    // A length of zero announces a message with no CBOR in it, which is refused too.
    const QByteArray empty(4, '\0');
    const QByteArray cases[] = {
        encode(QStringLiteral("runShell"), {}), // not a command
        encode(kCameraRecorder, {}), // an event sent as a command
        encode(kSetOutputPath, extra), encode(kSetOutputPath, wrongType), encode(kSetOutputPath, {}),
        trailing, huge, empty,
        QByteArray::fromHex("00000003a1616f"), // cut short inside the CBOR
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toHex().left(60).toStdString());
        // Each case needs a reader of its own, because a reader that has refused once goes on
        // refusing good messages.
        MessageReader reader(Direction::Commands);
        QList<Message> out;
        QString why;
        EXPECT_FALSE(reader.read(bytes, out, why));
        EXPECT_TRUE(out.isEmpty());
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(reader.read(good, out, why)) << "a refused stream stays refused";
    }
}

TEST(Companion, StartsBesideTheExecutableConnectsWithTheTokenAndRefusesOthers)
{
    const QString name = VideoRecorderTaskSupport::video_recorder_task_mach_name();
    ASSERT_FALSE(name.isEmpty());
    // The connection name depends only on the process id and the token passed in, so fixed values
    // give a fixed result.
    EXPECT_EQ(VideoRecorderTaskSupport::connectionName(4242, "00ff"),
        "tollmer-conn-videorecorder-4242_OpenStep-00ff");
    // The full name is a path, so only its end is compared; the folder in front depends on the
    // environment.
    EXPECT_TRUE(name.endsWith(VideoRecorderTaskSupport::connectionName(
        QCoreApplication::applicationPid(), VideoRecorderTaskSupport::serverToken())));

    VideoRecorderTask task;
    FinishedFiles finished;
    task.setDelegate(&finished);
    EXPECT_EQ(task.getCameraRecorder(), nullptr) << "nothing until the companion has connected";
    ASSERT_TRUE(task.cameraTask());
    EXPECT_EQ(task.cameraTask()->program(), QCoreApplication::applicationDirPath() + "/Ostrelle");
    EXPECT_FALSE(task.cameraTask()->arguments().join(' ').contains(VideoRecorderTaskSupport::serverToken()))
        << "the token is not on the command line";
    // Noted now because cameraTask() is null after stopTask(), and the process is looked up by
    // this id at the end.
    const qint64 childPid = task.cameraTask()->processId();

    // The test process knows the name and the token, but the task did not launch it:
    // its introduction, made before the companion's, is refused unread.
    QLocalSocket intruder;
    intruder.connectToServer(task.cameraConn()->fullServerName());
    ASSERT_TRUE(intruder.waitForConnected(2000));
    QCborMap hello;
    hello.insert(QStringLiteral("devices"), QCborArray {});
    // These values differ from those a fresh companion reports, so the checks further down would
    // show it if any of them had been taken over.
    hello.insert(QStringLiteral("isStart"), true);
    hello.insert(QStringLiteral("isPause"), true);
    hello.insert(QStringLiteral("outputPath"), QStringLiteral("/tmp/intruder.mov"));
    intruder.write(companion::encode(companion::kCameraRecorder, hello));
    intruder.flush();
    EXPECT_TRUE(waitFor([&] { return task.refusedConnections() == 1; }, 60000));
    EXPECT_EQ(task.cameraRecorder(), nullptr);

    ASSERT_TRUE(waitFor([&] { return task.getCameraRecorder() != nullptr; }, 60000));
    CameraRecorder* camera = task.getCameraRecorder();
    EXPECT_FALSE(camera->isStart());
    EXPECT_TRUE(camera->outputPath().isEmpty());

    // A second companion started by the test is no better.
    QProcess second;
    second.setProgram(QCoreApplication::applicationDirPath() + "/Ostrelle");
    second.setArguments({"cameraRecorderClient:", QCoreApplication::applicationFilePath()});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The right token is handed over on purpose, so a refusal cannot be put down to a wrong one.
    env.insert("FENMOOR_CAMERA_TOKEN", VideoRecorderTaskSupport::serverToken());
    second.setProcessEnvironment(env);
    second.start();
    ASSERT_TRUE(second.waitForStarted(60000));
    // The count runs on from the first refusal, so this peer makes it two. The refused companion
    // must also end by itself; nothing here stops it.
    EXPECT_TRUE(waitFor(
        [&] { return task.refusedConnections() == 2 && second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(task.getCameraRecorder(), camera) << "the refused peers changed nothing";
    EXPECT_FALSE(camera->isStart());
    EXPECT_NE(camera->outputPath(), "/tmp/intruder.mov");

    // Commands reach the companion, its state and its errors come back.
    camera->start();
    // The state comes back from another process as a message, so it is waited for, unlike the
    // recorder in this process, which is checked right after start().
    EXPECT_TRUE(waitFor([&] { return camera->isStart(); }, 60000));
    fmtest::TempDir dir;
    // The companion has no camera configured, so the recording fails there and its error has to
    // travel back to the delegate here.
    camera->setOutputPath(dir.file("nothing-configured.mov"));
    EXPECT_TRUE(waitFor([&] { return !finished.files.isEmpty(); }, 60000));
    ASSERT_FALSE(finished.files.isEmpty());
    EXPECT_EQ(finished.files[0].first, dir.file("nothing-configured.mov"));
    EXPECT_EQ(finished.files[0].second, "no camera is configured");

    const QString socketPath = task.cameraConn()->fullServerName();
    EXPECT_TRUE(QFile::exists(socketPath));
    task.stopTask();
    EXPECT_EQ(task.cameraTask(), nullptr);
    EXPECT_EQ(task.cameraRecorder(), nullptr);
    // Signal 0 sends nothing and only asks whether the process exists. An ended child that was not
    // yet waited for would still be found, so stopTask() must have collected it as well.
    EXPECT_NE(::kill(pid_t(childPid), 0), 0) << "the companion is gone";
    EXPECT_FALSE(QFile::exists(socketPath)) << "the socket is removed";
    // Stopping a task that is already stopped must do no harm.
    task.stopTask();
}

// A runtime folder whose path leaves no room for the socket's name (a local socket's path
// holds at most 107 bytes), and then a temporary folder as long: the connection is made in
// a private folder of the user's where its path fits, and the companion finds it there.
TEST(Companion, ConnectsWhereTheSocketsPathFitsWhenTheRuntimeFolderIsLong)
{
    fmtest::TempDir dir;
    // The 120 characters of this one name already exceed the limit, however short the path in
    // front of them is.
    const QString longFolder = dir.file(QString(120, QLatin1Char('r')));
    // Mode 0700 is what a runtime folder should have, so its length is what rules it out, not its
    // permissions.
    ASSERT_EQ(::mkdir(QFile::encodeName(longFolder).constData(), 0700), 0);
    const struct {
        const char* what;
        bool longTemporary;
    } cases[] = {{"a long runtime folder", false}, {"long runtime and temporary folders", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fmtest::EnvironmentOverride environment;
        // Set before the name is asked for and the task is made, since the folder is chosen from
        // the environment.
        environment.set("XDG_RUNTIME_DIR", QFile::encodeName(longFolder));
        if (c.longTemporary) {
            environment.set("TMPDIR", QFile::encodeName(longFolder));
        }
        const QString name = VideoRecorderTaskSupport::video_recorder_task_mach_name();
        ASSERT_FALSE(name.isEmpty());
        // The limit is in bytes, so the encoded name is measured and not the number of characters
        // in the QString.
        EXPECT_LE(QFile::encodeName(name).size(), 107) << name.toStdString();
        struct stat folder { };
        // lstat does not follow links, so a symbolic link standing in for the folder would fail
        // the directory check below.
        ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(name).path()).constData(), &folder), 0);
        EXPECT_TRUE(S_ISDIR(folder.st_mode));
        EXPECT_EQ(folder.st_uid, ::getuid());
        // The mask keeps the bits of group and others: 0700 leaves 0, while 0750 would leave 050
        // and fail.
        EXPECT_EQ(folder.st_mode & 077, 0u) << "others may enter the socket's folder";

        VideoRecorderTask task;
        EXPECT_EQ(task.getCameraRecorder(), nullptr);
        ASSERT_TRUE(task.cameraConn()) << "the task does not listen";
        // The name asked for above and the one the task listens on must agree.
        EXPECT_EQ(task.cameraConn()->fullServerName(), name);
        EXPECT_TRUE(waitFor([&] { return task.getCameraRecorder() != nullptr; }, 60000))
            << "the companion did not connect";
        task.stopTask();
    }
}
