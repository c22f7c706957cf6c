// The option panel host: the panel set of each edit type in its order, the stack hanging
// from the top, collapsing at once and expanding over 0.3 s, the panels' skeleton, and
// the reports relayed only while a panel edits something.
#include "Fenmoor/Editors/ItemEditViewController.h"
#include "Fenmoor/Editors/OptionStack.h"
#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "support/widgets/widget_test_support.h"

#include <QComboBox>
#include <QFile>
#include <QParallelAnimationGroup>
#include <QRegularExpression>
#include <QScrollArea>

#include <algorithm>

namespace {

using fm::editors::PanelKind;

// Puts the delegate's name changes and the end of editing into one list, each with a prefix, so a
// test can check the order across different reports as well as their text. A report not overridden
// here leaves no trace in the list.
class SpyDelegate : public ItemEditorDelegate {
public:
    QStringList reports;
    void updateTransitionName(const QString& name) override
    {
        reports << QStringLiteral("transition ") + name;
    }
    void updateSlideshowName(const QString& name) override { reports << QStringLiteral("slideshow ") + name; }
    void updateTemplateName(const QString& name) override { reports << QStringLiteral("template ") + name; }
    void itemEditViewControllerWillEndEditting() override { reports << QStringLiteral("end"); }
};

// Built on first use from the source tree's resources and then shared by the tests of this
// program, so the folder is not loaded again for each fixture. Expected counts are read from this
// same object.
std::shared_ptr<RenderController> shippedCatalogue()
{
    static auto catalogue
        = std::make_shared<RenderController>(QStringLiteral(FENMOOR_SOURCE_DIR "/resources"));
    return catalogue;
}

// Gives each test a fresh host with nothing being edited, and one item of each kind to start it
// on. The items are made with empty paths, so no media file is needed.
class Host : public ::testing::Test {
protected:
    Host()
        : library(shippedCatalogue())
        , host(&library, &spy)
    {
        // 800 is taller than the photo panels' 670 in total, so the stack fits without scrolling
        // until a test shrinks the host.
        host.resize(260, 800);
        host.show();
        block->setMtAryPhotoLineItems({photo});
    }

    // The shown panels' kinds from the top.
    std::vector<PanelKind> shownKinds() const
    {
        // isHidden() tells whether the panel itself was hidden, so the answer does not depend on
        // the host being on screen, as isVisible() would.
        std::vector<OptionPanel*> shown;
        for (int i = 0; i < fm::editors::kPanelCount; ++i) {
            OptionPanel* p = host.panel(static_cast<PanelKind>(i));
            if (!p->isHidden()) {
                shown.push_back(p);
            }
        }
        // The order comes from where the panels really stand, not from the host's own list, so a
        // panel laid out in the wrong place shows up as a wrong order.
        std::sort(shown.begin(), shown.end(), [](OptionPanel* a, OptionPanel* b) { return a->y() < b->y(); });
        std::vector<PanelKind> kinds;
        for (OptionPanel* p : shown) {
            kinds.push_back(p->kind());
        }
        return kinds;
    }
    int topOf(PanelKind kind) const { return host.panel(kind)->y(); }
    TopTitleView* header(PanelKind kind) const { return host.panel(kind)->vTopTitleView(); }

    // The host gets the addresses of library and spy, so both are declared before it: they are
    // built first and outlive it on destruction.
    QuartzPreviewController library;
    SpyDelegate spy;
    ItemEditViewController host;
    std::shared_ptr<PhotoLineItemImage> photo = PhotoLineItem::itemWithSourceImagePath({}, {});
    std::shared_ptr<PhotoLineItemVideo> video = PhotoLineItem::itemWithVideoPath({});
    std::shared_ptr<PhotoLineItemText> card = PhotoLineItem::itemWithText(QStringLiteral("Hello"));
    std::shared_ptr<SlideLineItem> block = std::make_shared<SlideLineItem>();
    std::shared_ptr<TextLineItem> title = TextLineItem::itemWithText(QStringLiteral("Title"));
};

// Runs one host through the kinds of item in turn, so each start also has to clear away the panels
// that the case before it showed. The text card in a block, for example, follows a case that
// showed Filter and must leave no panel at all.
TEST_F(Host, EachEditTypeShowsExactlyItsPanelsInOrder)
{
    using K = PanelKind;
    EXPECT_EQ(host.enumEditType(), ItemEditTypeNone);
    EXPECT_TRUE(shownKinds().empty());
    struct Case {
        const char* what;
        std::function<void()> start;
        int32_t type;
        std::vector<PanelKind> panels;
    };
    const Case cases[] = {
        {"photo", [&] { host.startEdittingPhotoLineItem(photo); }, 1,
            {K::Motion, K::Transition, K::Filter, K::Mask}},
        {"video", [&] { host.startEdittingPhotoLineItem(video); }, 2,
            {K::Motion, K::Transition, K::Filter, K::Mask}},
        {"text card", [&] { host.startEdittingPhotoLineItem(card); }, 3,
            {K::PhotoText, K::TextMotion, K::Transition, K::Mask}},
        {"block", [&] { host.startEdittingSlideLineItem(block); }, 4,
            {K::Slideshow, K::Transition, K::Background}},
        {"photo in a block", [&] { host.startEdittingSlideshowPhoto(photo); }, 5, {K::Filter}},
        {"video in a block", [&] { host.startEdittingSlideshowPhoto(video); }, 5, {K::Filter}},
        {"text card in a block", [&] { host.startEdittingSlideshowPhoto(card); }, 0, {}},
        {"text clip", [&] { host.startEdittingTextLineItem(title); }, 6, {K::NormalText, K::Template}},
    };
    for (const Case& c : cases) {
        // Hidden first, so that being visible afterwards can only come from the start call. This
        // holds even for the text card in a block, where the host appears with no panel in it.
        host.hide();
        c.start();
        EXPECT_TRUE(host.isVisible()) << c.what;
        EXPECT_EQ(host.enumEditType(), c.type) << c.what;
        EXPECT_EQ(shownKinds(), c.panels) << c.what;
        // Every shown panel edits its part of the item, and nothing else edits anything.
        for (int i = 0; i < fm::editors::kPanelCount; ++i) {
            OptionPanel* p = host.panel(static_cast<PanelKind>(i));
            EXPECT_EQ(p->isEditting(), !p->isHidden()) << c.what << " panel " << i;
        }
        host.endEditting();
        EXPECT_FALSE(host.isVisible()) << c.what;
        EXPECT_EQ(host.enumEditType(), c.type) << "the type is kept after the end";
    }
    // The last case was a text clip, which has no Filter panel, and its editing has ended, so the
    // panel must hold on to nothing from the earlier photo or video.
    EXPECT_EQ(host.panel(K::Filter)->editedModel(), nullptr);
    // The panels edit the item's own parts.
    host.startEdittingPhotoLineItem(video);
    // editedModel() is an untyped shared pointer, so the expected part is cast to void for the
    // comparison. What is compared is the address: the panel must hold the item's own object, and
    // an equal copy would fail.
    EXPECT_EQ(host.panel(K::Filter)->editedModel(), std::static_pointer_cast<void>(video->oFilterItem()));
    EXPECT_EQ(
        host.panel(K::Transition)->editedModel(), std::static_pointer_cast<void>(video->oTransitionItem()));
    EXPECT_EQ(host.panel(K::Motion)->editedModel(), std::static_pointer_cast<void>(video));
}

// No item was ever started here, so the single report comes from the host itself and does not
// depend on a panel being open.
TEST_F(Host, EndingWithNoPanelOnlyReportsAndHides)
{
    host.endEditting();
    EXPECT_EQ(spy.reports, QStringList {QStringLiteral("end")});
    EXPECT_FALSE(host.isVisible());
}

// The expected tops are running sums of the panel heights: Motion 200, Transition 176, Filter 144
// and Mask 150 give tops of 0, 200, 376 and 520, and a total of 670.
TEST_F(Host, PanelsHangFromTheTopAndCollapseAtOnce)
{
    host.startEdittingPhotoLineItem(photo);
    EXPECT_EQ(host.vBackgroundView()->height(), 800); // a short stack fills the area
    EXPECT_EQ(topOf(PanelKind::Motion), 0);
    EXPECT_EQ(topOf(PanelKind::Transition), 200);
    EXPECT_EQ(topOf(PanelKind::Filter), 376);
    EXPECT_EQ(topOf(PanelKind::Mask), 520);
    EXPECT_EQ(host.panel(PanelKind::Mask)->height(), 150);

    // Closed, Transition keeps the 20 pixels of its header, so what lies below moves up by 176 -
    // 20 = 156: Filter from 376 to 220, Mask from 520 to 364. No animation object may exist, since
    // the positions are read straight after the click.
    QTest::mouseClick(header(PanelKind::Transition), Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(host.oViewsAnimations(), nullptr);
    EXPECT_EQ(topOf(PanelKind::Filter), 220);
    EXPECT_EQ(topOf(PanelKind::Mask), 364);
    EXPECT_EQ(host.panel(PanelKind::Transition)->height(), 20);
    EXPECT_TRUE(host.panel(PanelKind::Transition)->vBackgroundView()->isHidden());

    // Opening slides over 0.3 s; meanwhile no header answers.
    QTest::mouseClick(header(PanelKind::Transition), Qt::LeftButton, {}, QPoint(100, 10));
    QParallelAnimationGroup* slide = host.oViewsAnimations();
    ASSERT_TRUE(slide);
    EXPECT_EQ(slide->duration(), 300);
    EXPECT_FALSE(header(PanelKind::Filter)->bEnable());
    // A click during the slide must be dropped, not saved up for later: Filter is still expanded
    // afterwards, and the final tops below would differ had it collapsed.
    QTest::mouseClick(header(PanelKind::Filter), Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_TRUE(header(PanelKind::Filter)->bIsExpansion());
    // The time is set by hand, so the test neither waits nor depends on the machine's speed.
    // Halfway, only "strictly between 220 and 376" is checked, which leaves the easing curve free.
    slide->setCurrentTime(150);
    EXPECT_GT(topOf(PanelKind::Filter), 220);
    EXPECT_LT(topOf(PanelKind::Filter), 376);
    // Reaching 300 ms finishes the group, and the host then lets go of it, so the local pointer is
    // not used after this line.
    slide->setCurrentTime(300);
    EXPECT_EQ(host.oViewsAnimations(), nullptr);
    EXPECT_EQ(topOf(PanelKind::Filter), 376);
    EXPECT_EQ(topOf(PanelKind::Mask), 520);
    EXPECT_TRUE(header(PanelKind::Filter)->bEnable());

    // A stack taller than the area scrolls: the content is the stack's height.
    host.resize(260, 300);
    EXPECT_EQ(host.vBackgroundView()->height(), 670);
    EXPECT_EQ(topOf(PanelKind::Mask), 520);
}

// Reads the panels straight from the host with no item started, so title, full height, delegate
// and chooser have to be in place from construction on.
TEST_F(Host, PanelsHaveTheSkeletonAndTheirTitles)
{
    struct Case {
        PanelKind kind;
        const char* title;
        int height;
    };
    const Case cases[] = {{PanelKind::Motion, "Motion:", 200}, {PanelKind::Transition, "Transition:", 176},
        {PanelKind::Filter, "Filter:", 144}, {PanelKind::Mask, "Mask:", 150},
        {PanelKind::Slideshow, "Slideshow:", 230}, {PanelKind::Background, "Background:", 200},
        {PanelKind::PhotoText, "Text:", 200}, {PanelKind::TextMotion, "Motion:", 180},
        {PanelKind::NormalText, "Text:", 219}, {PanelKind::Template, "Template:", 176}};
    for (const Case& c : cases) {
        OptionPanel* p = host.panel(c.kind);
        EXPECT_EQ(p->vTopTitleView()->title(), QString::fromLatin1(c.title));
        EXPECT_EQ(p->vTopTitleView()->iBackViewHight(), c.height);
        // The panel gets its full height here because no layout has placed it yet. The grey is
        // then sampled 3 pixels above the bottom, near the right edge, where 0.16 * 255 = 40.8
        // rounds to 41.
        p->resize(260, c.height);
        const QImage img = fmtest::grabImage(*p);
        EXPECT_EQ(fmtest::greyAt(img, 255, c.height - 3), qRound(0.16 * 255)) << c.title;
        // The header reports to the host; the mask panel reports nothing (the background
        // panel only what the preview shows).
        const bool reports = c.kind != PanelKind::Mask;
        EXPECT_EQ(p->oDelegate() != nullptr, reports) << c.title;
    }
    // The three template panels hold a chooser of their type.
    EXPECT_EQ(host.panel(PanelKind::Transition)->vCtrlSinglePreviewController()->ppBtnQuartzItems()->count(),
        shippedCatalogue()->countOfQuartzsForType(3));
    EXPECT_EQ(host.panel(PanelKind::Slideshow)->vCtrlSinglePreviewController()->ppBtnQuartzItems()->count(),
        shippedCatalogue()->countOfQuartzsForType(0));
    EXPECT_EQ(host.panel(PanelKind::Template)->vCtrlSinglePreviewController()->ppBtnQuartzItems()->count(),
        shippedCatalogue()->countOfQuartzsForType(4));
    EXPECT_EQ(host.panel(PanelKind::Filter)->vCtrlSinglePreviewController(), nullptr);
}

// Picks are made before, during and after editing, and only those made during it may be reported.
// Three entries are left: the transition, the slideshow and the end.
TEST_F(Host, ATemplatePickGoesUpOnlyWhileThePanelEditsSomething)
{
    QComboBox* transitions
        = host.panel(PanelKind::Transition)->vCtrlSinglePreviewController()->ppBtnQuartzItems();
    // QComboBox sends `activated` for a person's choice and not when code sets the index, so the
    // test emits it itself.
    emit transitions->activated(0);
    EXPECT_TRUE(spy.reports.isEmpty()) << "no item: nothing to apply it to";
    block->oTransitionItem()->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
    host.startEdittingSlideLineItem(block);
    // The pop-up shows the name without its extension, while the report below carries it:
    // "Dissolve.qtz" is shown as "Dissolve", and picking "Star" reports "Star.qtz".
    EXPECT_EQ(transitions->currentText(), QStringLiteral("Dissolve"));
    emit transitions->activated(transitions->findText(QStringLiteral("Star")));
    QComboBox* themes = host.panel(PanelKind::Slideshow)->vCtrlSinglePreviewController()->ppBtnQuartzItems();
    emit themes->activated(0);
    host.endEditting();
    emit transitions->activated(0);
    ASSERT_EQ(spy.reports.size(), 3);
    EXPECT_EQ(spy.reports[0], QStringLiteral("transition Star.qtz"));
    EXPECT_TRUE(spy.reports[1].startsWith(QStringLiteral("slideshow ")));
    EXPECT_EQ(spy.reports[2], QStringLiteral("end"));
}

} // namespace

// The README's "A first movie" names, for each kind of clip, the option panels its Edit
// opens, in their order: the panel titles of that kind's set, every one and no other.
TEST(OptionPanelsInTheReadme, EachKindOfClipNamesItsPanelsInOrder)
{
    QFile readme(QStringLiteral(FENMOOR_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    // One line a bullet, words single-spaced.
    const QString text
        = QString::fromUtf8(readme.readAll()).replace(QRegularExpression(QStringLiteral("\\s+")), " ");
    QStringList titles; // every panel title, without its colon
    for (int i = 0; i < fm::editors::kPanelCount; ++i) {
        // The titles end in a colon, as in "Motion:", so dropping one character leaves the bare
        // word that the README uses.
        titles << fm::editors::panelInfo(static_cast<PanelKind>(i)).title.chopped(1);
    }
    // Photo and video share a bullet but are two edit types, so the one text is checked against
    // both sets. The phrases must match the README letter for letter.
    const struct {
        const char* kind;
        ItemEditType type;
    } kinds[] = {
        {"a photo or a video clip", ItemEditTypePhoto},
        {"a photo or a video clip", ItemEditTypeVideo},
        {"a text card on the photo track", ItemEditTypeTextPhoto},
        {"a slideshow-template block", ItemEditTypeSlideshow},
        {"a photo inside a slideshow block", ItemEditTypeSlideshowPhoto},
        {"a title on the text track", ItemEditTypeText},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const QString lead = QStringLiteral("- %1: ").arg(QLatin1String(k.kind));
        const qsizetype at = text.indexOf(lead);
        ASSERT_GE(at, 0) << "no bullet for it";
        // The bullet up to its ";", without what the parentheses say of each panel.
        QString bullet = text.mid(at + lead.size());
        // The bullet has to end in a semicolon: without one, left(-1) returns the whole rest of
        // the text and panel names from later bullets would be counted too.
        bullet = bullet.left(bullet.indexOf(u';'));
        bullet.remove(QRegularExpression(QStringLiteral("\\([^)]*\\)")));
        QStringList named;
        // Splitting at whatever is not a letter yields single words, so a title is recognised only
        // while it is one word. The match is case-sensitive: "text" in running prose is not taken
        // for the panel "Text".
        for (const QString& word :
            bullet.split(QRegularExpression(QStringLiteral("[^A-Za-z]+")), Qt::SkipEmptyParts)) {
            if (titles.contains(word)) {
                named << word;
            }
        }
        QStringList expected;
        for (const PanelKind panel : fm::editors::panelsOfEditType(k.type)) {
            expected << fm::editors::panelInfo(panel).title.chopped(1);
        }
        // The lists are compared whole, so a missing, extra, repeated or misplaced name fails. Two
        // panels are titled "Text" and two "Motion", so the words alone do not tell those apart.
        EXPECT_EQ(named, expected) << bullet.toStdString();
    }
}
