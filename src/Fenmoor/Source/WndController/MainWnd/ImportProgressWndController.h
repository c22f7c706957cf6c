#pragma once
// ImportProgressWndController: the import progress sheet over the main window (a
// window-modal dialog with a bar on grey 0.3, and Cancel). startProgress shows it with the
// count (negative: unknown, the bar creeps by itself to 98 %), finishOneItemAdd moves the
// bar a step, itemProgress within a step (a long recording read through), endProgress
// takes it down. Cancel (or Escape) tells `cancelled`: the import stops, and ends the run
// itself. Rules in ImportProgressLogic.
//
// Threads: GUI thread only (the main window hops here from the import thread).

#include "Fenmoor/Shell/ImportProgressLogic.h"

#include <QDialog>
#include <QTimer>

class QProgressBar;
class QPushButton;

class ImportProgressWndController : public QDialog {
    Q_OBJECT
public:
    static inline const QString kWindowTitle = QStringLiteral("Importing");
    // The bar's resolution: values 0 to kBarRange.
    static constexpr int kBarRange = 1000;

    explicit ImportProgressWndController(QWidget* parent = nullptr);

    void startProgress(int count);
    void finishOneItemAdd();
    void itemProgress(double fraction);
    void timerProgress();
    void endProgress();
    bool isStartProgress() const { return logic_.isStartProgress(); }

    double value() const { return logic_.value(); }
    QProgressBar* progressBar() const { return pIndImportProgress_; }
    QPushButton* cancelButton() const { return cancel_; }
    const QTimer& tickTimer() const { return timerForProgress_; }

signals:
    // Cancel or Escape, while a run is up.
    void cancelled();

protected:
    void reject() override;

private:
    void showValue();

    fm::ImportProgressLogic logic_;
    QProgressBar* pIndImportProgress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer timerForProgress_;
};
