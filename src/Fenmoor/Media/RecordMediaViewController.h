#pragma once
// RecordMediaViewController: a recordings page of the media panel: the files of one
// recordings folder ("RecordAudio" or "RecordVideo") as icons with their titles, to drag
// onto the tracks (RecordImageBrowserView). Video files show their first frame, sounds
// an icon; the zoom sets the icon size.
//
// Delete (or Backspace) asks first, then deletes the chosen files (regular files only,
// never a folder; a file already gone is skipped) and lists the folder again; a file
// that cannot be deleted stays listed and the alert says which and why. A finished
// recording comes in by hard link, else by copy, under a free name, and the page lists
// its folder again either way.
//
// Threads: GUI thread only (the listing and the thumbnails come from RecordBrowserModel's
// jobs).

#include "Fenmoor/Media/RecordBrowserModel.h"

#include <QWidget>

class RecordImageBrowserView;
namespace fm {
class Asker;
}

class RecordMediaViewController : public QWidget {
    Q_OBJECT
public:
    explicit RecordMediaViewController(bool video, QWidget* parent = nullptr);

    void setAsker(fm::Asker* asker) { asker_ = asker; }

    void updateRecordDirectoryPath(const QString& path);
    QString strRecordDirectoryPath() const { return model_->strRecordDirectoryPath(); }
    bool bIsVideoRecordDirecotry() const { return model_->kind() == RecordBrowserModel::Kind::Video; }
    // 0..1: from small icons to large ones.
    void zoomValueChange(double value);
    // Brings a finished recording into the folder (link, else copy; a free name) and
    // lists the folder again. False, with an alert, when neither worked.
    bool loadRecord(const QString& path);
    // Asks, then deletes the chosen recordings.
    void deleteChosen();

    RecordBrowserModel* model() const { return model_; }
    RecordImageBrowserView* vRecordImageBrowserView() const { return view_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RecordBrowserModel* model_;
    RecordImageBrowserView* view_;
    fm::Asker* asker_ = nullptr;
};
