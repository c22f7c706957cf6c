// Real drags under an X server: a recording dragged from the recordings list onto a
// drop target inside the application arrives as a move, dragged to another application
// as a copy, and the file and its item are still there afterwards. The mouse is driven
// by xdotool while the drag's own event loop runs.
#include "Fenmoor/Media/RecordDragRule.h"
#include "Fenmoor/Media/RecordImageBrowserView.h"
#include "support/fixtures.h"
#include "support/widgets/widget_test_support.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>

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
        const QStringList args = fmtest::xdotoolDragArgs(from, to);
        QProcess driver;
        driver.start(xdotool_, args);
        ASSERT_TRUE(driver.waitForStarted(5000));
        // The drag runs its own event loop inside the list's mouse handling.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dragEnded_; }, 15000)) << "the drag never ended";
        EXPECT_TRUE(QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 5000));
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
    QProcess other;
    other.start(QStringLiteral(FM_DROP_TARGET), {});
    ASSERT_TRUE(other.waitForStarted(5000));
    // Its window's place, once it is shown.
    QString ready;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ready += QString::fromLocal8Bit(other.readAllStandardOutput());
            return ready.contains(QLatin1Char('\n'));
        },
        10000))
        << "the other application did not start";
    const QStringList g = ready.trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(g.size(), 5);
    const QRect place(g[1].toInt(), g[2].toInt(), g[3].toInt(), g[4].toInt());
    drag(itemCentre(), place.center());
    QString out;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            out += QString::fromLocal8Bit(other.readAllStandardOutput());
            return out.contains(QStringLiteral("dropped"));
        },
        10000));
    other.waitForFinished(5000);
    EXPECT_EQ(out.trimmed(), QStringLiteral("dropped copy ") + recording_);
    EXPECT_EQ(finished_, Qt::CopyAction);
    EXPECT_TRUE(QFile::exists(recording_));
    EXPECT_EQ(model_.rowCount(), 1);
    EXPECT_EQ(target_->dropped, Qt::IgnoreAction);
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
