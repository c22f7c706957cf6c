#pragma once
// MotionNameWindowController: the sheet that asks for the name of a motion to save: a
// name field, "Done" (enabled while the name is not empty) and "Cancel", run window-modal
// on the panel's window. The motion panel asks through the MotionNameAsker interface, so
// tests answer in its place.
//
// Threads: GUI thread only.

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

class MotionNameAsker {
public:
    virtual ~MotionNameAsker() = default;
    // The name typed and confirmed with Done; none for Cancel.
    virtual std::optional<QString> askMotionName(QWidget* parent) = 0;
};

class MotionNameWindowController : public QDialog {
    Q_OBJECT
public:
    explicit MotionNameWindowController(QWidget* parent = nullptr);

    QLineEdit* edtName() const { return edtName_; }
    QPushButton* btnDone() const { return btnDone_; }
    const QString& strName() const { return strName_; }
    bool bDone() const { return bDone_; }

    // Empties the field, runs the sheet window-modal on `window` until Done or Cancel.
    void startRunningSheetOn(QWidget* window);

private:
    QLineEdit* edtName_;
    QPushButton* btnDone_;
    QString strName_;
    bool bDone_ = false;
};

// The real asker: the sheet on the parent's window.
class SheetMotionNameAsker : public MotionNameAsker {
public:
    std::optional<QString> askMotionName(QWidget* parent) override;
};
