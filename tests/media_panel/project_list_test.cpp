// The project list over a fake store: rows and their texts and looks, opening,
// deleting after the question, renaming in place, New, and reloads that keep rows.
#include "Fenmoor/Media/ProjectListLogic.h"
#include "Fenmoor/Source/Control/LengthWords.h"
#include "fake_project_list.h"
#include "support/widgets/ui_fakes.h"
#include "support/widgets/widget_test_support.h"

#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ProjectListTest : public ::testing::Test {
protected:
    FakeProjectList store;
    fmtest::FakeAsker asker;
    ProjectInfoSetViewController list;

    void SetUp() override
    {
        store.list = &list;
        list.setDataSource(&store);
        list.setDelegate(&store);
        list.setAsker(&asker);
        list.resize(420, 400);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        list.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    }

    void addThree()
    {
        store.add(3, QStringLiteral("Summer"));
        store.add(2, QStringLiteral("Autumn"));
        store.add(1, QStringLiteral("Winter"));
        list.reloadProjectInfosWithAnimation(false);
    }

    ProjectInfoViewController* row(int i) const { return list.rows().at(static_cast<size_t>(i)); }
};

QColor colourAt(QWidget& w, int x, int y)
{
    return fmtest::grabImage(w).pixelColor(x, y);
}

TEST(ProjectListTexts, LengthsAndSizes)
{
    struct Case {
        int64_t seconds;
        const char* text;
    };
    for (const Case& c : {Case {3725, "01:02:05"}, Case {0, "00:00:00"}, Case {59, "00:00:59"},
             Case {360000, "100:00:00"}, Case {-4, "00:00:00"}}) {
        EXPECT_EQ(fm::lengthOnClock(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    }
    EXPECT_EQ(ProjectListLogic::sizeText({1280, 720}), QStringLiteral("1280x720"));
    EXPECT_EQ(ProjectListLogic::sizeText({719.9, 480.5}), QStringLiteral("719x480"));
}

TEST(ProjectListLayout, CoverFitFillsTheBoxCentred)
{
    // A wide picture is as high as the box and cut at its sides; a tall one the reverse.
    EXPECT_EQ(ProjectListLogic::coverFit({200, 100}, {80, 60}), QRectF(-20, 0, 120, 60));
    EXPECT_EQ(ProjectListLogic::coverFit({100, 200}, {80, 60}), QRectF(0, -50, 80, 160));
    EXPECT_TRUE(ProjectListLogic::coverFit({0, 10}, {80, 60}).isEmpty());
}

TEST_F(ProjectListTest, RowsAreEightySixHighTopFirstAndShowTheirRecord)
{
    addThree();
    store.records[0]->setIProjectLength(3725);
    store.records[0]->setSzProjectResolution({1280, 720});
    list.updateProjectInfoAtIndex(0);
    ASSERT_EQ(list.rows().size(), 3u);
    const int viewHeight = list.scrollArea()->viewport()->height();
    EXPECT_EQ(list.documentView()->height(), std::max(3 * 86, viewHeight));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row(i)->geometry(), QRect(0, i * 86, list.scrollArea()->viewport()->width(), 86));
    }
    EXPECT_EQ(row(0)->edtInfoName()->text(), QStringLiteral("Summer"));
    EXPECT_EQ(row(2)->edtInfoName()->text(), QStringLiteral("Winter"));
    EXPECT_EQ(row(0)->tldInfoLength()->text(), QStringLiteral("01:02:05"));
    EXPECT_EQ(row(0)->tldInfoSize()->text(), QStringLiteral("1280x720"));
    EXPECT_EQ(row(0)->tldInfoDate()->text(), QStringLiteral("2024-03-05 09:07:03"));

    // Many rows: the document grows past the view.
    for (int s = 10; s < 20; ++s) {
        store.add(s, QStringLiteral("More"));
    }
    list.reloadProjectInfosWithAnimation(false);
    EXPECT_EQ(list.documentView()->height(), 13 * 86);
}

TEST_F(ProjectListTest, ChosenAndAppliedBackgroundsAndThePreview)
{
    addThree();
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    store.records[1]->setImgPreviewImage(red);
    store.applied = 1;
    list.reloadProjectInfosWithAnimation(false);
    // The applied row became the chosen one; choose another to see both looks.
    list.rows()[0]->chooseProjectInfoView();
    const int mid = 43;
    EXPECT_EQ(colourAt(*row(0), 10, mid), QColor(60, 80, 125));
    EXPECT_EQ(colourAt(*row(1), 10, mid), QColor(20, 40, 85));
    EXPECT_EQ(colourAt(*row(2), 10, mid), fmtest::grabImage(*row(2)).pixelColor(2, mid))
        << "plain row: no background";
    // Chosen wins over applied.
    row(1)->chooseProjectInfoView();
    EXPECT_EQ(colourAt(*row(1), 10, mid), QColor(60, 80, 125));

    // The preview fills its rounded frame; a record without one shows an empty frame.
    const QPoint centre = row(1)->rctPreviewFrame().center();
    EXPECT_EQ(colourAt(*row(1), centre.x(), centre.y()), QColor(Qt::red));
    EXPECT_NE(colourAt(*row(2), centre.x(), centre.y()), QColor(Qt::red));
    const QPoint corner = row(1)->rctPreviewFrame().topLeft();
    EXPECT_NE(colourAt(*row(1), corner.x(), corner.y()), QColor(Qt::red)) << "the corner is rounded off";
}

// A record's picture as the photo track makes it, a strip of the show's first thumbnails:
// the row shows the show's first photo over its whole preview box, for a show of two
// photos (whose strip is black in its middle) as for one of six.
TEST_F(ProjectListTest, AShowsStripShowsItsFirstPhotoInTheRow)
{
    const QColor colours[] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 60, 230),
        QColor(240, 220, 30), QColor(200, 40, 210), QColor(30, 210, 220)};
    const auto strip = [&](int photos) {
        QImage image(ProjectInfoItem::kPreviewStripSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        for (int k = 0; k < photos; ++k) {
            p.fillRect(ProjectInfoItem::previewStripCell(k), colours[k]);
        }
        return image;
    };
    store.add(3, QStringLiteral("Two photos"))->setImgPreviewImage(strip(2));
    store.add(2, QStringLiteral("Six photos"))->setImgPreviewImage(strip(6));
    store.add(1, QStringLiteral("Nothing yet"))->setImgPreviewImage(strip(0));
    list.reloadProjectInfosWithAnimation(false);
    const QRect box = row(0)->rctPreviewFrame();
    const QPoint inside[]
        = {box.center(), {box.left() + 5, box.center().y()}, {box.right() - 5, box.center().y()},
            {box.center().x(), box.top() + 3}, {box.center().x(), box.bottom() - 3}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QImage drawn = fmtest::grabImage(*row(i));
        for (const QPoint& at : inside) {
            EXPECT_EQ(drawn.pixelColor(at), colours[0]) << at.x() << ", " << at.y();
        }
    }
    // A show without thumbnails keeps its black strip.
    EXPECT_EQ(colourAt(*row(2), box.center().x(), box.center().y()), QColor(Qt::black));
}

TEST_F(ProjectListTest, DoubleClickAndReturnOpen)
{
    addThree();
    QTest::mouseDClick(row(1), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(store.opened.size(), 1u);
    EXPECT_EQ(store.opened[0], store.records[1]);
    EXPECT_TRUE(row(1)->isChoosen());

    QTest::mouseClick(row(2), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(row(1)->isChoosen());
    QTest::keyClick(row(2), Qt::Key_Return);
    ASSERT_EQ(store.opened.size(), 2u);
    EXPECT_EQ(store.opened[1], store.records[2]);
}

TEST_F(ProjectListTest, TheHighlightFollowsTheOpenProject)
{
    addThree();
    store.applied = 0;
    list.updateApplied();
    EXPECT_TRUE(row(0)->isChoosen());

    // Another project opened (the store reports the applied row moved).
    store.applied = 2;
    list.updateApplied();
    EXPECT_TRUE(row(2)->isChoosen() && row(2)->isApplied());
    EXPECT_FALSE(row(0)->isChoosen() || row(0)->isApplied());

    // A new project: the reload brings its row in at the top, applied and chosen.
    store.add(4, QStringLiteral("Spring"), true);
    store.applied = 0;
    list.reloadProjectInfosWithAnimation(false);
    ASSERT_EQ(list.rows().size(), 4u);
    EXPECT_EQ(row(0)->oProjectInfo()->strProjectName(), QStringLiteral("Spring"));
    EXPECT_TRUE(row(0)->isChoosen() && row(0)->isApplied());
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(row(i)->isChoosen()) << i;
    }

    // Choosing a row without opening it leaves the choice where the person put it.
    QTest::mouseClick(row(2), Qt::LeftButton, {}, QPoint(20, 20));
    list.updateApplied();
    EXPECT_TRUE(row(2)->isChoosen());
    EXPECT_FALSE(row(0)->isChoosen());
}

TEST_F(ProjectListTest, DeleteAsksFirstAndTheRowGoesOnlyWithTheStore)
{
    addThree();
    auto* second = row(1);
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(20, 20));

    asker.answers = {QStringLiteral("NO")};
    QTest::keyClick(second, Qt::Key_Delete);
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.asked[0].message, QStringLiteral("Do you want to delete the project?"));
    EXPECT_EQ(asker.asked[0].informative,
        QStringLiteral("\u201cAutumn\u201d, created %1, will be deleted.")
            .arg(second->tldInfoDate()->text()));
    EXPECT_EQ(asker.asked[0].buttons, (QStringList {QStringLiteral("YES"), QStringLiteral("NO")}));
    EXPECT_TRUE(store.deleteRequests.empty());
    EXPECT_EQ(list.rows().size(), 3u);

    // The store cannot delete it: the row stays.
    store.failDeletes = true;
    asker.answers = {QStringLiteral("YES")};
    QTest::keyClick(second, Qt::Key_Delete);
    EXPECT_EQ(store.deleteRequests.size(), 1u);
    EXPECT_EQ(list.rows().size(), 3u);

    // Through the button, and the store deletes it.
    store.failDeletes = false;
    asker.answers = {QStringLiteral("YES")};
    QTest::mouseClick(row(1)->vDeleteBackView(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(store.deleteRequests.size(), 2u);
    ASSERT_EQ(list.rows().size(), 2u);
    EXPECT_EQ(row(1)->edtInfoName()->text(), QStringLiteral("Winter"));
}

// Two projects of one name: the question names the one that goes as its row shows it,
// with its date, so the two questions differ.
TEST_F(ProjectListTest, TheDeleteQuestionTellsTwoProjectsOfOneNameApart)
{
    store.add(4, QStringLiteral("Holiday"));
    store.add(3, QStringLiteral("Holiday"));
    store.add(2, QString());
    list.reloadProjectInfosWithAnimation(false);
    asker.answers = {QStringLiteral("NO"), QStringLiteral("NO"), QStringLiteral("NO")};
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(row(i), Qt::Key_Delete);
    }
    ASSERT_EQ(asker.asked.size(), 3u);
    EXPECT_NE(asker.asked[0].informative, asker.asked[1].informative);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(asker.asked[static_cast<size_t>(i)].informative,
            QStringLiteral("\u201cHoliday\u201d, created %1, will be deleted.")
                .arg(row(i)->tldInfoDate()->text()));
    }
    EXPECT_EQ(asker.asked[2].informative,
        QStringLiteral("The project without a name, created %1, will be deleted.")
            .arg(row(2)->tldInfoDate()->text()));
    EXPECT_TRUE(store.deleteRequests.empty());
}

TEST_F(ProjectListTest, DeletingTheOnlyRowLaysOutAtOnce)
{
    store.add(1, QStringLiteral("Only"));
    list.reloadProjectInfosWithAnimation(false);
    asker.answers = {QStringLiteral("YES")};
    QTest::keyClick(row(0), Qt::Key_Delete);
    EXPECT_TRUE(list.rows().empty());
    EXPECT_FALSE(list.isAnimating());
    EXPECT_EQ(list.documentView()->height(), list.scrollArea()->viewport()->height());
}

TEST_F(ProjectListTest, RenamingInPlaceReachesTheStoreAndARefusedNameGoesBack)
{
    addThree();
    auto* field = row(1)->edtInfoName();
    QTest::mouseClick(field, Qt::LeftButton);
    field->setFocus();
    EXPECT_TRUE(row(1)->isChoosen()) << "a click in the name chooses the row";
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Trips"));
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_TRUE(asker.asked.empty()) << "Backspace in the name edits it";
    row(2)->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(store.renamed.size(), 1u);
    EXPECT_EQ(store.renamed[0], std::make_pair(1, QStringLiteral("Trip")));
    EXPECT_EQ(store.records[1]->strProjectName(), QStringLiteral("Trip"));
    EXPECT_TRUE(store.opened.empty());

    // Return ends the editing without opening the project.
    store.refuseNames = true;
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Refused"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("Trip"));
    EXPECT_EQ(store.renamed.size(), 1u);
    EXPECT_TRUE(store.opened.empty());
}

TEST_F(ProjectListTest, NewPostsTheNotificationOnce)
{
    int posted = 0;
    const void* sender = nullptr;
    auto token = fm::NotificationCenter::defaultCenter().addObserver(
        kNotificationNewProject, nullptr, [&](const fm::Notification& n) {
            ++posted;
            sender = n.object;
        });
    QTest::mouseClick(list.btnNewProject(), Qt::LeftButton);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(sender, &list);
}

TEST_F(ProjectListTest, ReloadKeepsRowsAndScrollsToTheTopOnlyForANewOne)
{
    for (int s = 10; s < 30; ++s) {
        store.add(s, QStringLiteral("P%1").arg(s), true);
    }
    list.reloadProjectInfosWithAnimation(false);
    const std::vector<ProjectInfoViewController*> before = list.rows();
    auto* bar = list.scrollArea()->verticalScrollBar();
    bar->setValue(300);

    list.reloadProjectInfosWithAnimation(true);
    EXPECT_EQ(list.rows(), before);
    EXPECT_EQ(bar->value(), 300);

    store.add(40, QStringLiteral("Newest"), true);
    list.reloadProjectInfosWithAnimation(true);
    ASSERT_EQ(list.rows().size(), 21u);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), list.rows().begin() + 1)) << "the old rows are kept";
    EXPECT_TRUE(list.isAnimating());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list.isAnimating(); }, 3000));
    EXPECT_EQ(row(1)->geometry().top(), 86);
}

// Tab takes the rows from the top (each row's name, then its delete button), then New
// Project and Open, also when the rows came one by one, the newest on top (Tab once took
// them in the order they were made, from the last row up); Space on a delete button asks
// as its click does.
TEST_F(ProjectListTest, TabWalksTheRowsFromTheTopThenNewAndOpen)
{
    for (int s = 1; s <= 3; ++s) {
        store.add(s, QStringLiteral("P%1").arg(s), true);
        list.reloadProjectInfosWithAnimation(false);
    }
    ASSERT_EQ(list.rows().size(), 3u);
    ASSERT_EQ(row(0)->edtInfoName()->text(), QStringLiteral("P3"));
    QPushButton* open = nullptr;
    for (auto* button : list.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Open")) {
            open = button;
        }
    }
    ASSERT_TRUE(open);
    const std::vector<QWidget*> expected {row(0)->edtInfoName(), row(0)->vDeleteBackView(),
        row(1)->edtInfoName(), row(1)->vDeleteBackView(), row(2)->edtInfoName(), row(2)->vDeleteBackView(),
        list.btnNewProject(), open};
    row(0)->edtInfoName()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == row(0)->edtInfoName(); }, 2000));
    std::vector<QWidget*> walked {QApplication::focusWidget()};
    for (size_t i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(walked, expected);
    for (QWidget* stop : expected) {
        EXPECT_TRUE(stop->focusPolicy() & Qt::TabFocus) << stop->accessibleName().toStdString();
    }

    // Space on the second row's delete button asks about that project.
    row(1)->vDeleteBackView()->setFocus(Qt::TabFocusReason);
    asker.answers = {QStringLiteral("NO")};
    QTest::keyClick(row(1)->vDeleteBackView(), Qt::Key_Space);
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_TRUE(asker.asked[0].informative.contains(QStringLiteral("P2")))
        << asker.asked[0].informative.toStdString();
    EXPECT_TRUE(store.deleteRequests.empty());
}

} // namespace
