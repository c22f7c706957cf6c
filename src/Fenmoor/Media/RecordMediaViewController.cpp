/*
 * Joins a folder's list model to an icon view and puts the user's changes to that folder through
 * RecordFiles. The view reports which rows it shows and the model receives them, while paths
 * chosen in the view come back here for deletion. Both adding and deleting end in a relist of the
 * model, so the icons follow the folder rather than being edited one by one. Questions and alerts
 * need the Asker, which is null until setAsker is called.
 */
#include "Fenmoor/Media/RecordMediaViewController.h"

#include "Fenmoor/Media/RecordFiles.h"
#include "Fenmoor/Media/RecordImageBrowserView.h"
#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QDebug>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

// Each class declares this role for itself; if the numbers drifted apart, the view would look for
// paths under a role the model does not fill, so the build stops instead.
static_assert(RecordBrowserModel::kPathRole == RecordImageBrowserView::kPathRole);

namespace {

const QString kSoundIcon = QStringLiteral("RecordSoundItem.png");

// Runs during static initialization, after kSoundIcon above it in this file, whose name it needs.
// Positions are fractions of the size asked for; only the corner radius is fixed.
const bool kImagesRegistered
    = fm::look::registerImage(kSoundIcon, QSizeF(64, 64), [](QPainter& p, const QSizeF& s) {
          p.setRenderHint(QPainter::Antialiasing);
          const double w = s.width();
          const double h = s.height();
          QPainterPath page;
          page.addRoundedRect(QRectF(w * 0.16, h * 0.06, w * 0.68, h * 0.88), 4, 4);
          p.fillPath(page, fm::look::grey(0.86));
          p.setPen(QPen(QColor(72, 88, 241), w * 0.045, Qt::SolidLine, Qt::RoundCap));
          // Full bar heights as fractions of the icon's, split evenly about the middle: at a
          // height of 64, 0.5 draws from 16 to 48.
          const double levels[] = {0.18, 0.34, 0.5, 0.28, 0.42, 0.22, 0.12};
          for (int i = 0; i < 7; ++i) {
              const double x = w * (0.29 + i * 0.07);
              const double half = h * levels[i] / 2;
              p.drawLine(QPointF(x, h * 0.5 - half), QPointF(x, h * 0.5 + half));
          }
      });

constexpr int kSmallIcon = 48;
constexpr int kLargeIcon = 160;

} // namespace

RecordMediaViewController::RecordMediaViewController(bool video, QWidget* parent)
    : QWidget(parent)
    , model_(new RecordBrowserModel(
          video ? RecordBrowserModel::Kind::Video : RecordBrowserModel::Kind::Audio, this))
    , view_(new RecordImageBrowserView(this))
{
    (void)kImagesRegistered;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    model_->setPlaceholder(fm::look::image(kSoundIcon, 2.0));
    view_->setModel(model_);
    connect(view_, &RecordImageBrowserView::shownRowsChanged, model_, &RecordBrowserModel::setShownRows);
    view_->setResizeMode(QListView::Adjust);
    view_->setWordWrap(true);
    view_->setFont(fm::look::uiFont(12));
    view_->setFrameShape(QFrame::NoFrame);
    QPalette pal = view_->palette();
    pal.setColor(QPalette::Base, fm::look::grey(0.16));
    pal.setColor(QPalette::Text, Qt::white);
    view_->setPalette(pal);
    view_->setAutoFillBackground(true);
    view_->viewport()->setAutoFillBackground(true);
    // A filter sees the view's key presses before the view handles them.
    view_->installEventFilter(this);
    zoomValueChange(0.4);
    setAccessibleName(video ? QStringLiteral("Recorded videos") : QStringLiteral("Recorded sounds"));
}

void RecordMediaViewController::updateRecordDirectoryPath(const QString& path)
{
    model_->updateRecordDirectoryPath(path);
}

void RecordMediaViewController::zoomValueChange(double value)
{
    // NaN would pass through clamp unchanged, so a value that is not finite is replaced first. For
    // 0.4, 48 + 112 * 0.4 = 92.8 rounds to 93, giving icons of 93 x 69 in tiles of 117 x 109.
    const double v = std::clamp(std::isfinite(value) ? value : 0.4, 0.0, 1.0);
    const int side = static_cast<int>(std::lround(kSmallIcon + (kLargeIcon - kSmallIcon) * v));
    view_->setIconSize(QSize(side, side * 3 / 4));
    view_->setGridSize(QSize(side + 24, side * 3 / 4 + 40));
}

bool RecordMediaViewController::loadRecord(const QString& path)
{
    const QString folder = model_->strRecordDirectoryPath();
    QString error;
    bool linked = false;
    const QString placed = RecordFiles::bringIn(path, folder, &linked, &error);
    if (placed.isEmpty()) {
        const char* step = bIsVideoRecordDirecotry() ? "Record Copy Video" : "Record Copy Audio";
        qWarning().noquote() << QStringLiteral("\nError In: %1\n%2\n%3")
                                    .arg(QStringLiteral("RecordMediaViewController::loadRecord"),
                                        QString::fromLatin1(step), error);
        // The log line above is written even when there is no asker to show an alert.
        if (asker_) {
            asker_->alert(QStringLiteral("The recording could not be added to the recordings."),
                QStringLiteral("%1\n\nThe recording on the timeline keeps its own file.").arg(error));
        }
        return false;
    }
    model_->relist();
    return true;
}

void RecordMediaViewController::deleteChosen()
{
    // Taken once, before the question, so the files deleted are those asked about. Without an
    // asker nobody can confirm, so nothing is deleted.
    const QStringList paths = view_->selectedPaths();
    if (paths.isEmpty() || !asker_) {
        return;
    }
    const QString message = paths.size() == 1
        ? QStringLiteral("Do you want to delete the recording \u201c%1\u201d?")
              .arg(QFileInfo(paths[0]).fileName())
        : QStringLiteral("Do you want to delete the %1 chosen recordings?").arg(paths.size());
    if (!asker_->confirm(message, QStringLiteral("YES"), QStringLiteral("NO"),
            QStringLiteral("The files are removed from the recordings folder."))) {
        return;
    }
    const RecordFiles::DeleteOutcome outcome = RecordFiles::deleteFiles(paths);
    // Done even after a partial failure, since other files may be gone, and before the alert.
    model_->relist();
    if (!outcome.failed.isEmpty()) {
        for (const QString& line : outcome.failed) {
            qWarning().noquote() << line;
        }
        asker_->alert(
            QStringLiteral("Some recordings could not be deleted."), outcome.failed.join(QLatin1Char('\n')));
    }
}

bool RecordMediaViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            deleteChosen();
            // The key is consumed even when nothing was chosen or the answer was no.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
