#pragma once
// ExportMenuViewController: the export menu, a pop-up of five 180 x 40 tiles
// (SingleExportItemView) on a rounded, translucent black ground. A tile lights up under
// the mouse ("MenuBack.png", its title from grey 0.6 to 0.9); a click sends the tile's
// action to the delegate, then closeExportMenu. Titles too long for a tile are cut in
// the middle.
//
// Threads: GUI thread only. The delegate is not owned.

#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

class ExportMenuDelegate {
public:
    virtual ~ExportMenuDelegate() = default;
    virtual void ExportBurnDVD() { }
    virtual void ExportiTunes() { }
    virtual void ExportMovie() { }
    virtual void ExportFacebook() { }
    virtual void ExportYouTube() { }
    virtual void closeExportMenu() { }
};

class SingleExportItemView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 180;
    static constexpr int kHeight = 40;

    SingleExportItemView(QString title, QString imageName, QWidget* parent);
    void setDelegate(ExportMenuDelegate* delegate) { delegate_ = delegate; }
    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    bool isMouseEntered() const { return isMouseEntered_; }
    void setMouseEntered(bool entered);
    // The tile's image rectangle and title rectangle, Qt's y-down.
    QRect imageRect() const;
    QRect titleRect() const;
    // The title as drawn (middle-truncated to the title rectangle).
    QString shownTitle() const;
    // What a click does.
    void performClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString title_;
    QString imageName_;
    ExportMenuDelegate* delegate_ = nullptr;
    bool isMouseEntered_ = false;
};

class ExportMenuViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 2;

    explicit ExportMenuViewController(QWidget* parent = nullptr);
    void setDelegate(ExportMenuDelegate* delegate);
    // Tiles in the order made: the first is the lowest.
    const std::vector<SingleExportItemView*>& tiles() const { return tiles_; }
    SingleExportItemView* tileWithTitle(const QString& title) const;
    // Shows the menu as a pop-up under (or, without room, over) the anchor.
    void popUpBy(QWidget* anchor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<SingleExportItemView*> tiles_;
};
