// A real drag under an X server: a recording dragged from the recordings list onto a
// drop target inside the application arrives as a move, and the file and its item are
// still there afterwards. The mouse is driven by xdotool while the drag's own event loop
// runs.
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

TEST(RecordingDrag, IntoTheApplicationIsAMoveAndKeepsTheFile)
{
    FM_REQUIRE_XSERVER();
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";

    fmtest::TempDir dir;
    const QString recording = dir.file(QStringLiteral("Voice-over 1.wav"));
    {
        QFile f(recording);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\0'));
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("drag test"));
    auto* layout = new QHBoxLayout(&window);
    auto* list = new RecordImageBrowserView(&window);
    QStandardItemModel model;
    auto* item = new QStandardItem(QStringLiteral("Voice-over 1.wav"));
    item->setData(recording, RecordImageBrowserView::kPathRole);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    model.appendRow(item);
    list->setModel(&model);
    auto* target = new DropTarget;
    target->setMinimumSize(200, 200);
    layout->addWidget(list);
    layout->addWidget(target);
    window.resize(500, 260);
    window.move(40, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);

    Qt::DropAction finished = Qt::IgnoreAction;
    bool dragEnded = false;
    QObject::connect(list, &RecordImageBrowserView::dragFinished, list, [&](Qt::DropAction a) {
        finished = a;
        dragEnded = true;
    });

    const QPoint from = list->viewport()->mapToGlobal(list->visualRect(model.index(0, 0)).center());
    const QPoint to = target->mapToGlobal(target->rect().center());
    // Press on the item, move past the drag distance in steps, across to the target, drop.
    QStringList args {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
        QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1"),
        QStringLiteral("sleep"), QStringLiteral("0.2")};
    for (int step = 1; step <= 8; ++step) {
        const QPoint p = from + (to - from) * step / 8;
        args << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y())
             << QStringLiteral("sleep") << QStringLiteral("0.1");
    }
    args << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup")
         << QStringLiteral("1");
    QProcess driver;
    driver.start(xdotool, args);
    ASSERT_TRUE(driver.waitForStarted(5000));
    // The drag runs its own event loop inside the list's mouse handling; wait for it here
    // with the loop turning.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dragEnded; }, 15000)) << "the drag never ended";
    EXPECT_TRUE(QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 5000));

    EXPECT_EQ(target->dropped, Qt::MoveAction);
    EXPECT_EQ(finished, Qt::MoveAction);
    ASSERT_EQ(target->urls.size(), 1);
    EXPECT_EQ(target->urls[0].toLocalFile(), recording);
    // A move keeps the recording and its item.
    EXPECT_TRUE(QFile::exists(recording));
    EXPECT_EQ(model.rowCount(), 1);
}

TEST(RecordingDrag, OperationsOffered)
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
