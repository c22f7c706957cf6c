// The template catalogue and renderer factory over a resource folder made by the test:
// folder walking, lookups, type checks, the size check, sharpening, and broken templates.

#include "Fenmoor/Timeline/Quartz/QuartzType.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ResourcePaths.h"
#include "support/fixtures.h"
#include "templates/template_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Exercises the template catalogue end to end on real files. Each fixture test writes template
// folders under a temporary root, builds a RenderController on that root and then queries it.
// Templates go in before the controller is built, and a log capture that must see load messages
// starts before it too. Dictionaries returned by the catalogue are given a rendering size and
// handed back to the factory methods, so lookup and rendering are checked together. Two tests at
// the end use no catalogue: one drives a renderer's sharpening directly, the other resolves the
// resource folder through an environment variable.
const QByteArray kPlain = R"J({"composition": 1, "inputs": {"Time": {"type": "number"}},
    "background": "#336699", "layers": [{"color": "#ffffff", "frame": [0, 0, "Time", 1]}]})J";
// The visibleSlots output depends on the integer input Count, so this composition declares it
// along with its slot timing.
const QByteArray kIndex = R"J({"composition": 1, "inputs": {"Time": {"type": "number"},
    "Count": {"type": "integer"}}, "slots": {"duration": 2}, "outputs": {"Indexs": "visibleSlots"}})J";

// GoogleTest builds a new fixture object for each test, so every test starts with its own root_
// and sees no templates from another one.
class Catalogue : public ::testing::Test {
protected:
    // A template folder: the plist (any keys), a composition and a thumbnail.
    void addTemplate(const QString& folder, const QVariantMap& keys, const QByteArray& composition = kPlain,
        bool thumbnail = true)
    {
        // The folder is made first because the composition, the thumbnail and the plist are all
        // saved into it.
        const QString dir = root_.file(folder);
        QDir().mkpath(dir);
        // The composition is written under the name the plist gives. Passing empty bytes skips the
        // file but keeps the name in the plist, which is how tests describe a template whose
        // composition is absent or lies elsewhere.
        const QString name = keys.value(QStringLiteral("QuartzName")).toString();
        if (!name.isEmpty() && !composition.isEmpty()) {
            // A failed ASSERT returns from this helper alone; the calling test carries on with an
            // incomplete folder.
            ASSERT_TRUE(fmtest::writeFile(dir + u'/' + name, composition));
        }
        if (thumbnail) {
            fmtest::solidImage(Qt::green, QSize(16, 12)).save(dir + QStringLiteral("/Thumb.png"));
        }
        QVariantMap plist = keys;
        // The plist names Thumb.png even when no image was saved, so thumbnail=false gives a
        // dangling name. The insert also replaces a ThumbnailName passed in by the caller, so a
        // test that needs another one must write its plist itself.
        plist.insert(QStringLiteral("ThumbnailName"), QStringLiteral("Thumb.png"));
        // The plist is named after the last folder of the path: "Template/Texts/b/Second" gives
        // Second.plist.
        const QString plistName = QFileInfo(folder).fileName() + QStringLiteral(".plist");
        ASSERT_TRUE(fm::PropertyList::writeFile(dir + u'/' + plistName, plist, fm::PlistFormat::Xml));
    }
    // Builds the smallest useful plist. A bestDuration of 0 leaves the key out altogether, so the
    // default for a missing key can be tested.
    static QVariantMap keys(const char* type, const char* name, double bestDuration = 0)
    {
        QVariantMap m {{"QuartzType", QString::fromUtf8(type)}, {"QuartzName", QString::fromUtf8(name)}};
        if (bestDuration > 0) {
            m.insert(QStringLiteral("BestDuration"), bestDuration);
        }
        return m;
    }
    // Takes the dictionary by value, so the caller's map keeps its own content and one dictionary
    // can be tried with several sizes.
    static QVariantMap sized(QVariantMap info, double w, double h)
    {
        info.insert(QStringLiteral("RenderingWidth"), w);
        info.insert(QStringLiteral("RenderingHeight"), h);
        return info;
    }

    fmtest::TempDir root_;
};

// The folders are added as b, a, c and expected back as a, b, c, so the order cannot come from the
// order of creation. They also lie at different depths: one plist is directly in c, another two
// levels down in a/deeper.
TEST_F(Catalogue, WalksEachFolderRecursivelyInSortedOrder)
{
    addTemplate(QStringLiteral("Template/Texts/b/Second"), keys("QuartzType_Text", "Second.qtz", 6));
    addTemplate(QStringLiteral("Template/Texts/a/deeper/First"), keys("QuartzType_Text", "First.qtz"));
    addTemplate(QStringLiteral("Template/Texts/c"), keys("QuartzType_Text", "Third.qtz"));
    // Not a template: the extension must be exactly "plist".
    ASSERT_TRUE(fmtest::writeFile(root_.file(QStringLiteral("Template/Texts/z/Other.PLIST")), "<plist/>"));
    ASSERT_TRUE(fmtest::writeFile(root_.file(QStringLiteral("Template/Texts/z/readme.txt")), "notes"));

    const RenderController rc(root_.path());
    const auto texts = rc.quartzItemsOfQuartzType(QuartzType::Text);
    // Stops the test on a wrong count, because the lines below index the list. Three also means
    // that neither file in folder z was taken for a template.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0]->strQuartzName(), QStringLiteral("First.qtz"));
    EXPECT_EQ(texts[1]->strQuartzName(), QStringLiteral("Second.qtz"));
    EXPECT_EQ(texts[2]->strQuartzName(), QStringLiteral("Third.qtz"));
    EXPECT_EQ(rc.countOfQuartzsForType(QuartzType::Text), 3);
    EXPECT_DOUBLE_EQ(texts[1]->dBestDuration(), 6.0);
    EXPECT_DOUBLE_EQ(texts[0]->dBestDuration(), 0.0); // missing: 0
    EXPECT_EQ(texts[0]->imgThumbnailImage().size(), QSize(16, 12));
    EXPECT_TRUE(texts[0]->oComposition());
    EXPECT_EQ(rc.countOfQuartzsForType(QuartzType::Slideshow), 0); // a missing folder is an empty list
    EXPECT_EQ(rc.oTextQuartzController()->enumQuartzType(), QuartzType::Text);
    EXPECT_EQ(rc.oMotionQuartzController()->enumQuartzType(), QuartzType::Motion);
}

// Looking up by index returns a dictionary, empty when there is none; looking up by name returns
// something that must be tested before it is dereferenced.
TEST_F(Catalogue, LookupsByIndexAndByName)
{
    addTemplate(QStringLiteral("Template/Transitions/A"), keys("QuartzType_Transition", "Dissolve.qtz", 1.5));
    // The same name again, later in the walk: lookups by name find the first.
    QVariantMap twin = keys("QuartzType_Transition", "Dissolve.qtz", 9);
    // Both plists carry the same QuartzName and differ in BestDuration, 1.5 in A and 9 in B, so
    // the duration read back tells which of them was found.
    addTemplate(QStringLiteral("Template/Transitions/B"), twin);
    const RenderController rc(root_.path());

    const QVariantMap first = rc.informationOfQuartzType(QuartzType::Transition, 0u);
    EXPECT_EQ(first.value(QStringLiteral("QuartzName")).toString(), QStringLiteral("Dissolve.qtz"));
    EXPECT_TRUE(rc.informationOfQuartzType(QuartzType::Transition, 2u).isEmpty()); // index = count: empty
    EXPECT_TRUE(rc.informationOfQuartzType(7, 0u).isEmpty()); // no such type: empty
    const auto byName = rc.informationOfQuartzType(QuartzType::Transition, QStringLiteral("Dissolve.qtz"));
    ASSERT_TRUE(byName);
    EXPECT_DOUBLE_EQ(byName->value(QStringLiteral("BestDuration")).toDouble(), 1.5);
    EXPECT_FALSE(
        rc.informationOfQuartzType(QuartzType::Transition, QStringLiteral("dissolve.qtz"))); // exact match
    EXPECT_FALSE(rc.informationOfQuartzType(QuartzType::Text, QStringLiteral("Dissolve.qtz")));

    EXPECT_FALSE(rc.thumbnailWithInformation(first).isNull());
    QVariantMap unknown = first;
    // Only the name changes here and the image is gone, so the name takes part in finding the
    // thumbnail.
    unknown.insert(QStringLiteral("QuartzName"), QStringLiteral("Nope.qtz"));
    EXPECT_TRUE(rc.thumbnailWithInformation(unknown).isNull());
    QVariantMap indexType = first;
    // The name is valid again but the type is not one whose folder holds this template, so the
    // type counts in the lookup as well.
    indexType.insert(QStringLiteral("QuartzType"), QStringLiteral("QuartzType_Indexs"));
    EXPECT_TRUE(rc.thumbnailWithInformation(indexType).isNull());
}

// The specific factory methods each accept their own type and return nothing for another, while
// renderWithInformation accepts all three types tried here.
TEST_F(Catalogue, TheFactoryChecksTypeAndSize)
{
    QVariantMap slideshow = keys("QuartzType_Slideshow", "Theme.qtz");
    slideshow.insert(QStringLiteral("QuartzIndex"), QStringLiteral("Index.qtz"));
    addTemplate(QStringLiteral("Template/Slideshows/Theme"), slideshow);
    // addTemplate writes one composition per folder, so the index composition named by QuartzIndex
    // is added by hand beside Theme.qtz.
    ASSERT_TRUE(fmtest::writeFile(root_.file(QStringLiteral("Template/Slideshows/Theme/Index.qtz")), kIndex));
    addTemplate(QStringLiteral("Template/Transitions/Wipe"), keys("QuartzType_Transition", "Wipe.qtz"));
    addTemplate(QStringLiteral("Template/Texts/Title"), keys("QuartzType_Text", "Title.qtz"));
    const RenderController rc(root_.path());

    const QVariantMap theme = sized(rc.informationOfQuartzType(QuartzType::Slideshow, 0u), 64, 36);
    const QVariantMap wipe = sized(rc.informationOfQuartzType(QuartzType::Transition, 0u), 64, 36);
    const QVariantMap title = sized(rc.informationOfQuartzType(QuartzType::Text, 0u), 64, 36);

    EXPECT_TRUE(rc.slideshowRendererWithInformation(theme));
    // The same slideshow dictionary serves two renderers: its main composition through one method
    // and its index composition through the other.
    EXPECT_TRUE(rc.indexsRenderWithInformation(theme));
    EXPECT_FALSE(rc.slideshowRendererWithInformation(wipe));
    EXPECT_FALSE(rc.indexsRenderWithInformation(title));
    EXPECT_TRUE(rc.transitionRenderWithInformation(wipe));
    EXPECT_FALSE(rc.transitionRenderWithInformation(theme)); // a slideshow dictionary gives nothing
    EXPECT_TRUE(rc.textRenderWithInformation(title));
    EXPECT_FALSE(rc.textRenderWithInformation(wipe));
    for (const QVariantMap& any : {theme, wipe, title}) {
        EXPECT_TRUE(rc.renderWithInformation(any)); // the library's previews take every type
    }

    // The renderer draws at the requested size and publishes the index's output.
    auto renderer = rc.transitionRenderWithInformation(wipe);
    // The white layer of kPlain is as wide as Time. With 0.5 it covers 32 of the 64 pixels,
    // although the frame is then rendered at time 0.0: the value set on the port is the one that
    // shows.
    renderer->setValue(0.5, QStringLiteral("Time"));
    ASSERT_TRUE(renderer->renderAtTime(0.0));
    const QImage frame = renderer->snapshotImage();
    EXPECT_EQ(frame.size(), QSize(64, 36));
    // A quarter of the way across lies inside the white half; three quarters across lies beyond it
    // and shows the background #336699.
    EXPECT_EQ(fmtest::pixelAt(frame, 0.25, 0.5), QColor(Qt::white));
    EXPECT_EQ(fmtest::pixelAt(frame, 0.75, 0.5), QColor(0x33, 0x66, 0x99));
    auto index = rc.indexsRenderWithInformation(theme);
    // Count has no default in kIndex, so it is set along with Time before the output is read.
    index->setValue(3, QStringLiteral("Count"));
    index->setValue(2.5, QStringLiteral("Time"));
    // A missing key would convert to 0, so comparing with 1 also proves that the entry is there.
    EXPECT_EQ(
        index->valueForOutputKey(QStringLiteral("Indexs")).toMap().value(QStringLiteral("1")).toLongLong(),
        1);

    // A size below 0.01 on either side: logged, no renderer.
    fmtest::LogCapture log;
    // One bad side is enough: here the width is 0 with a good height, and below the height is
    // 0.005 with a good width.
    EXPECT_FALSE(rc.transitionRenderWithInformation(sized(wipe, 0, 36)));
    // The text must match the logged message letter for letter, odd spelling included.
    EXPECT_TRUE(log.contains(QStringLiteral("Invilidate Size")));
    EXPECT_FALSE(rc.renderWithInformation(sized(title, 64, 0.005)));
    EXPECT_TRUE(rc.renderWithInformation(sized(title, 0.5, 0.5))); // tiny but valid: one pixel
}

// One plist has QuartzIndex as an empty string and the other lacks the key; both must behave alike
// and still load their main composition.
TEST_F(Catalogue, AnEmptyOrMissingIndexNameMeansNoIndexComposition)
{
    QVariantMap empty = keys("QuartzType_Slideshow", "Empty.qtz");
    empty.insert(QStringLiteral("QuartzIndex"), QString());
    addTemplate(QStringLiteral("Template/Slideshows/Empty"), empty);
    addTemplate(QStringLiteral("Template/Slideshows/Missing"), keys("QuartzType_Slideshow", "Missing.qtz"));
    const RenderController rc(root_.path());
    for (const auto& item : rc.quartzItemsOfQuartzType(QuartzType::Slideshow)) {
        EXPECT_TRUE(item->oComposition());
        EXPECT_FALSE(item->oCompositionIndexs()) << item->strQuartzName().toStdString();
        // The size of 10 by 10 is valid, so the refusal is not due to the size check.
        EXPECT_FALSE(rc.indexsRenderWithInformation(sized(item->dicInformation(), 10, 10)));
    }
}

// The folder a template lies in decides its type, whatever its plist says. Both templates are
// under Texts, one without a type and one claiming to be a transition.
TEST_F(Catalogue, TheTypeKeyIsAddedOrCorrectedToTheFolders)
{
    addTemplate(QStringLiteral("Template/Texts/NoType"), {{"QuartzName", "NoType.qtz"}});
    addTemplate(QStringLiteral("Template/Texts/WrongType"), keys("QuartzType_Transition", "WrongType.qtz"));
    fmtest::LogCapture log;
    const RenderController rc(root_.path());
    ASSERT_EQ(rc.countOfQuartzsForType(QuartzType::Text), 2);
    for (unsigned i = 0; i < 2; ++i) {
        const QVariantMap info = rc.informationOfQuartzType(QuartzType::Text, i);
        EXPECT_EQ(info.value(QStringLiteral("QuartzType")).toString(), QStringLiteral("QuartzType_Text"));
        // textRenderWithInformation refuses a transition dictionary, so getting a renderer here
        // shows that the corrected type is used, not just displayed.
        EXPECT_TRUE(rc.textRenderWithInformation(sized(info, 8, 8))); // routed back to its folder
    }
    EXPECT_TRUE(log.contains(QStringLiteral("WrongType.plist")));
}

// The numbers in front of the folder names fix the walk order, so the good template comes first
// and the broken ones are spread before the last two that are listed.
TEST_F(Catalogue, BrokenTemplatesAreReportedAndNeverStopTheWalk)
{
    addTemplate(QStringLiteral("Template/Transitions/1 Good"), keys("QuartzType_Transition", "Good.qtz"));
    // The XML breaks off inside the dict, so the plist cannot be parsed at all.
    ASSERT_TRUE(fmtest::writeFile(root_.file(QStringLiteral("Template/Transitions/2 Bad plist/Bad.plist")),
        "<?xml version=\"1.0\"?><plist><dict><key>QuartzName</key>"));
    // This one is well formed, but its root is an array where a template needs a dictionary.
    ASSERT_TRUE(fmtest::writeFile(root_.file(QStringLiteral("Template/Transitions/3 Array/Array.plist")),
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"));
    addTemplate(QStringLiteral("Template/Transitions/4 Bad composition"),
        keys("QuartzType_Transition", "Broken.qtz"),
        R"J({"composition": 1, "layers": [{"colour": "#fff"}]})J");
    // Empty bytes make addTemplate leave out Gone.qtz while the plist still names it.
    addTemplate(QStringLiteral("Template/Transitions/5 No composition"),
        keys("QuartzType_Transition", "Gone.qtz"), {});
    addTemplate(QStringLiteral("Template/Transitions/6 No thumbnail"),
        keys("QuartzType_Transition", "Bare.qtz"), kPlain, false);

    // Capturing starts before the controller exists, so messages are caught whether they come
    // while it is built or at the first query.
    fmtest::LogCapture log;
    const RenderController rc(root_.path());
    QStringList names;
    for (const auto& item : rc.quartzItemsOfQuartzType(QuartzType::Transition)) {
        names << item->strQuartzName();
    }
    // The unreadable plists and the broken composition are skipped; a missing composition
    // file is listed without a composition; a missing thumbnail leaves none.
    EXPECT_EQ(names, (QStringList {"Good.qtz", "Gone.qtz", "Bare.qtz"}));
    EXPECT_TRUE(log.contains(QStringLiteral("Bad.plist")));
    EXPECT_TRUE(log.contains(QStringLiteral("Array.plist")));
    EXPECT_TRUE(log.contains(QStringLiteral("Broken.qtz: layers[0]: unknown key \"colour\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("Gone.qtz")));
    // The newline pins the file name to the end of the logged line.
    EXPECT_TRUE(log.contains(QStringLiteral("Thumb.png\n")));
    const auto gone = rc.informationOfQuartzType(QuartzType::Transition, QStringLiteral("Gone.qtz"));
    ASSERT_TRUE(gone);
    // The template is listed and the size is valid, yet without a composition there is nothing to
    // render.
    EXPECT_FALSE(rc.transitionRenderWithInformation(sized(*gone, 32, 18)));
    const auto bare = rc.informationOfQuartzType(QuartzType::Transition, QStringLiteral("Bare.qtz"));
    EXPECT_TRUE(rc.thumbnailWithInformation(*bare).isNull());
}

// A template names only files of its own folder: a composition or thumbnail reached by
// "..", by an absolute path or through a link pointing out is refused.
TEST_F(Catalogue, TemplatesNameOnlyTheFilesBesideThem)
{
    // This template is the target the others try to reach. Because Good.qtz really exists, they
    // are refused for where it lies and not because it cannot be found.
    addTemplate(QStringLiteral("Template/Transitions/1 Good"), keys("QuartzType_Transition", "Good.qtz"));
    const QString good = root_.file(QStringLiteral("Template/Transitions/1 Good/Good.qtz"));
    // The empty composition matters: otherwise addTemplate would write through the "../" name into
    // the folder of the first template.
    addTemplate(QStringLiteral("Template/Transitions/2 Climbs"),
        keys("QuartzType_Transition", "../1 Good/Good.qtz"), {});
    addTemplate(QStringLiteral("Template/Transitions/3 Absolute"),
        keys("QuartzType_Transition", good.toUtf8().constData()), {});
    addTemplate(
        QStringLiteral("Template/Transitions/4 Linked"), keys("QuartzType_Transition", "Link.qtz"), {});
    // The link is made after addTemplate, which creates the folder it goes into. Its own name
    // looks harmless; only its target lies outside.
    ASSERT_TRUE(QFile::link(good, root_.file(QStringLiteral("Template/Transitions/4 Linked/Link.qtz"))));
    // Written by hand, since addTemplate would overwrite the ThumbnailName that this case is
    // about.
    QVariantMap thumbOutside = keys("QuartzType_Transition", "Own.qtz");
    thumbOutside.insert(QStringLiteral("ThumbnailName"), QStringLiteral("../1 Good/Thumb.png"));
    const QString five = root_.file(QStringLiteral("Template/Transitions/5 Thumbnail"));
    QDir().mkpath(five);
    ASSERT_TRUE(fmtest::writeFile(five + QStringLiteral("/Own.qtz"), kPlain));
    ASSERT_TRUE(fm::PropertyList::writeFile(
        five + QStringLiteral("/5 Thumbnail.plist"), thumbOutside, fm::PlistFormat::Xml));

    fmtest::LogCapture log;
    const RenderController rc(root_.path());
    QStringList names;
    for (const auto& item : rc.quartzItemsOfQuartzType(QuartzType::Transition)) {
        names << item->strQuartzName();
    }
    // A composition outside the folder drops the whole template, unlike a missing one, which stays
    // listed. A thumbnail outside costs only the image, so Own.qtz remains.
    EXPECT_EQ(names, (QStringList {"Good.qtz", "Own.qtz"}));
    EXPECT_TRUE(log.contains(QStringLiteral("not a file of its folder")));
    const auto own = rc.informationOfQuartzType(QuartzType::Transition, QStringLiteral("Own.qtz"));
    ASSERT_TRUE(own);
    EXPECT_TRUE(rc.thumbnailWithInformation(*own).isNull());
}

// Sharpening is on from the start with a strength of 0.4; this test checks its effect, its null
// results and the switch.
TEST(TollmerRenderer, SharpeningCanBeSwitchedOff)
{
    auto composition = fm::Composition::fromJson(kPlain, QStringLiteral("Plain.qtz"), QDir::tempPath());
    auto r = TollmerRenderer::initOffScreenWithSize(QSizeF(32, 18), composition);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->bBeSharpen());
    EXPECT_DOUBLE_EQ(r->dSharpeness(), 0.4);
    // An edge between two greys gets crisper: darker on its dark side, lighter on its light.
    QImage edge(32, 18, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The step lies between columns 15 and 16, the two columns checked below.
            const int v = x < 16 ? 64 : 192;
            edge.setPixel(x, y, qRgb(v, v, v));
        }
    }
    const fm::EffectImage picture = fm::EffectImage::fromImage(edge);
    const fm::EffectImage sharp = r->sharpenImageOn(picture);
    ASSERT_FALSE(sharp.isNull());
    // The area and the output size are both 32 by 18, so pixels map one to one and no scaling
    // blurs the edge.
    const QImage sharpened = sharp.render(QRectF(0, 0, 32, 18), QSize(32, 18));
    // Going below 64 and above 192 means overshooting both original greys, which a plain copy of
    // the picture would not do.
    EXPECT_LT(qRed(sharpened.pixel(15, 9)), 64);
    EXPECT_GT(qRed(sharpened.pixel(16, 9)), 192);
    EXPECT_TRUE(r->sharpenImageOn(fm::EffectImage()).isNull());
    r->setBBeSharpen(false);
    EXPECT_TRUE(r->sharpenImageOn(picture).isNull()); // off: nothing, not the input
    EXPECT_FALSE(TollmerRenderer::initOffScreenWithSize(QSizeF(32, 18), nullptr));
}

// The folder is looked up afresh on each call: the answer changes once the variable is removed, so
// it must not be cached.
TEST(ResourcePaths, TheEnvironmentNamesTheFolder)
{
    fmtest::TempDir dir;
    // The content is not a property list; finding a path depends on the file being there, not on
    // what it holds.
    ASSERT_TRUE(fmtest::writeFile(dir.file(QStringLiteral("StandardKenBurns.plist")), "x"));
    qputenv("FENMOOR_RESOURCE_DIR", dir.path().toUtf8());
    EXPECT_EQ(fm::ResourcePaths::resourceDirectory(), QDir::cleanPath(dir.path()));
    EXPECT_EQ(fm::ResourcePaths::pathForResource(QStringLiteral("StandardKenBurns"), QStringLiteral("plist")),
        QDir(dir.path()).filePath(QStringLiteral("StandardKenBurns.plist")));
    EXPECT_TRUE(fm::ResourcePaths::pathForResource(QStringLiteral("CustomKenBurns"), QStringLiteral("plist"))
                    .isEmpty());
    // The variable belongs to the whole process, so it is removed both for the checks below and
    // for tests that run later.
    qunsetenv("FENMOOR_RESOURCE_DIR");
    // Without it, a build tree finds the source tree's resources.
    const QStringList candidates = fm::ResourcePaths::candidates();
    ASSERT_FALSE(candidates.isEmpty());
    EXPECT_TRUE(candidates.first().endsWith(QStringLiteral("/share/fenmoor")));
    EXPECT_EQ(fm::ResourcePaths::resourceDirectory(), QDir::cleanPath(fmtest::shippedResources()));
}

} // namespace
