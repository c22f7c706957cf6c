// A TV or IPTV recorder's ".ts" files on the media browser: the name ".ts" is a transport
// stream's and a Qt translation file's alike, so the file's first bytes tell which it is.
// A recording is listed as a video, finished or just begun (a few packets written, and
// one not yet written at all once its packets come), or cut from a longer one (its first
// bytes inside a packet); a translation file, or anything else so named, is not listed.
#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/RecordFiles.h"
#include "support/fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// A bound on each wait, not a time any step should take.
constexpr int kBound = 90000;

// A second of pictures as a recorder writes it: a transport stream of 188-byte packets,
// or of 192-byte ones with a time code before each (M2TS).
QByteArray recordingBytes(bool timeCoded)
{
    QStringList args {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10:duration=1", "-c:v", "libx264",
        "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "mpegts"};
    if (timeCoded) {
        args << "-mpegts_m2ts_mode"
             << "1";
    }
    const QString made = fmtest::cachedFixture(
        timeCoded ? QStringLiteral("media-panel-recording.m2ts") : QStringLiteral("media-panel-recording.ts"),
        args);
    QFile file(made);
    return !made.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const char kTranslation[] = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>MainWindow</name>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
</context>
</TS>
)";

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The listed files' names, each with its kind.
std::map<std::string, std::string> kindsByName(const std::vector<RecordFiles::Entry>& files)
{
    std::map<std::string, std::string> kinds;
    for (const RecordFiles::Entry& file : files) {
        kinds[QFileInfo(file.path).fileName().toStdString()] = file.mediaKind.toStdString();
    }
    return kinds;
}

QStringList rowNames(const RecordBrowserModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) {
        names << QFileInfo(model.pathAt(row)).fileName();
    }
    return names;
}

} // namespace

TEST(TransportStreams, ARecordingIsListedAsAVideoAndATranslationFileNamedAlikeIsNot)
{
    const QByteArray recording = recordingBytes(false);
    const QByteArray timeCoded = recordingBytes(true);
    ASSERT_GT(recording.size(), 5 * 188);
    ASSERT_GT(timeCoded.size(), 5 * 192);
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);

    fmtest::TempDir folder;
    const struct {
        const char* name;
        QByteArray bytes;
        const char* kind; // empty: not listed
    } files[] = {
        {"Evening news.ts", recording, "video"},
        {"Holiday.m2ts", timeCoded, "video"},
        {"Holiday copy.ts", timeCoded, "video"},
        {"Just begun.ts", recording.left(2 * 188), "video"},
        // Cut from a longer recording: its first packet partly gone.
        {"Cut.ts", recording.mid(100), "video"},
        {"Cut just after a packet.ts", recording.mid(189), "video"},
        {"Cut time coded.ts", timeCoded.mid(1000), "video"},
        {"fenmoor_de.ts", kTranslation, ""},
        {"notes.ts", QByteArray(2000, 'x'), ""},
        {"Nothing yet.ts", QByteArray(""), ""},
    };
    std::map<std::string, std::string> expected {{"photo.jpg", "image"}};
    for (const auto& file : files) {
        ASSERT_TRUE(writeFile(folder.file(QString::fromUtf8(file.name)), file.bytes)) << file.name;
        if (*file.kind) {
            expected[file.name] = file.kind;
        }
    }
    ASSERT_TRUE(photo.save(folder.file(QStringLiteral("photo.jpg"))));

    std::vector<RecordFiles::Entry> listed;
    std::vector<RecordFiles::Entry> undecided;
    ASSERT_TRUE(RecordFiles::listFiles(
        folder.path(), RecordFiles::Filter::MediaFile, &listed, nullptr, {}, &undecided));
    EXPECT_EQ(kindsByName(listed), expected);
    // Only the file too short to tell may yet become a recording.
    ASSERT_EQ(undecided.size(), 1u);
    EXPECT_EQ(QFileInfo(undecided[0].path).fileName(), QStringLiteral("Nothing yet.ts"));

    // The media browser lists the same, and the recording not yet written once its packets
    // come: nothing tells the page of the write but its own look again.
    RecordBrowserModel model(RecordBrowserModel::Kind::Media);
    model.setActive(true);
    model.updateRecordDirectoryPath(folder.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() > 0 && !model.isListing(); }, kBound));
    EXPECT_EQ(rowNames(model),
        QStringList({"Cut just after a packet.ts", "Cut time coded.ts", "Cut.ts", "Evening news.ts",
            "Holiday copy.ts", "Holiday.m2ts", "Just begun.ts", "photo.jpg"}));
    ASSERT_TRUE(writeFile(folder.file(QStringLiteral("Nothing yet.ts")), recording.left(3 * 188)));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return rowNames(model).contains(QStringLiteral("Nothing yet.ts")); }, kBound))
        << rowNames(model).join(", ").toStdString();
}
