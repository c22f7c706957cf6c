// Real drags under an X server: a recording dragged from the recordings list onto a
// drop target inside the application arrives as a move, dragged to another application
// as a copy, and the file and its item are still there afterwards; from the real
// recordings page, two chosen recordings reach another application as both file URLs in
// the page's order. The mouse is driven by xdotool while the drag's own event loop runs.
#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/RecordDragRule.h"
#include "Fenmoor/Media/RecordImageBrowserView.h"
#include "Fenmoor/Media/RecordMediaViewController.h"
#include "support/fixtures.h"
#include "support/widgets/widget_test_support.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>

#include <functional>

namespace {

// A track-like drop target of the application.
class DropTarget : public QWidget {
public:
    Qt::DropAction dropped = Qt::IgnoreAction;
    QList<QUrl> urls;

    DropTarget() { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { fm::media::RecordDragRule::acceptDrop(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { fm::media::RecordDragRule::acceptDrop(e); }
    void dropEvent(QDropEvent* e) override
    {
        if (fm::media::RecordDragRule::acceptDrop(e)) {
            dropped = e->dropAction();
            urls = e->mimeData()->urls();
        }
    }
};

// Another application (fm_drop_target) with a window that takes file drops; it says
// where its window is, then what a drop brought it.
class OtherApplication {
public:
    // Starts it and waits for its window; false when it did not come up.
    bool start()
    {
        process_.start(QStringLiteral(FM_DROP_TARGET), {});
        if (!process_.waitForStarted(5000)) {
            return false;
        }
        QString ready;
        if (!QTest::qWaitFor(
                [&] {
                    ready += QString::fromLocal8Bit(process_.readAllStandardOutput());
                    return ready.contains(QLatin1Char('\n'));
                },
                10000)) {
            return false;
        }
        const QStringList g = ready.trimmed().split(QLatin1Char(' '));
        if (g.size() != 5 || g[0] != QStringLiteral("ready")) {
            return false;
        }
        place_ = QRect(g[1].toInt(), g[2].toInt(), g[3].toInt(), g[4].toInt());
        return true;
    }
    QPoint centre() const { return place_.center(); }

    // Its line about the drop ("dropped <action> <files, tab-separated>"); empty when
    // none came.
    QString dropReport()
    {
        QString out;
        const bool reported = QTest::qWaitFor(
            [&] {
                out += QString::fromLocal8Bit(process_.readAllStandardOutput());
                return out.contains(QLatin1Char('\n'));
            },
            10000);
        process_.waitForFinished(5000);
        if (!reported) {
            return {};
        }
        return out.trimmed();
    }

    ~OtherApplication()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }

private:
    QProcess process_;
    QRect place_;
};

// Drives a real drag with xdotool: presses on `from`, moves past the drag distance in
// steps to `to` and releases there, while this process's event loop turns (the drag runs
// its own loop inside the list's mouse handling); waits until `ended` says the drag is
// over.
void driveDrag(const QString& xdotool, QPoint from, QPoint to, const std::function<bool()>& ended)
{
    QProcess driver;
    driver.start(xdotool, fmtest::xdotoolDragArgs(from, to));
    ASSERT_TRUE(driver.waitForStarted(5000));
    EXPECT_TRUE(QTest::qWaitFor(ended, 15000)) << "the drag never ended";
    EXPECT_TRUE(QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 5000));
}

// The recordings list with one recording beside an in-app drop target, in a window.
class RecordingDrag : public ::testing::Test {
protected:
    void SetUp() override
    {
        FM_REQUIRE_XSERVER();
        xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool_.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";
        recording_ = dir_.file(QStringLiteral("Voice-over 1.wav"));
        QFile f(recording_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\0'));
        f.close();

        auto* layout = new QHBoxLayout(&window_);
        list_ = new RecordImageBrowserView(&window_);
        auto* item = new QStandardItem(QStringLiteral("Voice-over 1.wav"));
        item->setData(recording_, RecordImageBrowserView::kPathRole);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        model_.appendRow(item);
        list_->setModel(&model_);
        target_ = new DropTarget;
        target_->setMinimumSize(200, 200);
        layout->addWidget(list_);
        layout->addWidget(target_);
        window_.resize(500, 260);
        window_.move(40, 40);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        QTest::qWait(200);
        QObject::connect(list_, &RecordImageBrowserView::dragFinished, list_, [this](Qt::DropAction a) {
            finished_ = a;
            dragEnded_ = true;
        });
    }

    QPoint itemCentre() const
    {
        return list_->viewport()->mapToGlobal(list_->visualRect(model_.index(0, 0)).center());
    }

    // Presses on `from`, moves past the drag distance in steps to `to`, and releases
    // there, with xdotool, while this process's event loop turns; waits for the drag's end.
    void drag(QPoint from, QPoint to)
    {
        driveDrag(xdotool_, from, to, [this] { return dragEnded_; });
    }

    fmtest::TempDir dir_;
    QString xdotool_, recording_;
    QWidget window_;
    QStandardItemModel model_;
    RecordImageBrowserView* list_ = nullptr;
    DropTarget* target_ = nullptr;
    Qt::DropAction finished_ = Qt::IgnoreAction;
    bool dragEnded_ = false;
};

TEST_F(RecordingDrag, IntoTheApplicationIsAMoveAndKeepsTheFile)
{
    drag(itemCentre(), target_->mapToGlobal(target_->rect().center()));
    EXPECT_EQ(target_->dropped, Qt::MoveAction);
    EXPECT_EQ(finished_, Qt::MoveAction);
    ASSERT_EQ(target_->urls.size(), 1);
    EXPECT_EQ(target_->urls[0].toLocalFile(), recording_);
    // A move keeps the recording and its item.
    EXPECT_TRUE(QFile::exists(recording_));
    EXPECT_EQ(model_.rowCount(), 1);
}

TEST_F(RecordingDrag, OutOfTheApplicationIsACopy)
{
    OtherApplication other;
    ASSERT_TRUE(other.start()) << "the other application did not start";
    drag(itemCentre(), other.centre());
    EXPECT_EQ(other.dropReport(), QStringLiteral("dropped copy ") + recording_);
    EXPECT_EQ(finished_, Qt::CopyAction);
    EXPECT_TRUE(QFile::exists(recording_));
    EXPECT_EQ(model_.rowCount(), 1);
    EXPECT_EQ(target_->dropped, Qt::IgnoreAction);
}

// The video recordings page as the panel shows it, over a folder of two movies, with both
// chosen.
TEST(RecordingsPageDrag, TwoChosenRecordingsReachAnotherApplicationInPageOrder)
{
    FM_REQUIRE_XSERVER();
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";
    const QString movie = fmtest::cachedFixture(QStringLiteral("recordings-drag.mp4"),
        {"-f", "lavfi", "-i", "testsrc2=s=160x90:d=1:r=10", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(movie.isEmpty());
    fmtest::TempDir dir;
    for (const char* name : {"Trip 1.mp4", "Trip 2.mp4"}) {
        ASSERT_TRUE(QFile::copy(movie, dir.file(QString::fromLatin1(name))));
    }

    RecordMediaViewController page(true);
    page.resize(420, 300);
    page.move(40, 40);
    page.updateRecordDirectoryPath(dir.path());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    RecordBrowserModel* model = page.model();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !model->isListing() && model->pendingThumbnails() == 0; }, 30000));
    ASSERT_EQ(model->rowCount(), 2);
    const QStringList pageOrder {model->pathAt(0), model->pathAt(1)};

    RecordImageBrowserView* view = page.vRecordImageBrowserView();
    // Chosen in reverse, so that the drag's order can only come from the page.
    view->selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select);
    view->selectionModel()->select(model->index(0, 0), QItemSelectionModel::Select);
    bool ended = false;
    Qt::DropAction finished = Qt::IgnoreAction;
    QObject::connect(view, &RecordImageBrowserView::dragFinished, view, [&](Qt::DropAction a) {
        finished = a;
        ended = true;
    });
    QTest::qWait(200);

    OtherApplication other;
    ASSERT_TRUE(other.start()) << "the other application did not start";
    // Pressed on the second recording, which is already chosen: both go.
    const QPoint from = view->viewport()->mapToGlobal(view->visualRect(model->index(1, 0)).center());
    driveDrag(xdotool, from, other.centre(), [&] { return ended; });

    EXPECT_EQ(other.dropReport(), QStringLiteral("dropped copy ") + pageOrder.join(QLatin1Char('\t')));
    EXPECT_EQ(finished, Qt::CopyAction);
    // Nothing left the folder or the page.
    for (const QString& path : pageOrder) {
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    EXPECT_EQ(model->rowCount(), 2);
}

TEST(RecordDragRuleTable, OperationsOffered)
{
    using fm::media::RecordDragRule;
    EXPECT_EQ(RecordDragRule::supportedActions(), Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(RecordDragRule::operationFor(true), Qt::MoveAction);
    EXPECT_EQ(RecordDragRule::operationFor(false), Qt::CopyAction);
    std::unique_ptr<QMimeData> data(RecordDragRule::mimeDataForFiles({QStringLiteral("/tmp/a b.wav")}));
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls()[0].toLocalFile(), QStringLiteral("/tmp/a b.wav"));
}

} // namespace
