/*
 * Holds the settings of one export and derives from them what the window shows and what the export
 * writes: rates, hints, disc state, menu tiles, output paths and the first problem that blocks
 * sharing. shareVideoFormat() picks the target, and most later answers branch on it. The menu
 * pages are filtered by aspect into tiles, with the chosen page and its tile index kept side by
 * side. Paths are worked out anew on each call, so they follow the current names and folders.
 */
#include "Fenmoor/Source/ExportController/ExportWndLogic.h"

#include "Fenmoor/Source/ExportController/ExportTargets.h"
#include "QuorvinDVDMake/DVDMenu.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

#include <utility>

namespace fm::exporting {

namespace {

// The name less its extension: "Movie.mp4" -> "Movie"; a name without one stays.
QString withoutExtension(const QString& name)
{
    // Only the last dot counts, so "a.b.mov" gives "a.b". A leading dot is not an extension:
    // ".clip" has its dot at 0 and stays whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

bool exists(const QString& path)
{
    const QFileInfo info(path);
    // QFileInfo::exists() follows links and is false for a broken one, so the link itself is
    // tested too; its name is taken all the same.
    return info.exists() || info.isSymLink();
}

} // namespace

// savePath copies dataFolder before saveDVDFolder moves from it. Members initialise in the order
// the class declares them, so savePath has to stay declared first.
ExportWndLogic::ExportWndLogic(QString dataFolder, QString tempFolder, QLocale::Territory territory)
    : savePath(dataFolder)
    , saveDVDFolder(std::move(dataFolder))
    , tvStandardType_(defaultTVStandard(territory))
    , tempFolder_(std::move(tempFolder))
{
    // The defaults are looked up by title, so they survive a reordering of the lists; a title that
    // is dropped would give -1.
    frameRateIndex = static_cast<int>(frameRateTitles().indexOf(QStringLiteral("30")));
    bitRateIndex = static_cast<int>(bitRateTitles().indexOf(QStringLiteral("8000")));
}

void ExportWndLogic::shareVideoFormat(int shareType, double videoLength)
{
    // An unknown target leaves the previous one and its settings untouched, which the lookups
    // through target(type_) rely on, as they dereference the result unchecked.
    if (!target(shareType)) {
        return;
    }
    type_ = shareType;
    formatIndex = 0;
    videoLength_ = videoLength;
    if (isDVD()) {
        totalUsedSpace_ = discEstimate(videoLength);
    }
}

QString ExportWndLogic::windowTitle() const
{
    return target(type_)->windowTitle;
}

int ExportWndLogic::windowHeight() const
{
    if (!isDVD()) {
        return kMovieHeight;
    }
    return exportDVDHaveMenu_ ? kDVDMenuHeight : kDVDHeight;
}

QStringList ExportWndLogic::formats() const
{
    return target(type_)->formats;
}

const QStringList& ExportWndLogic::frameRateTitles()
{
    static const QStringList titles {QStringLiteral("23.976"), QStringLiteral("24"), QStringLiteral("25"),
        QStringLiteral("29.97"), QStringLiteral("30"), QStringLiteral("50"), QStringLiteral("59.94"),
        QStringLiteral("60")};
    return titles;
}

const QStringList& ExportWndLogic::bitRateTitles()
{
    static const QStringList titles {QStringLiteral("2000"), QStringLiteral("4000"), QStringLiteral("6000"),
        QStringLiteral("8000"), QStringLiteral("12000"), QStringLiteral("16000"), QStringLiteral("20000")};
    return titles;
}

float ExportWndLogic::frameRate_() const
{
    // An index outside the list, such as -1 for no selection, reads as 30.
    return frameRateTitles().value(frameRateIndex, QStringLiteral("30")).toFloat();
}

// Turns a title into an exact fraction: "30" gives 30/1, "23.976" rounds to 24 and gives
// 24000/1001, and "12.5" fits neither form and gives 12500/1000.
std::optional<FrameRate> ExportWndLogic::frameRateOfTitle(const QString& title)
{
    bool ok = false;
    const double rate = title.toDouble(&ok);
    // Written as !(rate >= 1.0) so that NaN is refused as well.
    if (!ok || !(rate >= 1.0) || rate > 1000.0) {
        return std::nullopt;
    }
    const auto whole = static_cast<int32_t>(rate + 0.5);
    if (std::abs(rate - whole) < 1e-6) {
        return FrameRate {whole, 1};
    }
    // The television rates: N * 1000 / 1001 (29.97 = 30000 / 1001).
    const double ntsc = whole * 1000.0 / 1001.0;
    // The tolerance is needed because titles are rounded: 30000/1001 is 29.97003, not 29.97.
    if (std::abs(rate - ntsc) < 0.01) {
        return FrameRate {whole * 1000, 1001};
    }
    return FrameRate {static_cast<int32_t>(rate * 1000.0 + 0.5), 1000};
}

FrameRate ExportWndLogic::exactFrameRate() const
{
    // Outside the list the title is empty and does not parse, so the result is a default
    // FrameRate, unlike frameRate_(), which falls back to 30.
    return frameRateOfTitle(frameRateTitles().value(frameRateIndex)).value_or(FrameRate {});
}

float ExportWndLogic::bitRate_() const
{
    return bitRateTitles().value(bitRateIndex, QStringLiteral("8000")).toFloat();
}

QString ExportWndLogic::resolutionHint(const QSizeF& exportSize) const
{
    // The casts drop fractions rather than round: 1279.9 shows as 1279.
    const QString size = QString::asprintf(
        "%d*%d", static_cast<int>(exportSize.width()), static_cast<int>(exportSize.height()));
    if (type_ != kExportShareMovie) {
        return size;
    }
    switch (formatIndex) {
    case 1:
        return QStringLiteral("%1 , the best resolution for iPhone is 1280*720, 960*540 or 640*360 .")
            .arg(size);
    case 2:
        return QStringLiteral("%1 , the best resolution for iPad is 1280*720, 960*540 or 640*360 .")
            .arg(size);
    case 3:
        return QStringLiteral("%1 , the best resolution for Apple TV is 960*540 or 640*360 .").arg(size);
    default:
        return size;
    }
}

int ExportWndLogic::defaultTVStandard(QLocale::Territory territory)
{
    switch (territory) {
    case QLocale::UnitedStates:
    case QLocale::Japan:
    case QLocale::Canada:
    case QLocale::SouthKorea:
    case QLocale::Taiwan:
        return 0;
    default:
        // A territory not listed, AnyTerritory included, gets 1.
        return 1;
    }
}

int64_t ExportWndLogic::discEstimate(double seconds)
{
    // Single precision first, as the estimate has always been made.
    const float bytes = static_cast<float>(seconds) * 8000.0f / 1000.0f / 8.0f * 1048576.0f;
    // For 60 seconds, bytes is 60 * 1048576 = 62914560, and the factor 1.024 brings the result to
    // 64424509.
    return static_cast<int64_t>(static_cast<double>(bytes) * 1.024);
}

// The first failing test decides the text, so a written disc is reported as not blank however
// little room it has. The flag is true only for the last result.
DiscStatus ExportWndLogic::discStatus(const ExportBurner& burner) const
{
    const QColor red(Qt::red);
    if (burner.selectedDevice() < 0) {
        return {kNoDevice, red, false};
    }
    const ExportBurner::Disc disc = burner.disc();
    if (!disc.present) {
        return {kNoDisc, red, false};
    }
    if (!disc.blank) {
        return {kNotBlank, red, false};
    }
    // Compared with the estimate shareVideoFormat() stored for a DVD target; a disc with exactly
    // that much room passes.
    if (disc.writableSpace < totalUsedSpace_) {
        return {kNoSpace, red, false};
    }
    return {kReady, QColor::fromRgbF(75 / 255.0f, 139 / 255.0f, 1.0f), true};
}

void ExportWndLogic::setMenuPages(std::vector<std::shared_ptr<DVDMenu>> pages)
{
    pages_ = std::move(pages);
    // The old choice is dropped before the tiles are rebuilt, then the first tile is chosen. With
    // no page of the current aspect, nothing is chosen.
    chosen_.reset();
    loadTiles();
    chooseMenuItem(0);
}

// Rebuilds the tiles for the current aspect, skipping null pages. chosen_ is left alone;
// chosenTile_ finds it again by pointer, or stays -1 when its page is not among the tiles.
void ExportWndLogic::loadTiles()
{
    tilePages_.clear();
    chosenTile_ = -1;
    for (const auto& page : pages_) {
        if (page && page->aspectType() == dvdZoomType_) {
            tilePages_.push_back(page);
            if (page == chosen_) {
                chosenTile_ = static_cast<int>(tilePages_.size()) - 1;
            }
        }
    }
}

void ExportWndLogic::chooseMenuItem(int tile)
{
    // Also covers tile 0 of an empty list, which setMenuPages() may ask for.
    if (tile < 0 || tile >= static_cast<int>(tilePages_.size())) {
        return;
    }
    chosenTile_ = tile;
    chosen_ = tilePages_[static_cast<size_t>(tile)];
}

void ExportWndLogic::setAspect(int aspect)
{
    dvdZoomType_ = aspect;
    const QString name = chosen_ ? chosen_->name() : QString();
    loadTiles();
    if (!chosen_) {
        return;
    }
    // Moves the choice to the page of the same name in the new aspect. Without a match, chosen_
    // keeps its page while chosenTile_ stays as loadTiles() left it.
    for (size_t i = 0; i < tilePages_.size(); ++i) {
        if (tilePages_[i]->name() == name) {
            chooseMenuItem(static_cast<int>(i));
            return;
        }
    }
}

int ExportWndLogic::tileStripWidth() const
{
    // Counts half of all pages, not the current tiles, so the width does not change with the
    // aspect; an odd count rounds down.
    return static_cast<int>(pages_.size() / 2) * kTileStep + kTileMargin;
}

QString ExportWndLogic::pathNumberedPast(
    const QString& folder, const QString& base, const QString& extension) const
{
    const QString dot = extension.isEmpty() ? QString() : QStringLiteral(".") + extension;
    QString path = QDir(folder).filePath(base + dot);
    for (int n = 1; exists(path); ++n) {
        path = QDir(folder).filePath(QStringLiteral("%1_%2").arg(base).arg(n) + dot);
    }
    return path;
}

QString ExportWndLogic::getVideoPath() const
{
    if (isDVD()) {
        // A DVD's video goes to a fixed name in the temporary folder, with no numbering past an
        // existing file.
        return QDir(tempFolder_).filePath(kTempTitleName);
    }
    return pathNumberedPast(savePath, withoutExtension(videoName), QStringLiteral("mov"));
}

QString ExportWndLogic::saveDVDPath_() const
{
    // A burn to disc has no output path, so callers get an empty string.
    if (saveDVDType_ == kBurnToDisc) {
        return {};
    }
    const QString extension = saveDVDType_ == kDVDMediaFolder ? QStringLiteral("dvdmedia")
        : saveDVDType_ == kISOImage                           ? QStringLiteral("iso")
                                                              : QString();
    return pathNumberedPast(saveDVDFolder, withoutExtension(dvdName), extension);
}

// Keeps a name to a single path component. An empty name passes here; shareProblem() refuses it
// earlier.
bool ExportWndLogic::isSafeName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

QString ExportWndLogic::folderProblem(FolderState state, const QString& path)
{
    switch (state) {
    case FolderState::Ready:
        return {};
    case FolderState::Missing:
        return kNoFolder.arg(QDir::toNativeSeparators(path));
    case FolderState::NotAFolder:
        return kNotAFolder.arg(QDir::toNativeSeparators(path));
    case FolderState::NotWritable:
        break;
    }
    return kNotWritable;
}

// Returns the first problem, or an empty string when sharing may go on. The folder check comes
// last because it may create the folder, so a refused name leaves the disk unchanged.
QString ExportWndLogic::shareProblem(const FolderCheck& folder) const
{
    if (!isDVD()) {
        if (videoName.isEmpty()) {
            return kNoVideoName;
        }
        if (!isSafeName(videoName)) {
            return kBadName.arg(videoName);
        }
        return folderProblem(folder(savePath), savePath);
    }
    if (dvdName.isEmpty()) {
        return kNoDVDName;
    }
    if (dvdName.size() > kDVDNameCharacters) {
        return kDVDNameTooLong;
    }
    // Separate from the length test, since size() counts UTF-16 units: "é" is one unit but two
    // bytes in UTF-8.
    if (dvdName.toUtf8().size() > kVolumeNameBytes) {
        return kDVDNameTooManyBytes;
    }
    if (!isSafeName(dvdName)) {
        return kBadName.arg(dvdName);
    }
    // A burn to disc never calls the folder check, so a bad saveDVDFolder does not block it.
    return saveDVDType_ == kBurnToDisc ? QString() : folderProblem(folder(saveDVDFolder), saveDVDFolder);
}

} // namespace fm::exporting
