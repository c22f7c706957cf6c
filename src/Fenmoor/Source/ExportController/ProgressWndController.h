#pragma once
// ProgressWndController: the window shown while an export runs: a bar, the percentage
// (1..98 %, ProgressWndLogic) and the time elapsed, ticking every second. Cancel, Escape
// or closing the window end it, and so does the export coordinator when the export has
// finished (cancelExport). It is opened modal without a nested event loop (open());
// `ended` tells the coordinator, which cancels the running work.
//
// Threads: GUI thread only.

#include <QDialog>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressWndController : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static inline const QString kWindowTitle = QStringLiteral("Exporting");
    // What the window says it makes.
    static inline const QString kMakingMovie = QStringLiteral("Exporting your movie\u2026");
    static inline const QString kMakingDVD = QStringLiteral("Making your DVD\u2026");
    // Said while the run checks its files before its first frame.
    static inline const QString kChecking = QStringLiteral("Checking the photos and clips\u2026");

    explicit ProgressWndController(QWidget* parent = nullptr);

    // Shows 0, restarts the elapsed clock.
    void startExport();
    // Whether the run makes a DVD (else a movie): the words over the bar.
    void setMakesDVD(bool dvd);
    QString makingText() const;
    // While the run checks its files: the words over the bar say so (Cancel ends the run
    // as ever); then they say what it makes again. startExport ends it.
    void setChecking(bool checking);
    bool isChecking() const { return checking_; }
    // p in 0..1.
    void showConverteredProgress(double p);
    // Stops the clock and ends the window; `ended` follows once per run.
    void cancelExport();
    // After the run has ended, while its work still stops: the window (up again if it was
    // closed) says `words` in place of what it makes, without its bar's numbers and its
    // Cancel. hideStopping takes it down; the next startExport makes it a progress
    // window again.
    void showStopping(const QString& words);
    void hideStopping();
    bool isStopping() const { return stopping_; }
    // One tick of the elapsed clock.
    void hadUsedTime();

    bool isRunning() const { return running_; }
    int usedTime() const { return usedTime_; }
    QString percentText() const;
    QString elapsedText() const;
    double barValue() const { return bar_; }
    QPushButton* cancelButton() const { return cancel_; }
    QTimer& timer() { return timerUsed_; }

signals:
    void ended();

protected:
    void reject() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* lblMaking_ = nullptr;
    QProgressBar* pIndProgressShow_ = nullptr;
    QLabel* lblProgressShow_ = nullptr;
    QLabel* lblShowUsedTime_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer timerUsed_;
    int usedTime_ = 0;
    double bar_ = 0.0;
    bool running_ = false;
    bool stopping_ = false;
    bool checking_ = false;
    QString making_ = kMakingMovie;
};
