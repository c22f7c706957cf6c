#pragma once
// ImportWaitWndController: the small window-modal window over the main window while a
// save or an export waits for a sound import under way (ImportWaitLogic): what is being
// added, an indeterminate bar, and Cancel, which stops the wait (Escape too); the import
// itself goes on.
//
// Threads: GUI thread only.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class ImportWaitWndController : public QDialog {
    Q_OBJECT
public:
    static inline const QString kWindowTitle = QStringLiteral("Adding Sound");
    static inline const QString kAddingMusic = QStringLiteral("Adding music\u2026");
    static inline const QString kAddingVoiceover = QStringLiteral("Adding the voice-over\u2026");
    static inline const QString kGoesOnAfter
        = QStringLiteral("What you asked for goes on once it is on the timeline.");

    explicit ImportWaitWndController(QWidget* parent = nullptr);

    // Shown (or kept up) saying `what` is being added.
    void showWaiting(const QString& what);

    QLabel* label() const { return label_; }
    QProgressBar* progressBar() const { return bar_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    // Cancel or Escape: the waiting steps are stopped.
    void cancelled();

protected:
    void reject() override;

private:
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
