#pragma once
// ExportWndLogic: the rules of the export window for one target: what it shows per
// target, its heights, the resolution hint, the frame and bit rates offered, the output
// paths (never an existing file: "Movie_1.mov", "Movie_2.mov", ...), the DVD choices
// (burn type, menu, template page per aspect, TV system from the locale's territory),
// the disc estimate and status, and the checks of Share. The window
// (ExportWndController) shows what this says and reads its settings from it.
//
// Names become file names in the chosen folder: a name with "/" or NUL, or "." or "..",
// is refused, so nothing is written outside that folder. A DVD name also becomes the
// disc's volume name, which holds 32 bytes: longer UTF-8 is refused with its own alert.
//
// Threads: GUI thread only.

#include "Fenmoor/Source/ExportController/ExportBurner.h"
#include "Fenmoor/Source/ExportController/ExportFolder.h"

#include <QColor>
#include <QLocale>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DVDMenu;

namespace fm::exporting {

// DVDSaveType: what a DVD export makes.
enum DVDSaveType : int { kBurnToDisc = 0, kDVDFolder = 1, kDVDMediaFolder = 2, kISOImage = 3 };

struct FrameRate {
    int32_t framerate = 30; // ticks per second
    int32_t frameTime = 1; // ticks per frame
    bool operator==(const FrameRate&) const = default;
};

struct DiscStatus {
    QString text;
    QColor colour;
    bool canBurn = false;
};

class ExportWndLogic {
public:
    static constexpr int kMovieHeight = 468;
    static constexpr int kDVDHeight = 460;
    static constexpr int kDVDMenuHeight = 560;
    static constexpr int kTileWidth = 120;
    static constexpr int kTileHeight = 90;
    static constexpr int kTileStep = 125;
    static constexpr int kTileMargin = 5;
    static constexpr int kDVDNameCharacters = 31;
    static constexpr int kVolumeNameBytes = 32;

    static inline const QString kNoDevice = QStringLiteral("NO Device.");
    static inline const QString kNoDisc = QStringLiteral("No disc, please insert a blank disc.");
    static inline const QString kNotBlank = QStringLiteral("Disc not blank, please insert a blank disc.");
    static inline const QString kNoSpace = QStringLiteral("Disc space is not enough.");
    static inline const QString kReady = QStringLiteral("Ready to burn");
    static inline const QString kNoVideoName = QStringLiteral("Please input video name .");
    static inline const QString kNoDVDName = QStringLiteral("Please input DVD name .");
    static inline const QString kDVDNameTooLong
        = QStringLiteral("DVD Name is too long , the max length is 31 chars .");
    static inline const QString kDVDNameTooManyBytes
        = QStringLiteral("DVD Name is too long for a disc: it holds 32 bytes, and accented letters or other "
                         "scripts take two or "
                         "more bytes each.");
    static inline const QString kNotWritable
        = QStringLiteral("The export path haven't write permission,  please change the export path .");
    // %1 the folder.
    static inline const QString kNoFolder = QStringLiteral(
        "The export folder \u201c%1\u201d does not exist and cannot be made. Please choose another folder.");
    static inline const QString kNotAFolder = QStringLiteral(
        "The export folder \u201c%1\u201d is a file, not a folder. Please choose another folder.");
    static inline const QString kBadName
        = QStringLiteral("The name \u201c%1\u201d cannot be used: a name cannot contain \u201c/\u201d or be "
                         "\u201c.\u201d or \u201c..\u201d.");
    static inline const QString kEraseQuestion = QStringLiteral("The disc in the burner holds data.");
    static inline const QString kEraseInformative
        = QStringLiteral("Burning the DVD erases everything on it. Do you want to erase the disc and burn?");
    static inline const QString kEraseButton = QStringLiteral("Erase and Burn");
    static inline const QString kCancelButton = QStringLiteral("Cancel");
    static inline const QString kTempTitleName = QStringLiteral("tempVideo.dvd");

    // dataFolder: where both folders start; tempFolder: where a DVD's title is converted.
    ExportWndLogic(QString dataFolder, QString tempFolder, QLocale::Territory territory);

    // --- the target ---
    void shareVideoFormat(int shareType, double videoLength);
    int shareType_() const { return type_; }
    bool isDVD() const { return type_ == 0; }
    QString windowTitle() const;
    int windowHeight() const;

    // --- movie settings ---
    QString videoName;
    QString savePath;
    int formatIndex = 0;
    int frameRateIndex = 0;
    int bitRateIndex = 0;
    QStringList formats() const;
    static const QStringList& frameRateTitles();
    static const QStringList& bitRateTitles();
    // The rate as its title reads (29.97), and exactly (30000 / 1001).
    float frameRate_() const;
    FrameRate exactFrameRate() const;
    static std::optional<FrameRate> frameRateOfTitle(const QString& title);
    // kbit/s.
    float bitRate_() const;
    QString resolutionHint(const QSizeF& exportSize) const;

    // --- DVD settings ---
    QString dvdName;
    QString saveDVDFolder;
    int saveDVDType_ = kBurnToDisc;
    bool exportDVDHaveMenu_ = true;
    int tvStandardType_ = 0; // 0 NTSC, 1 PAL
    int dvdZoomType_ = 1; // 0 4:3, 1 16:9
    int64_t totalUsedSpace_ = 0;
    static int defaultTVStandard(QLocale::Territory territory);
    // The bytes a timeline of that length needs on a disc.
    static int64_t discEstimate(double seconds);
    DiscStatus discStatus(const ExportBurner& burner) const;

    // --- menu template pages ---
    void setMenuPages(std::vector<std::shared_ptr<DVDMenu>> pages);
    // The pages of the chosen aspect, one tile each, in catalogue order.
    const std::vector<std::shared_ptr<DVDMenu>>& tilePages() const { return tilePages_; }
    int chosenTile() const { return chosenTile_; }
    std::shared_ptr<DVDMenu> chooseDVDMenu_() const { return chosen_; }
    void chooseMenuItem(int tile);
    // Shows the other aspect's tiles, keeping the chosen template by name when it has a
    // page there; else the earlier choice stays.
    void setAspect(int aspect);
    // (all pages / 2) * 125 + 5.
    int tileStripWidth() const;

    // --- output paths ---
    // The movie's path, numbered past existing files; for the DVD the title in the
    // temporary folder.
    QString getVideoPath() const;
    // The DVD's folder or image, numbered likewise; empty for a disc.
    QString saveDVDPath_() const;

    // --- Share ---
    // The first problem, as its alert text; empty when the export may start. The folder
    // written into is checked (and made, where it is missing) last, by `folder`.
    QString shareProblem(const FolderCheck& folder) const;
    // What stands in the way of writing into `path`, as its alert text; empty when nothing.
    static QString folderProblem(FolderState state, const QString& path);
    static bool isSafeName(const QString& name);

private:
    QString pathNumberedPast(const QString& folder, const QString& base, const QString& extension) const;
    void loadTiles();

    int type_ = 2;
    double videoLength_ = 0.0;
    QString tempFolder_;
    std::vector<std::shared_ptr<DVDMenu>> pages_;
    std::vector<std::shared_ptr<DVDMenu>> tilePages_;
    int chosenTile_ = -1;
    std::shared_ptr<DVDMenu> chosen_;
};

} // namespace fm::exporting
