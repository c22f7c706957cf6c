// fm_drop_target: another application's window that takes file drops the way desktop
// applications do (the proposed operation). It prints "ready X Y W H" with its window's
// place once shown, then "dropped <action> <files>" for a drop (the local files of its
// URLs, in the drag's order, separated by tabs; an empty field for a URL that is not a
// local file), and quits.
#include "platform/foundation/NumericLocale.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Target : public QWidget {
protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasUrls()) {
            e->acceptProposedAction();
        }
    }
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override
    {
        e->acceptProposedAction();
        const char* action = e->dropAction() == Qt::MoveAction ? "move"
            : e->dropAction() == Qt::CopyAction                ? "copy"
                                                               : "other";
        QStringList files;
        for (const QUrl& url : e->mimeData()->urls()) {
            files << url.toLocalFile();
        }
        std::printf("dropped %s %s\n", action, qPrintable(files.join(QLatin1Char('\t'))));
        std::fflush(stdout);
        QTimer::singleShot(100, qApp, &QApplication::quit);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    Target target;
    target.setAcceptDrops(true);
    target.setWindowTitle(QStringLiteral("other application"));
    target.setGeometry(640, 60, 260, 220);
    target.show();
    QTimer::singleShot(300, &target, [&target] {
        const QRect g = target.geometry();
        std::printf("ready %d %d %d %d\n", g.x(), g.y(), g.width(), g.height());
        std::fflush(stdout);
    });
    QTimer::singleShot(30000, &app, &QApplication::quit);
    return app.exec();
}
