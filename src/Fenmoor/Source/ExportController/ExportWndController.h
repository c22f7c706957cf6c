#pragma once
// ExportWndController: the export window for one target. For a movie: its name and
// folder, the format list (which only changes the resolution hint), the frame and bit
// rates, and the hint. For the DVD: the burn type, the burner and the disc status, the
// DVD name and folder, the menu switch with one tile (SingleMenuView) per menu template
// page of the chosen aspect, the aspect and the TV system. The rules are
// ExportWndLogic's; this window shows them and keeps the logic's settings in step with
// its controls. Share runs the checks (an alert for the first that fails; a disc that
// holds data is erased only when the person agrees), then closes with accept(): the
// export coordinator starts the export on `accepted` and reads the settings from
// logic(). The window keeps the desktop's title bar, titled with the target.
//
// Threads: GUI thread only. The burner, asker, chooser and desktop services are the
// caller's and must outlive the window.

#include "Fenmoor/Source/ExportController/ExportBurner.h"
#include "Fenmoor/Source/ExportController/ExportWndLogic.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class DVDMenu;
class ExportBottomBackBiew;
class ExportMiddleBackView;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class ElidedPathLabel;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class ExportWndController;

namespace fm {
class Asker;
class DesktopServices;
class FileChooser;
} // namespace fm

// One menu template tile: the page's picture, and a yellow frame when chosen.
class SingleMenuView : public QWidget {
    Q_OBJECT
public:
    SingleMenuView(ExportWndController& window, int index, std::shared_ptr<DVDMenu> page, QWidget* parent);
    bool isChoose_() const;
    // The bounds inset by 10, where the picture is fitted.
    QRect imageRect() const;
    const std::shared_ptr<DVDMenu>& dvdMenu() const { return page_; }
    void chooseTheItem();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ExportWndController& window_;
    int index_;
    std::shared_ptr<DVDMenu> page_;
};

class ExportWndController : public QDialog, public ExportBurnerListener {
    Q_OBJECT
public:
    static constexpr int kWidth = 540;

    struct Services {
        ExportBurner* burner = nullptr; // required
        fm::Asker* asker = nullptr; // required
        fm::FileChooser* chooser = nullptr; // required
        fm::DesktopServices* desktop = nullptr; // required
        QString dataFolder;
        QString tempFolder;
        QLocale::Territory territory = QLocale::AnyTerritory;
        // The menu template pages, asked for the first time the DVD target is shown.
        std::function<std::vector<std::shared_ptr<DVDMenu>>()> menuPages;
        // Share's check of the folder written into, which makes a missing one
        // (prepareExportFolder unless given).
        fm::exporting::FolderCheck prepareFolder;
    };

    explicit ExportWndController(Services services, QWidget* parent = nullptr);
    ~ExportWndController() override;

    // Sets the window up for a target before it is opened.
    void shareVideoFormat(int shareType, double videoLength, const QSizeF& exportSize);
    fm::exporting::ExportWndLogic& logic() { return logic_; }
    const fm::exporting::ExportWndLogic& logic() const { return logic_; }

    // --- actions of the controls ---
    void share();
    void cancel();
    void changePath();
    void openPath();
    void changeDVDOuputDir();
    void openDVDOutputDir();
    void burnTypeChanged(int type);
    void dvdDeviceChanged(int index);
    void chooseHaveDVDMenu(bool withMenu);
    void dvdMenuModeChanged(int aspect);
    void chooseMenuItem(int tile);
    void chooseVideoFormat(int index);
    void updateDVDBurnStatus();
    void initDVDDeviceName();
    // A tile's picture, made once per page.
    QImage thumbnailOf(const std::shared_ptr<DVDMenu>& page);

    // ExportBurnerListener
    void devicesDidChanged() override;
    void deviceStatusDidChanged() override;

    // --- controls (tests, the gallery) ---
    QLineEdit* edtVideoName() const { return edtVideoName_; }
    ElidedPathLabel* lblSavePath() const { return lblSavePath_; }
    QLabel* lblExportType() const { return lblExportType_; }
    QLabel* lblExportInfo() const { return lblExportInfo_; }
    QComboBox* popVideoFormat() const { return popVideoFormat_; }
    QComboBox* popFrameRate() const { return popFrameRate_; }
    QComboBox* popBitRate() const { return popBitRate_; }
    QLabel* lblResolution() const { return lblResolution_; }
    QPushButton* btnShare() const { return btnShare_; }
    QComboBox* popBurnType() const { return popBurnType_; }
    QComboBox* popDeviceName() const { return popDeviceName_; }
    QLineEdit* edtDVDName() const { return edtDVDName_; }
    ElidedPathLabel* lblSaveDVDPath() const { return lblSaveDVDPath_; }
    QCheckBox* btnAddMenu() const { return btnAddMenu_; }
    QLabel* lblBurnStart() const { return lblBurnStart_; }
    QWidget* menuShowBackView() const { return menuShowBackView_; }
    QWidget* menuBackView() const { return menuBackView_; }
    QWidget* burnDVDView() const { return burnDVDView_; }
    QWidget* burnISOView() const { return burnISOView_; }
    QWidget* exportVideoView() const { return exportVideoView_; }
    QWidget* exportDVDView() const { return exportDVDView_; }
    ExportMiddleBackView* middleBackView() const { return middleBackView_; }
    ExportBottomBackBiew* bottomBackView() const { return bottomBackView_; }
    QRadioButton* aspectButton(int aspect) const;
    QRadioButton* tvButton(int standard) const;
    const std::vector<SingleMenuView*>& tiles() const { return tiles_; }
    bool canBurn() const { return canBurn_; }
    void setCanBurn(bool can);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMovieView();
    void buildDVDView();
    void loadMenuView();
    void flushResolution();
    void flushDVDMenuShow();
    void applyHeight();
    void selectDVDDeviceWithIndex(int index);
    // Shown, and the modal window on top (no busy window or alert over it).
    bool isOnTop() const;
    static QString shownFolder(const QString& folder);

    Services services_;
    fm::exporting::ExportWndLogic logic_;
    QSizeF exportSize_;
    bool pagesLoaded_ = false;
    bool canBurn_ = true;
    QHash<const DVDMenu*, QImage> thumbnails_;

    QStackedWidget* backView_ = nullptr;
    QWidget* exportVideoView_ = nullptr;
    QWidget* exportDVDView_ = nullptr;
    QPointer<QWidget> watchedOwner_; // its owner window, watched while this window is up
    QScrollArea* middleScroll_ = nullptr; // around the settings
    ExportMiddleBackView* middleBackView_ = nullptr;
    ExportBottomBackBiew* bottomBackView_ = nullptr;
    QLabel* imgExportType_ = nullptr;
    QLabel* lblExportType_ = nullptr;
    QLabel* lblExportInfo_ = nullptr;
    QLineEdit* edtVideoName_ = nullptr;
    ElidedPathLabel* lblSavePath_ = nullptr;
    QComboBox* popVideoFormat_ = nullptr;
    QComboBox* popFrameRate_ = nullptr;
    QComboBox* popBitRate_ = nullptr;
    QLabel* lblResolution_ = nullptr;
    QPushButton* btnShare_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QComboBox* popBurnType_ = nullptr;
    QComboBox* popDeviceName_ = nullptr;
    QLineEdit* edtDVDName_ = nullptr;
    ElidedPathLabel* lblSaveDVDPath_ = nullptr;
    QCheckBox* btnAddMenu_ = nullptr;
    QWidget* burnDVDView_ = nullptr;
    QWidget* burnISOView_ = nullptr;
    QLabel* lblBurnStart_ = nullptr;
    QWidget* menuShowBackView_ = nullptr;
    QScrollArea* menuScroll_ = nullptr;
    QWidget* menuBackView_ = nullptr;
    QButtonGroup* matZoomSize_ = nullptr;
    QButtonGroup* matTVStandard_ = nullptr;
    std::vector<SingleMenuView*> tiles_;
};
