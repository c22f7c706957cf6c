#pragma once
// CustomExportSizeWndController: the sheet in which the person types an output size.
// Each field is checked when its editing ends (digits, 30..3000, a multiple of 4:
// CustomExportSizeRules); a failure is said in an alert, after which the field gets back
// the text it held when editing began. Apply checks what is still being edited and
// closes with result 0 only when nothing failed; Cancel closes with -1001. Open it with
// open() (window-modal, no nested loop) after initExportInterface, and read
// getExportSize when it finished with 0.
//
// Threads: GUI thread only. The asker is the caller's and must outlive the sheet.

#include <QDialog>
#include <QSizeF>

class QLineEdit;
class QPushButton;

namespace fm {
class Asker;
}

class CustomExportSizeWndController : public QDialog {
    Q_OBJECT
public:
    static constexpr int kApplied = 0;
    static constexpr int kCancelled = -1001;
    static inline const QString kWindowTitle = QStringLiteral("Custom Size");

    explicit CustomExportSizeWndController(fm::Asker& asker, QWidget* parent = nullptr);

    void initExportInterface(const QSizeF& size);
    QSizeF getExportSize() const;
    void exportSizeSetApply();
    void exportSizeSetCancel();
    // A field's editing began / ended (focus in, Return or focus out).
    void controlTextDidBeginEditing(QLineEdit* field);
    void controlTextDidEndEditing(QLineEdit* field);

    QLineEdit* edtWidth_() const { return width_; }
    QLineEdit* edtHeight_() const { return height_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool isInPutSizeError_() const { return inputError_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    struct Field {
        QString strTemp_; // the text when editing began
        QString checked; // the text last found good
    };
    Field& fieldOf(QLineEdit* field);

    fm::Asker& asker_;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
    Field widthField_;
    Field heightField_;
    bool inputError_ = false;
};
