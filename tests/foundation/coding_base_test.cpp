// CodingBase: key-by-key archiving, defaults for missing keys, copies, and the file
// methods' success and failure.

#include "QuorvinMedia/core/CodingBase.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/fixtures.h"

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QRectF>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// The five fields start with values that are neither zero nor empty, so a load that skips a key
// can be told from one that resets it.
class SampleData : public CodingBaseWith<SampleData> {
    FM_ARCHIVABLE_CLASS(SampleData)

public:
    // Each entry pairs a key of the archive with the member that holds its value. The strings
    // given here are what lands in the file, without the trailing underscore of the members, so
    // renaming a key makes older files fall back to the default for it.
    static const fm::KeyValueTable<SampleData>& keyValueTable()
    {
        // Built once, on the first call, and then shared by every object of the class, so the
        // reference that is returned stays valid.
        static const fm::KeyValueTable<SampleData> table {
            fm::kvField("strName", &SampleData::strName_),
            fm::kvField("dRatio", &SampleData::dRatio_),
            fm::kvField("iCount", &SampleData::iCount_),
            fm::kvField("data", &SampleData::data_),
            fm::kvField("mtAryItems", &SampleData::mtAryItems_),
        };
        return table;
    }

    QString strName_ = "default name";
    double dRatio_ = 1.5;
    qint64 iCount_ = 7;
    QByteArray data_ = "abc";
    QVariantList mtAryItems_ {1, "two"};
};
// Registration ties the class name to a way of making the object.
// ArchiveRegistry::create("SampleData") depends on it below, and so does reading a SampleData
// nested in another object.
FM_REGISTER_ARCHIVABLE(SampleData)

// Writes one key of SampleData only, to make files that lack the others.
class NameOnly : public CodingBaseWith<NameOnly> {
    FM_ARCHIVABLE_CLASS(NameOnly)

public:
    static const fm::KeyValueTable<NameOnly>& keyValueTable()
    {
        // The key and its type match the strName entry of SampleData, so a file written by this
        // class loads into a SampleData with four keys absent.
        static const fm::KeyValueTable<NameOnly> table {fm::kvField("strName", &NameOnly::strName_)};
        return table;
    }
    QString strName_;
};
FM_REGISTER_ARCHIVABLE(NameOnly)

class NoKeys : public CodingBase {
    // Derives from CodingBase itself and gives no table, which makes its key list empty. It still
    // has a class name, so it can be archived and copied.
    FM_ARCHIVABLE_CLASS(NoKeys)
};
FM_REGISTER_ARCHIVABLE(NoKeys)

enum class Fit { Stretch = 1, Fill = 2 };

// Properties of the kinds the engine shares between threads, and nested objects.
class RichData : public CodingBaseWith<RichData> {
    FM_ARCHIVABLE_CLASS(RichData)

public:
    static const fm::KeyValueTable<RichData>& keyValueTable()
    {
        // The table mixes plain members, an atomic, a guarded string, an enum, geometry, dates,
        // single objects and a list of objects, so one round trip covers the conversion of each
        // kind.
        static const fm::KeyValueTable<RichData> table {
            fm::kvField("dVolume", &RichData::dVolume_),
            fm::kvField("strTitle", &RichData::strTitle_),
            fm::kvField("enumFit", &RichData::enumFit_),
            fm::kvField("clColor", &RichData::clColor_),
            fm::kvField("rcCrop", &RichData::rcCrop_),
            fm::kvField("oSample", &RichData::oSample_),
            fm::kvField("mtArySamples", &RichData::mtArySamples_),
            fm::kvAccessors("bMuted", &RichData::isMuted, &RichData::setMuted),
            fm::kvField("aryNames", &RichData::aryNames_),
            fm::kvField("szOutput", &RichData::szOutput_),
            fm::kvField("dtCreated", &RichData::dtCreated_),
            fm::kvField("fGain", &RichData::fGain_),
            fm::kvField("iLanguage", &RichData::iLanguage_),
        };
        return table;
    }
    // The key bMuted reaches muted_ through this pair and not through a member pointer, which
    // tests that a property with accessors is read by its getter and written by its setter.
    bool isMuted() const { return muted_; }
    void setMuted(bool m) { muted_ = m; }

    // An atomic member deletes the implicit copy constructor of the whole class, so copy() cannot
    // simply copy-construct a RichData; the values have to be carried over one by one.
    std::atomic<double> dVolume_ {1.0};
    fm::Guarded<QString> strTitle_ {QString("untitled")};
    // Handled as its number by key-value coding: setting the key to 2 gives Fit::Fill.
    Fit enumFit_ = Fit::Stretch;
    QColor clColor_ = Qt::black;
    QRectF rcCrop_;
    // The pointer is typed, so an object of another class must be refused when it is set by key,
    // as the test with NoKeys checks.
    std::shared_ptr<SampleData> oSample_;
    std::vector<std::shared_ptr<SampleData>> mtArySamples_;
    bool muted_ = false;
    QStringList aryNames_;
    QSizeF szOutput_ {1280, 720};
    QDateTime dtCreated_;
    float fGain_ = 1.0f;
    int iLanguage_ = 0;
};
FM_REGISTER_ARCHIVABLE(RichData)

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty array as an empty file, so the result
    // alone does not tell the two apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(CodingBase, WritesABinaryArchiveOfItsKeysAndReadsThemBack)
{
    fmtest::TempDir dir;
    // Neither folder of this path is made by the test, so the write has to create them both before
    // it can succeed.
    const QString path = dir.file("nested/folder/MediaData");
    SampleData original;
    original.strName_ = "Holiday";
    original.dRatio_ = 0.25;
    original.iCount_ = -12;
    // The length must be given: the literal begins with a zero byte, and without the 3 the array
    // would end there and be empty.
    original.data_ = QByteArray("\0\1\2", 3);
    original.mtAryItems_ = {QString("a"), 2.5, QVariantMap {{"k", true}}};
    ASSERT_TRUE(original.writeToFile(path, true));

    const QByteArray bytes = readAll(path);
    // These eight characters are the signature of a binary property list.
    ASSERT_TRUE(bytes.startsWith("bplist00"));
    // The keys sit at the archive's top level, each under its own name; no root object.
    auto coder = fm::KeyedUnarchiver::fromData(bytes);
    ASSERT_TRUE(coder);
    QStringList keys = coder->allKeys();
    // Sorted so that the test does not depend on the order in which the archive lists its keys.
    // The comparison is by character code, which puts dRatio before data because the capital R
    // comes before the small a.
    keys.sort();
    EXPECT_EQ(keys, QStringList({"dRatio", "data", "iCount", "mtAryItems", "strName"}));
    EXPECT_EQ(coder->decodeString("strName"), "Holiday");

    // Starts with the defaults, and every one of them differs from the value in the original, so
    // the equalities below can hold only if each key was really read.
    SampleData loaded;
    ASSERT_TRUE(loaded.loadWithContentsOfFile(path));
    EXPECT_EQ(loaded.strName_, original.strName_);
    EXPECT_EQ(loaded.dRatio_, original.dRatio_);
    EXPECT_EQ(loaded.iCount_, original.iCount_);
    EXPECT_EQ(loaded.data_, original.data_);
    EXPECT_EQ(loaded.mtAryItems_, original.mtAryItems_);
}

TEST(CodingBase, KeysMissingFromTheArchiveKeepTheirDefaults)
{
    fmtest::TempDir dir;
    NameOnly partial;
    partial.strName_ = "only the name";
    // The file now holds strName alone; the other four keys of SampleData are missing from it.
    ASSERT_TRUE(partial.writeToFile(dir.file("partial"), true));

    SampleData loaded;
    ASSERT_TRUE(loaded.loadWithContentsOfFile(dir.file("partial")));
    EXPECT_EQ(loaded.strName_, "only the name");
    // A fresh object supplies the expected values, so the checks follow the initializers of the
    // class if those change.
    const SampleData defaults;
    EXPECT_EQ(loaded.dRatio_, defaults.dRatio_);
    EXPECT_EQ(loaded.iCount_, defaults.iCount_);
    EXPECT_EQ(loaded.data_, defaults.data_);
    EXPECT_EQ(loaded.mtAryItems_, defaults.mtAryItems_);

    // The same through the registry, as a nested object is recreated: the default
    // constructor runs first.
    fm::KeyedArchiver coder;
    // Written straight at the top level, without a root object, because that is where
    // initWithCoder looks when it is given the whole archive.
    coder.encodeString("strName", "typed");
    coder.encodeString("dRatio", "not a number"); // a value of the wrong type keeps the default too
    auto in = fm::KeyedUnarchiver::fromData(coder.finishEncoding());
    ASSERT_TRUE(in);
    auto made = std::dynamic_pointer_cast<SampleData>(fm::ArchiveRegistry::create("SampleData"));
    ASSERT_TRUE(made);
    // Of the two keys present, strName fits and replaces the default, while dRatio holds text and
    // leaves 1.5 in place. iCount is absent and stays 7.
    made->initWithCoder(*in);
    EXPECT_EQ(made->strName_, "typed");
    EXPECT_EQ(made->dRatio_, 1.5);
    EXPECT_EQ(made->iCount_, 7);
}

TEST(CodingBase, AClassWithoutKeysArchivesEmptyAndCopiesToAFreshObject)
{
    fmtest::TempDir dir;
    auto object = std::make_shared<NoKeys>();
    EXPECT_TRUE(object->allCoderKeys().isEmpty());
    // Every other write in these tests passes true as the second argument; false is tried here.
    ASSERT_TRUE(object->writeToFile(dir.file("empty"), false));
    auto coder = fm::KeyedUnarchiver::fromData(readAll(dir.file("empty")));
    ASSERT_TRUE(coder);
    EXPECT_TRUE(coder->allKeys().isEmpty());
    // An archive without any key is still a valid one, so loading it succeeds although nothing is
    // assigned.
    EXPECT_TRUE(object->loadWithContentsOfFile(dir.file("empty")));

    // copy() returns a pointer to the base class. The cast below shows that the object behind it
    // is a NoKeys and not a bare CodingBase.
    std::shared_ptr<CodingBase> copy = object->copy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), object.get());
    EXPECT_TRUE(std::dynamic_pointer_cast<NoKeys>(copy));
}

TEST(CodingBase, CopyIsShallowAndKeepsTheClass)
{
    auto child = std::make_shared<SampleData>();
    RichData original;
    original.dVolume_ = 0.3;
    original.strTitle_.set("Title");
    original.enumFit_ = Fit::Fill;
    original.clColor_ = QColor(1, 2, 3, 4);
    original.rcCrop_ = QRectF(0.1, 0.2, 0.3, 0.4);
    original.oSample_ = child;
    // The first element is the object that oSample_ also holds, so the copy can be checked for
    // sharing through both the single pointer and the list.
    original.mtArySamples_ = {child, std::make_shared<SampleData>()};
    original.setMuted(true);

    auto copy = std::dynamic_pointer_cast<RichData>(original.copy());
    ASSERT_TRUE(copy);
    // Equality is exact even for 0.3, since the same double is handed over without any arithmetic
    // or text form in between.
    EXPECT_EQ(copy->dVolume_.load(), 0.3);
    EXPECT_EQ(copy->strTitle_.get(), "Title");
    EXPECT_EQ(copy->enumFit_, Fit::Fill);
    EXPECT_EQ(copy->clColor_, QColor(1, 2, 3, 4));
    EXPECT_EQ(copy->rcCrop_, original.rcCrop_);
    EXPECT_TRUE(copy->isMuted());
    EXPECT_EQ(copy->oSample_, child); // the same object, not a copy of it
    ASSERT_EQ(copy->mtArySamples_.size(), 2u);
    EXPECT_EQ(copy->mtArySamples_[0], child);
}

TEST(CodingBase, NestedObjectsAndSharedFieldsSurviveAFile)
{
    fmtest::TempDir dir;
    auto child = std::make_shared<SampleData>();
    child->strName_ = "child";
    RichData original;
    original.dVolume_ = 0.75;
    original.strTitle_.set("Trip");
    original.enumFit_ = Fit::Fill;
    original.clColor_ = QColor(200, 100, 50, 25);
    original.rcCrop_ = QRectF(1, 2, 3, 4);
    original.oSample_ = child;
    // Together with oSample_ this makes three references to one child. A writer that stored the
    // child anew at each reference would give three separate objects on loading.
    original.mtArySamples_ = {child, child};
    original.setMuted(true);
    original.aryNames_ = {"one", "two"};
    original.szOutput_ = QSizeF(720, 576);
    // The value ends in 123 milliseconds, so a date cut to whole seconds on its way through the
    // file would not compare equal.
    original.dtCreated_ = QDateTime::fromMSecsSinceEpoch(1'234'567'890'123);
    original.fGain_ = 0.5f;
    original.iLanguage_ = 18;
    ASSERT_TRUE(original.writeToFile(dir.file("rich"), true));

    RichData loaded;
    ASSERT_TRUE(loaded.loadWithContentsOfFile(dir.file("rich")));
    EXPECT_EQ(loaded.dVolume_.load(), 0.75);
    EXPECT_EQ(loaded.strTitle_.get(), "Trip");
    EXPECT_EQ(loaded.enumFit_, Fit::Fill);
    EXPECT_EQ(loaded.clColor_, QColor(200, 100, 50, 25));
    EXPECT_EQ(loaded.rcCrop_, QRectF(1, 2, 3, 4));
    EXPECT_TRUE(loaded.isMuted());
    // A null pointer must end the test here, because the next check dereferences it.
    ASSERT_TRUE(loaded.oSample_);
    EXPECT_EQ(loaded.oSample_->strName_, "child");
    ASSERT_EQ(loaded.mtArySamples_.size(), 2u);
    EXPECT_EQ(loaded.mtArySamples_[0], loaded.oSample_); // one object, three references
    EXPECT_EQ(loaded.mtArySamples_[1], loaded.oSample_);
    EXPECT_EQ(loaded.aryNames_, QStringList({"one", "two"}));
    EXPECT_EQ(loaded.szOutput_, QSizeF(720, 576));
    EXPECT_EQ(loaded.dtCreated_, original.dtCreated_);
    EXPECT_EQ(loaded.fGain_, 0.5f);
    EXPECT_EQ(loaded.iLanguage_, 18);
}

TEST(CodingBase, KeyValueCodingRefusesWrongTypesAndUnknownKeys)
{
    RichData object;
    EXPECT_FALSE(object.setValueForKey("noSuchKey", 1));
    EXPECT_FALSE(object.valueForKey("noSuchKey").isValid());
    // Objects travel in a QVariant as fm::ArchivablePtr, so the wrapper type is right and only the
    // class behind it is wrong: NoKeys is no SampleData.
    EXPECT_FALSE(
        object.setValueForKey("oSample", QVariant::fromValue(fm::ArchivablePtr(std::make_shared<NoKeys>()))));
    EXPECT_FALSE(object.setValueForKey("mtArySamples", QString("not a list")));
    EXPECT_FALSE(object.setValueForKey("rcCrop", QString("not a rect")));
    // A refused value leaves the member as it was, here still the empty rectangle it started with.
    EXPECT_EQ(object.rcCrop_, QRectF());
    // Numbers convert; nil resets.
    EXPECT_TRUE(object.setValueForKey("dVolume", qint64(2)));
    EXPECT_EQ(object.dVolume_.load(), 2.0);
    // An enum accepts a whole number, and 2 is the value of Fill.
    EXPECT_TRUE(object.setValueForKey("enumFit", qint64(2)));
    EXPECT_EQ(object.enumFit_, Fit::Fill);
    // An invalid QVariant stands for nil. It turns "untitled" into an empty string; it does not
    // bring back the initializer of the class.
    EXPECT_TRUE(object.setValueForKey("strTitle", QVariant()));
    EXPECT_EQ(object.strTitle_.get(), QString());
}

TEST(CodingBase, WriteFailuresAreReportedAndLeaveTheOldFile)
{
    fmtest::TempDir dir;
    // A regular file where a folder should be: fails even for root, who ignores modes.
    QFile blocker(dir.file("plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SampleData object;
    // The first two paths lead through a regular file, the third into /proc, where folders cannot
    // be made by hand, and the last names an existing folder, which cannot be replaced by a file.
    for (const QString& path : {dir.file("plain-file/sub/archive"), dir.file("plain-file/archive"),
             QString("/proc/fenmoor-no-such/archive"), dir.path()}) {
        EXPECT_FALSE(object.writeToFile(path, true)) << path.toStdString();
    }

    // A value the archive cannot hold fails the write; the previous file stays whole.
    const QString path = dir.file("kept");
    ASSERT_TRUE(object.writeToFile(path, true));
    const QByteArray before = readAll(path);
    // Only the list changes, to hold a type that has no archived form. Encoding therefore has to
    // fail before the old file is touched, or the bytes compared below would differ.
    object.mtAryItems_ = {QUrl("file:///cannot/archive")};
    EXPECT_FALSE(object.writeToFile(path, true));
    EXPECT_EQ(readAll(path), before);
}

TEST(CodingBase, LoadFailuresLeaveTheObjectUnchanged)
{
    fmtest::TempDir dir;
    QFile junk(dir.file("junk"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not an archive");
    junk.close();
    // Three kinds of failure: no file at all, a file whose bytes are no archive, and a folder in
    // place of a file.
    for (const QString& path : {dir.file("missing"), dir.file("junk"), dir.path()}) {
        // Made anew for each path, so a field spoiled by one failure cannot affect the check of
        // the next.
        SampleData object;
        EXPECT_FALSE(object.loadWithContentsOfFile(path)) << path.toStdString();
        EXPECT_EQ(object.strName_, "default name");
        EXPECT_EQ(object.iCount_, 7);
    }
}
