#pragma once
// The export window's two background views: ExportMiddleBackView behind the target's
// settings and ExportBottomBackBiew behind the Share and Cancel row, each drawing its
// image ("ExportMiddle.png", "ExportBottom.png") stretched over its bounds. The images
// are drawn by code (a shipped file of the same name takes their place): the settings
// area a soft top-lit grey, the bottom strip a darker band under a light rule.
//
// Threads: GUI thread only.

#include <QString>
#include <QWidget>

class ExportImageBackView : public QWidget {
    Q_OBJECT
public:
    ExportImageBackView(QString imageName, QWidget* parent);
    const QString& imageName() const { return imageName_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString imageName_;
};

class ExportMiddleBackView : public ExportImageBackView {
    Q_OBJECT
public:
    static inline const QString kImage = QStringLiteral("ExportMiddle.png");
    explicit ExportMiddleBackView(QWidget* parent = nullptr)
        : ExportImageBackView(kImage, parent)
    { }
};

class ExportBottomBackBiew : public ExportImageBackView {
    Q_OBJECT
public:
    static inline const QString kImage = QStringLiteral("ExportBottom.png");
    // The bottom border's height, points.
    static constexpr int kBorder = 30;
    explicit ExportBottomBackBiew(QWidget* parent = nullptr)
        : ExportImageBackView(kImage, parent)
    { }
};
