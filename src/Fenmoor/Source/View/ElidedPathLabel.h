#pragma once
// ElidedPathLabel: a label that shows a path whole when it fits and otherwise cut in the
// middle, so both its start (the disk or home folder) and its end (the folder's own name,
// kept whole where it leaves room) stay readable; the whole path is its tool tip.
//
// Threads: GUI thread only.

#include <QLabel>

class ElidedPathLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedPathLabel(QWidget* parent = nullptr);

    void setPath(const QString& path);
    const QString& path() const { return path_; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();

    QString path_;
};
