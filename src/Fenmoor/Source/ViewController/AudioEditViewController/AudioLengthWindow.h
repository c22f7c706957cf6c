#pragma once
// AudioLengthWindow: the audio editor's repeat-count window, run modally (exec). OK hands
// the count's text to the editor's check: taken, the window closes with Accepted; refused,
// the alert "Please input 1 - 9 number ." with "OK" goes through the asker and the window
// stays. Cancel, Escape and the close box close it with Rejected and change nothing.
//
// Threads: GUI thread only. The asker is the caller's and must outlive the window.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace fm {
class Asker;
}

class AudioLengthWindow : public QDialog {
    Q_OBJECT
public:
    static inline const QString kWindowTitle = QStringLiteral("Repeat");

    // `take` answers whether the text is a count it took.
    AudioLengthWindow(std::function<bool(const QString&)> take, QWidget* parent = nullptr);

    void setAsker(fm::Asker* asker) { asker_ = asker; }
    void okAudioLength();
    void cancelAudiolength();

    QLineEdit* edtLengthCount_() const { return count_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    std::function<bool(const QString&)> take_;
    fm::Asker* asker_ = nullptr;
    QLineEdit* count_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
