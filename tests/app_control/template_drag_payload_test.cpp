// The template drag payload: the catalogue dictionary round-trips unchanged, and reading
// refuses everything that is not a plain dictionary of a known template type.
#include "Fenmoor/Source/Control/DragPayload.h"

#include "platform/foundation/Archivable.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// An object a hostile payload might name; reading a payload must never make one.
std::atomic<int> g_probesMade {0};
class PayloadProbe : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(PayloadProbe)
public:
    PayloadProbe() { ++g_probesMade; }
    void encodeWithCoder(fm::KeyedArchiver&) const override { }
    void initWithCoder(fm::KeyedUnarchiver&) override { }
};

} // namespace
// Registering the class lets an unarchiver build it by name. Without that, a count of zero after
// reading would prove nothing.
FM_REGISTER_ARCHIVABLE(PayloadProbe)

namespace {

// The entries mix strings, a real, a 64-bit integer, a bool and nested containers, so the round
// trip covers the kinds of value a plain dictionary may hold.
QVariantMap transition()
{
    return {{QStringLiteral("QuartzType"), QStringLiteral("QuartzType_Transition")},
        {QStringLiteral("QuartzName"), QStringLiteral("Dissolve.qtz")},
        {QStringLiteral("ThumbnailName"), QStringLiteral("Thumbnail.jpg")},
        {QStringLiteral("BestDuration"), 1.5}, {QStringLiteral("QuartzIndex"), qint64(7)},
        // Keys that look like the archive's own survive.
        {QStringLiteral("$class"), QStringLiteral("not a tag")},
        {QStringLiteral("Nested"),
            QVariantList {true, QVariantMap {{QStringLiteral("a"), QStringLiteral("b")}}}}};
}

// Builds a real archive around any root without going through encodeTemplate, which refuses
// unsuitable dictionaries itself and so could not supply the bad input needed for reading.
QByteArray archiveWithRoot(const QVariant& root)
{
    fm::KeyedArchiver archiver;
    archiver.encodeValue(QStringLiteral("root"), root);
    return archiver.finishEncoding();
}

TEST(TemplateDragPayload, RoundTripsTheDictionaryUnchanged)
{
    QMimeData data;
    fm::drag::setTemplate(data, transition());
    EXPECT_EQ(data.formats(), QStringList {QStringLiteral("application/x-fenmoor-template")});
    const std::optional<QVariantMap> back = fm::drag::templateOf(data);
    ASSERT_TRUE(back.has_value());
    // The whole map is compared, so the "$class" entry must come back as ordinary text and not be
    // taken for part of the archive's structure.
    EXPECT_EQ(*back, transition());
}

TEST(TemplateDragPayload, RefusesWhatIsNotAPlainTemplate)
{
    const QByteArray good = fm::drag::encodeTemplate(transition());
    // Two cases below are cut from these bytes. Were they empty, the cut versions would be empty
    // too and would repeat the first case.
    ASSERT_FALSE(good.isEmpty());
    QVariantMap unknownType = transition();
    // The archive and the dictionary are both well formed here; the type name alone is what gets
    // it refused.
    unknownType[QStringLiteral("QuartzType")] = QStringLiteral("QuartzType_Indexs");
    QVariantMap noType = transition();
    noType.remove(QStringLiteral("QuartzType"));
    QVariantMap withDate = transition();
    withDate[QStringLiteral("When")] = QDateTime::currentDateTimeUtc();
    QVariantMap withData = transition();
    withData[QStringLiteral("Blob")] = QByteArray("xyz");

    QVariantMap withObject = transition();
    withObject[QStringLiteral("Probe")]
        = QVariant::fromValue(fm::ArchivablePtr(std::make_shared<PayloadProbe>()));
    const QByteArray objectBytes = archiveWithRoot(withObject);
    // Building withObject has already run the probe's constructor once. The count is reset after
    // encoding and before the first read, so whatever it shows later comes from decoding.
    g_probesMade = 0;

    QByteArray random(512, Qt::Uninitialized);
    // The fixed seed gives the same 512 bytes on every run, so a failure can be repeated.
    QRandomGenerator gen(24);
    for (char& c : random) {
        c = char(gen.bounded(256));
    }
    // A plain plist of the right look, but not one of our archives.
    const QByteArray foreignPlist = fm::PropertyList::toData(
        QVariantMap {{QStringLiteral("$top"), QVariantMap {{QStringLiteral("root"), transition()}}}},
        fm::PlistFormat::Binary);

    // The first five cases fail as bytes, before there is a dictionary to look at. The other six
    // are proper archives whose content is refused: a root that is not a dictionary, a type that
    // is missing or unknown, or a value of a kind that is not allowed.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated", good.left(good.size() / 2)},
        {"one byte short", good.chopped(1)},
        {"random", random},
        {"foreign plist", foreignPlist},
        {"root is a list", archiveWithRoot(QVariantList {transition()})},
        {"unknown type", archiveWithRoot(unknownType)},
        {"no type", archiveWithRoot(noType)},
        {"date inside", archiveWithRoot(withDate)},
        {"raw data inside", archiveWithRoot(withData)},
        {"object inside", objectBytes},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(fm::drag::decodeTemplate(c.bytes).has_value()) << c.what;
    }
    // Refusing the object after building it would be too late, because its constructor would
    // already have run. The count must therefore still be zero.
    EXPECT_EQ(g_probesMade, 0);
    // Writing refuses what reading would refuse.
    EXPECT_TRUE(fm::drag::encodeTemplate(withDate).isEmpty());
}

TEST(TemplateDragPayload, ADropWithoutTheFormatHasNoTemplate)
{
    QMimeData data;
    data.setText(QStringLiteral("Dissolve.qtz"));
    EXPECT_FALSE(fm::drag::hasTemplate(data));
    EXPECT_FALSE(fm::drag::templateOf(data).has_value());
    // The bytes begin like a binary property list but hold nothing readable. hasTemplate asks only
    // whether the format is present, so a true answer does not promise that templateOf will return
    // a value.
    data.setData(fm::drag::kTemplateMimeType, QByteArray("bplist00garbage"));
    EXPECT_TRUE(fm::drag::hasTemplate(data));
    EXPECT_FALSE(fm::drag::templateOf(data).has_value());
}

} // namespace
