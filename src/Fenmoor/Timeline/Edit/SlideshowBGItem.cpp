#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"

#include "Fenmoor/Timeline/Common/ClipPictureReader.h"
#include "Fenmoor/Timeline/Common/ClipSaveContext.h"
#include "Fenmoor/Timeline/Common/ModelCoding.h"
#include "Fenmoor/Timeline/Common/PictureFileReader.h"
#include "Fenmoor/Timeline/Common/ShellServices.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {

const QString kBackgroundType = QStringLiteral("SBG_BackgroundType");
const QString kColorType = QStringLiteral("SBG_ColorType");
const QString kSingleColor = QStringLiteral("SBG_SingleColor");
const QString kGradientFrom = QStringLiteral("SBG_GradientColorFrom");
const QString kGradientTo = QStringLiteral("SBG_GradientColorTo");
const QString kImagePath = QStringLiteral("SBG_ImagePath");
// The copy's name in the project folder: without it a reopened project would show the
// picture from wherever it was before the first save, or another block's copy.
const QString kImageName = QStringLiteral("SBG_ImageName");
const QString kBackEnable = QStringLiteral("SBG_BackEnable");
const QString kBackColor = QStringLiteral("SBG_BackColor");

std::atomic<int64_t> Static_Background_Save_Index {0};
// Raised by every save: the backgrounds it archives note it, so that its notification
// moves only those.
std::atomic<int64_t> Static_Save_Generation {0};

// Sizes below one pixel, infinities and NaN give no image.
bool usableSize(double width, double height)
{
    return std::isfinite(width) && std::isfinite(height) && width >= 1.0 && height >= 1.0;
}

QImage blankImage(double width, double height)
{
    QImage image(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)),
        QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) {
        image.fill(Qt::transparent);
    }
    return image;
}

} // namespace

SlideshowBGItem::SlideshowBGItem()
{
    savingObserver_ = fm::NotificationCenter::defaultCenter().addObserver(kSavingProjectNotification, nullptr,
        [this](const fm::Notification& note) { updateProjectPathAfterSaving(note); });
}

SlideshowBGItem::SlideshowBGItem(fm::ArchiveDecoding)
    : SlideshowBGItem()
{
    bBackEnable_ = false;
}

void SlideshowBGItem::prepareToSave()
{
    Static_Background_Save_Index = 0;
    ++Static_Save_Generation;
}

int64_t SlideshowBGItem::saveCounter()
{
    return Static_Background_Save_Index.load();
}

void SlideshowBGItem::updateProjectPathAfterIniting(const QString& folder)
{
    const QString name = strImageName();
    if (name.isEmpty()) {
        return;
    }
    strProjectPath_.set(folder);
    const QString copy = folder + QLatin1Char('/') + name;
    // A copy that could not be made at save time must not replace a picture that exists.
    // The same picture in the project's folder is no edit of the person's.
    if (QFileInfo(copy).isFile()) {
        const fm::ModelEdits::Quiet bookkeeping;
        strImagePath_.set(copy);
    }
}

void SlideshowBGItem::updateProjectPathAfterSaving(const fm::Notification& note)
{
    // Posted on the GUI thread once the save's folder is in place: the picture of a
    // background archived into that save is there under its name (a picture that could
    // not be put there failed the save; a missing one, or a file that is no picture, got
    // no name or is among the files the save skipped), so nothing on the disk is looked
    // at. A background the save did not archive keeps its picture.
    const QString name = strImageName();
    const QString folder = note.userInfo.value(kNewProjectPathKey).toString();
    if (name.isEmpty() || folder.isEmpty() || savedIn_.load() != Static_Save_Generation.load()
        || note.userInfo.value(kSkippedProjectFilesKey).toStringList().contains(name)) {
        return;
    }
    strProjectPath_.set(folder);
    // The same picture in the project's folder is no edit of the person's.
    const fm::ModelEdits::Quiet bookkeeping;
    strImagePath_.set(ClipSaveContext::pathInFolder(folder, name));
}

QImage SlideshowBGItem::backgroundImageOfSize(double width, double height) const
{
    switch (enumBackgroundType()) {
    case kBackgroundColor:
        return colorImageOfSize(width, height);
    case kBackgroundPicture:
        return pathImageOfSize(width, height);
    default:
        return {};
    }
}

QImage SlideshowBGItem::colorImageOfSize(double width, double height) const
{
    const int32_t colorType = enumColorType();
    if (colorType == kColorNone || !usableSize(width, height)) {
        return {};
    }
    QImage image = blankImage(width, height);
    if (image.isNull()) {
        return {};
    }
    if (colorType == kColorSingle) {
        image.fill(clSingleColor());
        return image;
    }
    // QImage rows run top-down, so the 270-degree gradient (start colour at the top edge)
    // runs along +y here. Ending on the outer pixel centres puts the exact colours in the
    // first and last rows (or columns).
    const double w = image.width();
    const double h = image.height();
    QLinearGradient gradient = colorType == kColorGradient
        ? QLinearGradient(0, 0.5, 0, std::max(0.5, h - 0.5))
        : QLinearGradient(0.5, 0, std::max(0.5, w - 0.5), 0);
    gradient.setColorAt(0.0, clGradientColorFrom());
    gradient.setColorAt(1.0, clGradientColorTo());
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(image.rect(), gradient);
    return image;
}

QImage SlideshowBGItem::pathImageOfSize(double width, double height) const
{
    const QString path = strImagePath();
    if (path.isEmpty()) {
        return {};
    }
    // r = width / height below: a zero or unusable height would ask for an endless image.
    if (!usableSize(width, height)) {
        return {};
    }
    fm::PictureFileReader file(path);
    QImage picture = file.reader().read();
    if (picture.isNull()) {
        qWarning().noquote() << QStringLiteral("Error With Image Path:%1").arg(path);
        return {};
    }
    picture
        = ClipPictureReader::inSrgb(std::move(picture)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double pw = picture.width();
    const double ph = picture.height();
    const double r = width / height;
    const double q = pw / ph;
    if (q == r) {
        return picture;
    }
    double cw = pw;
    double ch = ph;
    if (q > r) {
        cw = ch * r;
    } else {
        ch = cw / r;
    }
    if (cw < 1.0 || ch < 1.0) {
        return {};
    }
    QImage image = blankImage(cw, ch);
    if (image.isNull()) {
        return {};
    }
    QPainter painter(&image);
    painter.drawImage(QPointF((image.width() - pw) / 2.0, (image.height() - ph) / 2.0), picture);
    return image;
}

QString SlideshowBGItem::copyPictureForSave(
    fm::ArchiveCoder& coder, const QString& imagePath, bool* skipped, QString* error) const
{
    *skipped = false;
    const QString name = QStringLiteral("Background") + QString::number(++Static_Background_Save_Index);
    const QString folder = strProjectPath();
    if (folder.isEmpty()) {
        *error = QStringLiteral("no save folder for %1").arg(imagePath);
        return name;
    }
    // Through the save's own file operations, like the clips' media files.
    if (const auto save = ClipSaveContext::of(coder)) {
        save->putPicture(imagePath, folder, name, skipped, error);
    } else {
        *error = QStringLiteral("no save context for %1").arg(imagePath);
    }
    return name;
}

void SlideshowBGItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    strImageName_.set(QString());
    savedIn_.store(Static_Save_Generation.load());
    const QString imagePath = strImagePath();
    QString name;
    // A picture that is missing, or a file that is no picture (a folder, a text, a big
    // file of zeros), is not put into the project: the archive keeps its path, as a clip
    // keeps its missing file's, so the opening names it and the save goes on. That is
    // judged where the file is put: at once by plain file operations (the archive then
    // names no copy), or by the project store's disk queue, which names the file among
    // those it skipped, so that the saving notification leaves this picture where it is
    // (the opening finds no copy under the stored name and keeps the path too).
    const bool picture = enumBackgroundType() == kBackgroundPicture && !imagePath.isEmpty();
    if (picture) {
        QString error;
        bool skipped = false;
        name = copyPictureForSave(coder, imagePath, &skipped, &error);
        if (!error.isEmpty()) {
            const QString message = QStringLiteral("\nError In: %1\nItem Copy SourceImage\n%2")
                                        .arg(QStringLiteral("SlideshowBGItem::encodeWithCoder"), error);
            qWarning().noquote() << message;
            coder.recordError(message);
        }
        if (skipped) {
            name.clear();
        }
        strImageName_.set(name);
    } else {
        ++Static_Background_Save_Index;
    }
    model_coding::encodeUInt32(coder, kBackgroundType, enumBackgroundType());
    model_coding::encodeUInt32(coder, kColorType, enumColorType());
    coder.encodeColor(kSingleColor, clSingleColor());
    coder.encodeColor(kGradientFrom, clGradientColorFrom());
    coder.encodeColor(kGradientTo, clGradientColorTo());
    model_coding::encodeStringIfSet(coder, kImagePath, imagePath);
    model_coding::encodeStringIfSet(coder, kImageName, name);
    coder.encodeBool(kBackEnable, bBackEnable());
    coder.encodeColor(kBackColor, clBackColor());
}

void SlideshowBGItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    // The kinds the background panel offers; another reads as the nearest, so the panel
    // shows what is drawn.
    enumBackgroundType_ = fm::bounds::choice(
        model_coding::decodeUInt32(coder, kBackgroundType), kBackgroundTypeCount, kBackgroundType);
    enumColorType_
        = fm::bounds::choice(model_coding::decodeUInt32(coder, kColorType), kColorTypeCount, kColorType);
    clSingleColor_.set(model_coding::decodeColorOr(coder, kSingleColor, Qt::black));
    clGradientColorFrom_.set(model_coding::decodeColorOr(coder, kGradientFrom, Qt::yellow));
    clGradientColorTo_.set(model_coding::decodeColorOr(coder, kGradientTo, Qt::green));
    strImagePath_.set(coder.decodeString(kImagePath));
    const QString name = coder.decodeString(kImageName);
    // Only a bare "Background<n>" is taken: a name with a path in it would point the
    // picture outside the project folder.
    strImageName_.set(
        name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')) ? QString() : name);
    bBackEnable_ = coder.decodeBool(kBackEnable, true);
    clBackColor_.set(model_coding::decodeColorOr(coder, kBackColor, Qt::black));
}
