#pragma once
// MaxHelpViewController: what the motion panel's Max switch means, in a small pop-up
// that closes when the person clicks elsewhere.
//
// Threads: GUI thread only.

#include <QFrame>

class MaxHelpViewController : public QFrame {
    Q_OBJECT
public:
    explicit MaxHelpViewController(QWidget* parent = nullptr);

    // Shows the pop-up below `anchor` (above it when the screen has no room below).
    void showRelativeTo(QWidget* anchor);

    static QString helpText();
};
