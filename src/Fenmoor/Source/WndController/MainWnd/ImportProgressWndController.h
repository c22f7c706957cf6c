#pragma once
// ImportProgressWndController: the import progress sheet over the main window (a
// window-modal dialog with a bar on grey 0.3). startProgress shows it with the count
// (negative: unknown, the bar creeps by itself to 98 %), finishOneItemAdd moves the bar a
// step, endProgress takes it down. Rules in ImportProgressLogic.
//
// Threads: GUI thread only (the main window hops here from the import thread).

#include "Fenmoor/Shell/ImportProgressLogic.h"

#include <QDialog>
#include <QTimer>

class QProgressBar;

class ImportProgressWndController : public QDialog {
    Q_OBJECT
public:
    static inline const QString kWindowTitle = QStringLiteral("Importing");
    // The bar's resolution: values 0 to kBarRange.
    static constexpr int kBarRange = 1000;

    explicit ImportProgressWndController(QWidget* parent = nullptr);

    void startProgress(int count);
    void finishOneItemAdd();
    void timerProgress();
    void endProgress();
    bool isStartProgress() const { return logic_.isStartProgress(); }

    double value() const { return logic_.value(); }
    QProgressBar* progressBar() const { return pIndImportProgress_; }
    const QTimer& tickTimer() const { return timerForProgress_; }

private:
    void showValue();

    fm::ImportProgressLogic logic_;
    QProgressBar* pIndImportProgress_ = nullptr;
    QTimer timerForProgress_;
};
