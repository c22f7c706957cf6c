// The text panels and the text template panel: what each keystroke, font, size and
// colour change writes and reports, the text that is never left empty, a font the
// system lacks, and the template durations that wait for the end of editing.
#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Timeline/Edit/Panel/ColorWell.h"
#include "Fenmoor/Timeline/Edit/Panel/FontFaceDelegate.h"
#include "Fenmoor/Timeline/Edit/TemplateItem.h"
#include "Fenmoor/Timeline/Edit/TemplateViewController.h"
#include "Fenmoor/Timeline/Edit/TextItem.h"
#include "Fenmoor/Timeline/Edit/TextViewControllers.h"
#include "support/widgets/ui_fakes.h"
#include "support/widgets/widget_test_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>

namespace {

using fm::panel::TemplatePanelLogic;
using fm::panel::TextPanelLogic;

// Counts the two kinds of text report separately, so a panel that reports as the wrong kind leaves
// its own counter too low.
class SpyDelegate : public ItemEditorDelegate {
public:
    int photoText = 0;
    int normalText = 0;
    QStringList templates;
    void updatePhotoTextItem() override { ++photoText; }
    void updateNormalTextItem() override { ++normalText; }
    void updateTemplateName(const QString& name) override { templates << name; }
};

// The values matter to the tests: 48 must survive a card's write, and white is the colour the
// chooser is expected to be offered first.
std::shared_ptr<TextItem> textItem(
    const QString& content, const QString& font = QStringLiteral("DejaVu Sans"))
{
    auto item = std::make_shared<TextItem>();
    item->setStrContent(content);
    item->setStrFontName(font);
    item->setDFontSize(48);
    item->setClFontColor(Qt::white);
    return item;
}

} // namespace

// Tests the rules without widgets. Only a truly empty text is replaced by the placeholder, which
// differs between card and clip; a single space counts as text and stays.
TEST(TextPanelLogic, PlaceholdersFontEntriesAndWhatAWriteTouches)
{
    const TextPanelLogic card(TextPanelLogic::Kind::Photo);
    const TextPanelLogic clip(TextPanelLogic::Kind::Clip);
    EXPECT_EQ(card.contentAfterEdit(QString()), QStringLiteral("Text Here"));
    EXPECT_EQ(clip.contentAfterEdit(QString()), QStringLiteral("Add Text Here"));
    EXPECT_EQ(clip.contentAfterEdit(QStringLiteral(" ")), QStringLiteral(" "));
    EXPECT_EQ(clip.strTempFontName(), QStringLiteral("Lucida Grande"));

    const QStringList installed {QStringLiteral("A"), QStringLiteral("B")};
    // The item's font is matched with its exact case: "B" is in the list and adds nothing, while
    // "b" is not and goes at the end. An empty name adds no entry.
    EXPECT_EQ(TextPanelLogic::fontEntries(installed, QStringLiteral("B")), installed);
    EXPECT_EQ(TextPanelLogic::fontEntries(installed, QStringLiteral("b")), installed + QStringList {"b"});
    EXPECT_EQ(TextPanelLogic::fontEntries(installed, QString()), installed);

    // A card's panel has no size: its writes leave the item's size alone.
    TextPanelLogic cardLogic(TextPanelLogic::Kind::Photo);
    // Before start() there is no item, so the write is refused and returns false.
    EXPECT_FALSE(cardLogic.write({QStringLiteral("x"), QStringLiteral("y"), 10, Qt::red}));
    auto item = textItem(QStringLiteral("Hi"));
    cardLogic.start(item);
    ASSERT_TRUE(cardLogic.write({QString(), QStringLiteral("Serif"), 10, Qt::red}));
    EXPECT_EQ(item->strContent(), QStringLiteral("Text Here"));
    EXPECT_EQ(item->strFontName(), QStringLiteral("Serif"));
    EXPECT_EQ(item->dFontSize(), 48);
    EXPECT_EQ(item->clFontColor(), QColor(Qt::red));
    // end() takes the final values, writes them and then lets go of the item, so the last state of
    // the fields is not lost.
    cardLogic.end({QStringLiteral("Last"), QStringLiteral("Serif"), 10, Qt::red});
    EXPECT_EQ(item->strContent(), QStringLiteral("Last"));
    EXPECT_FALSE(cardLogic.isEditting());
}

TEST(TextPanels, EachKeystrokeWritesAndAnEmptiedTextTakesThePlaceholder)
{
    // Both panels go through the same steps. `reports` is a pointer to member that picks the
    // counter for the panel's own kind, read below as spy.*c.reports.
    struct Case {
        const char* what;
        std::function<TextPanelController*()> make;
        QString placeholder;
        int SpyDelegate::*reports;
    } cases[] = {
        {"clip", [] { return new NormalTextViewController; }, QStringLiteral("Add Text Here"),
            &SpyDelegate::normalText},
        {"card", [] { return new PhotoTextViewController; }, QStringLiteral("Text Here"),
            &SpyDelegate::photoText},
    };
    for (const Case& c : cases) {
        SpyDelegate spy;
        std::unique_ptr<TextPanelController> panel(c.make());
        panel->setODelegate(&spy);
        panel->show();
        panel->activateWindow();
        // A widget gets keyboard focus only in an active window, so without this wait the focus
        // check below could fail by timing alone.
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get())) << c.what;
        auto item = textItem(QStringLiteral("Hello"));
        panel->startEdittingTextItem(item);
        QLineEdit* field = panel->edtContent();
        EXPECT_EQ(field->text(), QStringLiteral("Hello")) << c.what;
        ASSERT_TRUE(field->hasFocus()) << c.what; // typing goes straight in
        // Moves the cursor to the end and drops a selection if there is one; otherwise the first
        // key could replace "Hello".
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QStringLiteral("!?"));
        EXPECT_EQ(item->strContent(), QStringLiteral("Hello!?")) << c.what;
        EXPECT_EQ(spy.*c.reports, 2) << c.what;
        // "Hello!?" has seven characters: six presses shorten it and the seventh empties it, which
        // brings in the placeholder. Each press reports once, so the count goes from 2 to 9, and
        // putting in the placeholder adds no report of its own.
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(field, Qt::Key_Backspace);
        }
        EXPECT_EQ(field->text(), c.placeholder) << c.what;
        EXPECT_EQ(item->strContent(), c.placeholder) << c.what;
        EXPECT_EQ(spy.*c.reports, 9) << c.what;
        // Ending writes once more, then nothing is written or reported.
        field->setText(QStringLiteral("Kept"));
        panel->endEditting();
        EXPECT_EQ(item->strContent(), QStringLiteral("Kept")) << c.what;
        QTest::keyClicks(field, QStringLiteral("z"));
        EXPECT_EQ(item->strContent(), QStringLiteral("Kept")) << c.what;
        EXPECT_EQ(spy.*c.reports, 9) << c.what;
    }
}

// A title longer than the field's own limit (32,767) is shown, kept and saved whole; a
// control character pasted into it is dropped where it stood, the rest kept.
TEST(TextPanels, ATitleKeepsItsWholeTextAndLosesOnlyControlCharacters)
{
    SpyDelegate spy;
    NormalTextViewController panel;
    panel.setODelegate(&spy);
    panel.show();
    // 40,000 letters and "\nend" make 40,004 characters, well over the limit. The newline is there
    // on purpose: a control character already in the item's text is kept, unlike one inserted
    // while editing.
    const QString longTitle = QString(40000, u'y') + QStringLiteral("\nend");
    auto item = textItem(longTitle);
    panel.startEdittingTextItem(item);
    QLineEdit* field = panel.edtContent();
    EXPECT_EQ(field->text(), longTitle);
    panel.endEditting();
    EXPECT_EQ(item->strContent(), longTitle) << "opening and closing cut nothing";

    auto pasted = textItem(QStringLiteral("Dawn"));
    panel.startEdittingTextItem(pasted);
    // The cursor stands between "Da" and "wn". Of the four characters inserted, the null and the
    // carriage return are dropped and "xy" stays, which gives "Daxywn" with the cursor at 2 + 2 =
    // 4. A position counted from the raw text would be 6.
    field->setCursorPosition(2);
    field->insert(QStringLiteral("x") + QChar(0) + QStringLiteral("y\r"));
    EXPECT_EQ(field->text(), QStringLiteral("Daxywn"));
    EXPECT_EQ(field->cursorPosition(), 4);
    EXPECT_EQ(pasted->strContent(), QStringLiteral("Daxywn"));
    // An insertion made of nothing but a control character must leave the text as it was.
    field->insert(QString(QChar(7)));
    EXPECT_EQ(field->text(), QStringLiteral("Daxywn"));
    panel.endEditting();
    EXPECT_EQ(pasted->strContent(), QStringLiteral("Daxywn"));
}

TEST(TextPanels, AFontTheSystemLacksIsShownAndKeptUntilAnotherIsPicked)
{
    SpyDelegate spy;
    NormalTextViewController panel;
    panel.setODelegate(&spy);
    QComboBox* fonts = panel.ppBtnFontName();
    ASSERT_GT(fonts->count(), 1);
    EXPECT_GE(fonts->findText(QStringLiteral("DejaVu Sans")), 0);
    // The open list draws each entry in its own face.
    ASSERT_NE(dynamic_cast<FontFaceDelegate*>(fonts->itemDelegate()), nullptr);
    // QFontInfo gives the family actually found for the font, not the one asked for, so a silent
    // substitute would fail here.
    EXPECT_EQ(QFontInfo(FontFaceDelegate::entryFont(QStringLiteral("DejaVu Serif"))).family(),
        QStringLiteral("DejaVu Serif"));

    auto item = textItem(QStringLiteral("Hi"), QStringLiteral("Nonesuch Grotesk"));
    panel.startEdittingTextItem(item);
    EXPECT_EQ(fonts->currentText(), QStringLiteral("Nonesuch Grotesk"));
    // A keystroke writes the font along with the text. The missing font therefore has to be an
    // entry of the pop-up, or typing one letter would replace it with another.
    QTest::keyClicks(panel.edtContent(), QStringLiteral("a"));
    EXPECT_EQ(item->strFontName(), QStringLiteral("Nonesuch Grotesk"));

    const int serif = fonts->findText(QStringLiteral("DejaVu Serif"));
    ASSERT_GE(serif, 0);
    // Moving the index by code must write nothing: the count stays at the 1 from the keystroke,
    // and goes to 2 only with `activated` below.
    fonts->setCurrentIndex(serif); // the person's choice is `activated`
    EXPECT_EQ(spy.normalText, 1);
    emit fonts->activated(serif);
    EXPECT_EQ(item->strFontName(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(panel.logic().strTempFontName(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(spy.normalText, 2);
}

// The open font list on a machine with few fonts and on one with hundreds (names added
// here, so the test is the same on every machine): a list of the same fixed number of
// rows that scrolls, each row one height, as wide as the pop-up, whatever the names.
TEST(TextPanels, TheFontListIsAFixedNumberOfRowsThatScrolls)
{
    // Index 0 holds the size without added names, index 1 the size with 600. A QSize that was not
    // set counts as empty, which marks the first case as skipped.
    QSize opened[2];
    for (const int added : {0, 600}) {
        SCOPED_TRACE(added);
        NormalTextViewController panel;
        panel.resize(260, 219);
        panel.show();
        QComboBox* fonts = panel.ppBtnFontName();
        for (int i = 0; i < added; ++i) {
            fonts->addItem(QStringLiteral("An Uncommonly Long Font Family Name Number %1").arg(i));
        }
        // The number of rows is taken from the pop-up rather than fixed here, but must lie between
        // 5 and 19. With 600 names added there are thus more fonts than rows, and that case is not
        // skipped.
        const int rows = fonts->maxVisibleItems();
        ASSERT_GT(rows, 4);
        ASSERT_LT(rows, 20);
        if (fonts->count() < rows + 1) {
            // Fewer fonts than rows on this machine: only the case with hundreds shows the list.
            continue;
        }
        fonts->showPopup();
        // The view lies inside a separate pop-up window, and it is that window whose visibility
        // and size count.
        QWidget* list = fonts->view()->window();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 2000));
        QAbstractItemView* view = fonts->view();
        for (int i : {0, 1, fonts->count() - 1}) {
            EXPECT_EQ(view->visualRect(view->model()->index(i, 0)).height(), FontFaceDelegate::kEntryHeight)
                << i;
        }
        // At least `rows` full entries but less than one more fit in the viewport, so the list
        // shows exactly that many whole rows.
        EXPECT_GE(view->viewport()->height(), rows * FontFaceDelegate::kEntryHeight);
        EXPECT_LT(view->viewport()->height(), (rows + 1) * FontFaceDelegate::kEntryHeight);
        EXPECT_GT(view->verticalScrollBar()->maximum(), 0) << "the rest of the fonts scroll";
        EXPECT_EQ(list->width(), fonts->width());
        opened[added ? 1 : 0] = list->size();
        fonts->hidePopup();
    }
    // The two sizes can be compared only if this machine has enough fonts of its own to have
    // opened the list in the first case.
    if (!opened[0].isEmpty()) {
        EXPECT_EQ(opened[0], opened[1]) << "as large with hundreds of fonts as with a few";
    }
}

TEST(TextPanels, SizeAndColourWriteAndReport)
{
    SpyDelegate spy;
    fmtest::FakeColorChooser colors;
    NormalTextViewController panel;
    panel.setODelegate(&spy);
    panel.setServices(EditorUiServices {nullptr, nullptr, &colors});
    auto item = textItem(QStringLiteral("Hi"));
    item->setDFontSize(500); // beyond the slider: kept until the slider moves
    panel.startEdittingTextItem(item);
    // The slider stops at its maximum while the item still holds 500. Typing a letter must not
    // write the slider's value back, so the size is written only once the slider itself moves.
    EXPECT_EQ(panel.sldFontSize()->value(), TextPanelController::kMaxFontSize);
    QTest::keyClicks(panel.edtContent(), QStringLiteral("a"));
    EXPECT_EQ(item->dFontSize(), 500);
    panel.sldFontSize()->setValue(90);
    EXPECT_EQ(item->dFontSize(), 90);
    // One report from the letter and one from the slider; the colour chosen below makes it 3.
    EXPECT_EQ(spy.normalText, 2);

    // The fake has a single answer, so the first click gets red and the second finds none, which
    // stands for cancelling: neither a write nor a report follows.
    colors.answers = {QColor(Qt::red)};
    QTest::mouseClick(panel.clwlFontColor(), Qt::LeftButton);
    EXPECT_EQ(colors.offered.front(), QColor(Qt::white));
    EXPECT_EQ(item->clFontColor(), QColor(Qt::red));
    EXPECT_EQ(spy.normalText, 3);
    QTest::mouseClick(panel.clwlFontColor(), Qt::LeftButton); // cancelled
    EXPECT_EQ(item->clFontColor(), QColor(Qt::red));
    EXPECT_EQ(spy.normalText, 3);

    PhotoTextViewController card;
    EXPECT_EQ(card.sldFontSize(), nullptr);
}

// The second argument is the text to fall back on. A number too large is cut to 5, but "-1", "abc"
// and the lower-case "4s" are refused and bring back "1.5S". The value follows the text shown:
// 2.25 becomes 2.2 in both.
TEST(TemplatePanelLogic, FieldsClampToTheRangeAndRefuseOtherText)
{
    struct Case {
        const char* typed;
        const char* shown;
        double value;
    } cases[] = {
        {"2", "2.0S", 2.0},
        {"2.25S", "2.2S", 2.2}, // printf's rounding of 2.25's binary value
        {"9", "5.0S", 5.0},
        {"9.5S", "5.0S", 5.0},
        {"4s", "1.5S", 1.5},
        {"-1", "1.5S", 1.5},
        {"abc", "1.5S", 1.5},
    };
    for (const Case& c : cases) {
        const auto end = TemplatePanelLogic::endField(QString::fromLatin1(c.typed), QStringLiteral("1.5S"));
        EXPECT_EQ(end.text, QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_DOUBLE_EQ(end.value, c.value) << c.typed;
    }
}

TEST(TemplatePanel, DurationsReachTheItemOnlyAtTheEnd)
{
    SpyDelegate spy;
    TemplateViewController panel;
    panel.setODelegate(&spy);
    panel.show();
    auto item = std::make_shared<TemplateItem>();
    ASSERT_EQ(item->dMoveInDuration(), 1.0);
    panel.startEdittingTemplateItem(item);
    EXPECT_EQ(panel.edtMoveInDuration()->text(), QStringLiteral("1.0S"));
    // The slider counts in tenths of a second: 1.0 s is 10, 25 shows as "2.5S", and 12 cut to 5.0
    // s stands at 50.
    EXPECT_EQ(panel.sldMoveOutDuration()->value(), 10);

    panel.sldMoveInDuration()->setValue(25);
    EXPECT_EQ(panel.edtMoveInDuration()->text(), QStringLiteral("2.5S"));
    QLineEdit* out = panel.edtMoveOutDuration();
    out->setFocus();
    out->selectAll();
    QTest::keyClicks(out, QStringLiteral("12"));
    QTest::keyClick(out, Qt::Key_Return);
    EXPECT_EQ(out->text(), QStringLiteral("5.0S"));
    EXPECT_EQ(panel.sldMoveOutDuration()->value(), 50);
    out->selectAll();
    QTest::keyClicks(out, QStringLiteral("3s"));
    QTest::keyClick(out, Qt::Key_Return);
    EXPECT_EQ(out->text(), QStringLiteral("5.0S")); // refused
    EXPECT_EQ(item->dMoveInDuration(), 1.0);
    EXPECT_EQ(item->dMoveOutDuration(), 1.0);

    // A value still being typed when editing ends counts.
    panel.edtMoveInDuration()->setFocus();
    panel.edtMoveInDuration()->selectAll();
    // No Return follows, so the field has not been confirmed when editing ends. endEditting() has
    // to take in the pending "0.5" before it writes, or the item would get the slider's earlier
    // 2.5.
    QTest::keyClicks(panel.edtMoveInDuration(), QStringLiteral("0.5"));
    panel.endEditting();
    EXPECT_DOUBLE_EQ(item->dMoveInDuration(), 0.5);
    EXPECT_DOUBLE_EQ(item->dMoveOutDuration(), 5.0);
    EXPECT_FALSE(panel.isEditting());

    // Nothing edited: a pick reports nothing; while editing it goes up by name.
    panel.previewItemDidChangedToNewTitle(QStringLiteral("Slide Up"));
    EXPECT_TRUE(spy.templates.isEmpty());
    panel.startEdittingTemplateItem(item);
    panel.previewItemDidChangedToNewTitle(QStringLiteral("Slide Up"));
    EXPECT_EQ(spy.templates, QStringList {QStringLiteral("Slide Up")});
}
