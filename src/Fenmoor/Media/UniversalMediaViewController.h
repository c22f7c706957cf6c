#pragma once
// UniversalMediaViewController: the media panel of the main window: four pages behind
// four tabs (0 media browser, 1 recorded sounds, 2 recorded videos, 3 projects), one
// page shown at a time, starting on projects. It is the panel half of the project
// store: the project list shows the store's records and sends it the person's requests.
//
// Placing it (the main window):
//     auto* panel = new UniversalMediaViewController(&store, &asker);
//     panel->initialyExpandMainItem(0, 0, 0.4);
//     panel->updateRecordAudioDirectory(dataFolder + "/RecordAudio");
//     panel->updateRecordVideoDirecotry(dataFolder + "/RecordVideo");
//     mainWindow.setMediaPanel(panel);
// and hand finished voice-over recordings to loadReocrdAudio, recorded videos to
// loadReocrdVideo (invokable by name, as is switchToMediaBrowserType).
// The store may also be connected later with setProjectStore().
//
// Threads: GUI thread only.

#include "Fenmoor/Media/ProjectStore.h"

#include <QPointer>
#include <QWidget>

#include <array>

class MediaBrowserViewController;
class ProjectInfoSetViewController;
class QLabel;
class QStackedLayout;
class QToolButton;
class RecordMediaViewController;
class TopItemBackView;
namespace fm {
class Asker;
}

class UniversalMediaViewController : public QWidget {
    Q_OBJECT
public:
    enum MediaBrowserType { MediaBrowser = 0, RecordAudio = 1, RecordVideo = 2, Projects = 3 };

    explicit UniversalMediaViewController(ProjectStore* store, fm::Asker* asker, QWidget* parent = nullptr);

    // The store the project list shows and asks (data source and delegate).
    void setProjectStore(ProjectStore* store);

    void initialyExpandMainItem(int mainItem, int subItem, double zoomRatio);
    void updateRecordAudioDirectory(const QString& path);
    void updateRecordVideoDirecotry(const QString& path);
    // A finished recording, brought into its recordings folder (link, else copy).
    Q_INVOKABLE bool loadReocrdAudio(const QString& path);
    Q_INVOKABLE bool loadReocrdVideo(const QString& path);
    // The tab action of that page; other values do nothing.
    Q_INVOKABLE void switchToMediaBrowserType(int type);
    void startDisplaying() { show(); }
    void endDisplaying() { hide(); }

    int enumMediaBrowserType() const { return enumMediaBrowserType_; }
    MediaBrowserViewController* mediaBrowser() const { return vCtrlMediaBrowser_; }
    RecordMediaViewController* vCtrlRecordAudioBrowserController() const { return vCtrlRecordAudio_; }
    RecordMediaViewController* vCtrlRecordVideoBrowserController() const { return vCtrlRecordVideo_; }
    ProjectInfoSetViewController* vCtrlProjectInfoBrowserController() const { return vCtrlProjectInfo_; }
    TopItemBackView* tabBack(int type) const;
    QToolButton* tabButton(int type) const;
    QLabel* tabLabel(int type) const;
    QWidget* page(int type) const;

    // Label colours of a chosen tab and of the others.
    static QColor chosenLabelColour() { return QColor(72, 88, 241); }
    static QColor plainLabelColour() { return QColor(183, 183, 183); }
    // The button image of a tab ("TopMedia.png", or "TopMedia2.png" when chosen).
    static QString tabImageName(int type, bool chosen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tab {
        TopItemBackView* back = nullptr;
        QToolButton* button = nullptr;
        QLabel* label = nullptr;
        QWidget* page = nullptr;
    };
    void setTabChosen(int type, bool chosen);

    std::array<Tab, 4> tabs_;
    QStackedLayout* vBackView_;
    MediaBrowserViewController* vCtrlMediaBrowser_;
    RecordMediaViewController* vCtrlRecordAudio_;
    RecordMediaViewController* vCtrlRecordVideo_;
    ProjectInfoSetViewController* vCtrlProjectInfo_;
    QPointer<ProjectStore> store_;
    int enumMediaBrowserType_ = -1;
};
