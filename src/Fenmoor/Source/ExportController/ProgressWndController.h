#pragma once
// ProgressWndController: the window shown while an export runs: a bar, the percentage
// (1..98 %, ProgressWndLogic) and the time elapsed, ticking every second. Cancel and
// Escape end it, and so does the export coordinator when the export has finished
// (cancelExport). Closing the window (its title bar's button, the window manager's close)
// while the run goes on first asks whether to stop the export (setStopQuestion): Stop
// Export ends it as Cancel does, Cancel leaves it running with the window up. It is
// opened modal without a nested event loop (open()), which keeps the main window's
// shortcuts from it: the window's own Quit (Ctrl+Q) says `quitRequested`, for the main
// window's Quit. `ended` tells the coordinator, which cancels the running work.
//
// Threads: GUI thread only.

#include <QDialog>
#include <QTimer>

#include <functional>

class QAction;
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

    // What closing the window asks while the run goes on (under "Warning"): Stop Export
    // (the default) or Cancel.
    static inline const QString kStopMessage = QStringLiteral("Warning");
    static inline const QString kStopInformative
        = QStringLiteral("An export is running. Do you want to stop it? If you stop it, its unfinished "
                         "movie or DVD is removed.");
    static inline const QString kStopExportButton = QStringLiteral("Stop Export");
    static inline const QString kKeepButton = QStringLiteral("Cancel");

    explicit ProgressWndController(QWidget* parent = nullptr);

    // Asked when the window is closed while the run goes on: true stops the export,
    // false keeps it and the window. Without one, a close stops the export.
    void setStopQuestion(std::function<bool()> mayStop) { mayStop_ = std::move(mayStop); }
    // The window's Quit action (Ctrl+Q).
    QAction* quitAction() const { return quit_; }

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
    // Quit (Ctrl+Q) was chosen while the window was in front.
    void quitRequested();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* lblMaking_ = nullptr;
    QProgressBar* pIndProgressShow_ = nullptr;
    QLabel* lblProgressShow_ = nullptr;
    QLabel* lblShowUsedTime_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QAction* quit_ = nullptr;
    std::function<bool()> mayStop_;
    QTimer timerUsed_;
    int usedTime_ = 0;
    double bar_ = 0.0;
    bool running_ = false;
    bool stopping_ = false;
    bool checking_ = false;
    QString making_ = kMakingMovie;
};
