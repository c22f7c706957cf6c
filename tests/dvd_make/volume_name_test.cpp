// The names a disc image carries for its DVD name: the ISO 9660 volume identifier in the
// characters ISO 9660 allows, the UDF volume name as typed where UDF can hold it. Images
// made by the real mkisofs are read back with isoinfo, blkid, lsdvd and libdvdread.
#include "dvd_make/dvd_fixtures.h"
#include "dvd_make/work_folder.h"

#include "QuorvinDVDMake/DVDFSMake.h"
#include "QuorvinDVDMake/DVDImageMake.h"
#include "QuorvinDVDMake/DVDVolumeName.h"
#include "support/fixtures.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace dvdtest;

namespace {

// d-characters, no underscore at either end or twice in a row, 1 to 32 of them.
const QRegularExpression kIsoId(QStringLiteral("^(?=.{1,32}$)[A-Z0-9]+(_[A-Z0-9]+)*$"));

struct NameCase {
    const char* name; // UTF-8
    const char* iso;
    const char* udf; // nullptr: the name itself
    bool image = false; // also made into an image by mkisofs
};

const NameCase kNames[] = {
    {"Sommer på Ærø", "SOMMER_PA_AERO", nullptr, true},
    {"Straße nach Łódź", "STRASSE_NACH_LODZ", nullptr, true},
    {"Þingvellir, Ísland", "THINGVELLIR_ISLAND", nullptr},
    {"Œuvres d'Ørsted", "OEUVRES_D_ORSTED", nullptr},
    {"Đà Nẵng", "DA_NANG", nullptr},
    {"İstanbul ılık", "ISTANBUL_ILIK", nullptr},
    {"Ǽble ﬁnal ½", "AEBLE_FINAL_1_2", nullptr},
    {"ＦＵＬＬ　ｗｉｄｔｈ", "FULL_WIDTH", nullptr},
    {"Mom & Dad's 50th (2024)!", "MOM_DAD_S_50TH_2024", nullptr, true},
    {"__my__dvd__", "MY_DVD", nullptr},
    {"Naxos Καλοκαίρι 2024", "NAXOS_2024", nullptr},
    {"夏の思い出 2024", "2024", nullptr, true},
    // Other scripts only: nothing is left for ISO 9660.
    {"Лето на даче", "DVD_VIDEO", nullptr, true},
    {"夏の思い出", "DVD_VIDEO", nullptr},
    {"صيف في البحر", "DVD_VIDEO", nullptr},
    {"קיץ", "DVD_VIDEO", nullptr, true},
    // 34 bytes: UDF holds the whole letters that fit in 32.
    {"Καλοκαίρι στη Νάξο", "DVD_VIDEO", "Καλοκαίρι στη Νάξ", true},
    // Emoji lie outside what UDF 1.02 holds: one underscore each, with their selector.
    {"Ferie 🏖️ 2024", "FERIE_2024", "Ferie _ 2024", true},
    {"👨‍👩‍👧🇩🇰", "DVD_VIDEO", "DVD_VIDEO"},
    {"Tab\there", "TAB_HERE", "Tab_here"},
    {"", "DVD_VIDEO", "DVD_VIDEO", true},
    {"  - ! ", "DVD_VIDEO", "  - ! "},
    {"   ", "DVD_VIDEO", "DVD_VIDEO"},
    // Longer than 32: cut, and no underscore left at the cut.
    {"A long summer holiday by the sea with friends", "A_LONG_SUMMER_HOLIDAY_BY_THE_SEA",
        "A long summer holiday by the sea", true},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234 5", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234 "},
    // A letter is not parted from its mark at the cut: e + combining acute would pass 32.
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaae\xcc\x81", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAE",
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
};

QString udfOf(const NameCase& c)
{
    return QString::fromUtf8(c.udf ? c.udf : c.name);
}

} // namespace

TEST(VolumeName, NamesInManyScriptsGiveTheirIsoIdentifierAndUdfName)
{
    for (const NameCase& c : kNames) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(dvd::isoVolumeId(name).toStdString(), c.iso) << c.name;
        EXPECT_EQ(dvd::udfVolumeName(name).toStdString(), udfOf(c).toStdString()) << c.name;
    }
}

TEST(VolumeName, EveryCharacterGivesAnAllowedIdentifierAndAUdfNameThatFits)
{
    for (char32_t c = 1; c < 0x30000; ++c) {
        if (c >= 0xd800 && c < 0xe000) {
            continue;
        }
        const QString one = QString::fromUcs4(&c, 1);
        for (const QString& name : {one, QStringLiteral("x") + one + QStringLiteral("9"), one.repeated(40)}) {
            const QString iso = dvd::isoVolumeId(name);
            ASSERT_TRUE(kIsoId.match(iso).hasMatch())
                << "U+" << std::hex << uint32_t(c) << ": " << iso.toStdString();
            const QString udf = dvd::udfVolumeName(name);
            ASSERT_FALSE(udf.isEmpty()) << std::hex << uint32_t(c);
            ASSERT_LE(udf.toUtf8().size(), dvd::kVolumeIdBytes) << std::hex << uint32_t(c);
            for (const QChar q : udf) {
                ASSERT_FALSE(q.isSurrogate() || q.category() == QChar::Other_Control)
                    << std::hex << uint32_t(c);
            }
        }
    }
}

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out;
};

std::optional<Run> run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        ADD_FAILURE() << program.toStdString() << " did not run: " << p.errorString().toStdString();
        return std::nullopt;
    }
    return Run {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput()};
}

// The label desktops show: the UDF logical volume identifier.
QString udfLabel(const QString& image)
{
    const QString blkid = QStandardPaths::findExecutable(
        QStringLiteral("blkid"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    const auto r = run(blkid.isEmpty() ? QStringLiteral("blkid") : blkid,
        {QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("value"), QStringLiteral("-s"),
            QStringLiteral("LABEL"), image});
    return r ? QString::fromUtf8(r->out).chopped(r->out.endsWith('\n') ? 1 : 0) : QString();
}

// The 32 bytes of the ISO 9660 primary volume descriptor's volume identifier.
QByteArray isoVolumeField(const QString& image)
{
    QFile f(image);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(16 * 2048 + 40)) {
        return {};
    }
    return f.read(32);
}

// One authored disc without a menu, shared by the image runs.
class NamedImages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        work_ = std::make_unique<WorkFolder>();
        work_->addTitles(1, StreamSpec {false, true, 1});
        DVDFSMake fs;
        fs.dvd(project(nullptr, 1), work_->path());
        fs.start();
        ASSERT_EQ(fs.result(), DVDStep::Result::Ok) << fs.errorString().toStdString();
    }
    static void TearDownTestSuite() { work_.reset(); }

    static std::unique_ptr<WorkFolder> work_;
};

std::unique_ptr<WorkFolder> NamedImages::work_;

} // namespace

// In a plain C locale, as a program started outside a desktop session may be: the name
// still reaches UDF as typed.
TEST_F(NamedImages, EveryNameMakesAnImageThatReadersNameAndPlay)
{
    ASSERT_TRUE(work_);
    fmtest::EnvironmentOverride plain;
    plain.set("LC_ALL", "C");
    plain.set("LANG", "C");
    plain.set("LC_CTYPE", QByteArray());
    const QString image = work_->file(QStringLiteral("dvd.iso"));
    for (const NameCase& c : kNames) {
        if (!c.image) {
            continue;
        }
        SCOPED_TRACE(c.name);
        DVDImageMake step;
        step.volume(QString::fromUtf8(c.name), work_->path());
        step.start();
        ASSERT_EQ(step.result(), DVDStep::Result::Ok) << step.errorString().toStdString();

        const QByteArray field = isoVolumeField(image);
        EXPECT_EQ(field, QByteArray(c.iso).leftJustified(32, ' '));
        EXPECT_EQ(isoVolumeName(image).toStdString(), c.iso);
        EXPECT_EQ(udfLabel(image).toStdString(), udfOf(c).toStdString());

        const auto listed = run(QStringLiteral("lsdvd"), {image});
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->exitCode, 0);
        const QString text = QString::fromUtf8(listed->out);
        EXPECT_TRUE(text.contains(QStringLiteral("Disc Title: %1\n").arg(QLatin1String(c.iso))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Title: 01, Length: 00:00:0"))) << text.toStdString();
        const DiscInfo disc = readDisc(image);
        EXPECT_TRUE(disc.opened);
        EXPECT_EQ(disc.titles, 1);
        EXPECT_GT(disc.firstTitleSeconds, 0.5);
    }
}
