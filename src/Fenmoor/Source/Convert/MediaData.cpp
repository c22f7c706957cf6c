/*
 * Opens a media file as a movie, derives its name and preview picture, and carries the movie's
 * edit settings through an archive. Loading by path, loading a file just written and unarchiving
 * all meet in loadWithSource, which sets the movie first because the preview is drawn from it. The
 * settings live in the movie while it is open; movieAttributes_ is a snapshot, filled just before
 * encoding and played back onto a newly opened movie after decoding.
 */
#include "Fenmoor/Source/Convert/MediaData.h"

#include "Fenmoor/Source/Control/CommonFunction.h"
#include "Fenmoor/Source/Convert/VCMovie.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "platform/foundation/ResourcePaths.h"

#include <QFileInfo>
#include <QFont>

#include <algorithm>

namespace {

// The archive holds no fonts: a font travels as its description. A picture that is not
// there counts as nil, like any missing value.
QVariant archivableValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QFont>()) {
        return value.value<QFont>().toString();
    }
    if (value.metaType() == QMetaType::fromType<QImage>() && value.value<QImage>().isNull()) {
        return {};
    }
    return value;
}

// Undoes the conversion made for the archive. A value that is not a string, or a string that QFont
// cannot parse, passes through unchanged.
QVariant fontFromArchive(const QVariant& value)
{
    QFont font;
    if (value.metaType() == QMetaType::fromType<QString>() && font.fromString(value.toString())) {
        return font;
    }
    return value;
}

} // namespace

std::shared_ptr<MediaData> MediaData::mediaDataWithPath(const QString& path)
{
    auto data = std::make_shared<MediaData>();
    data->loadWithPath(path);
    return data;
}

std::shared_ptr<MediaData> MediaData::mediaDataWithWrittenFile(const QString& path)
{
    const std::shared_ptr<LMMediaSource> source = LMMediaSource::mediaWithPath(path);
    // The mark is set before loadWithSource builds the movie on this source and takes the preview
    // from it.
    source->setWrittenHere(true);
    auto data = std::make_shared<MediaData>();
    data->loadWithSource(source, path);
    return data;
}

// Name, preview, source and movie are not in the table: loading the path again rebuilds them.
const fm::KeyValueTable<MediaData>& MediaData::keyValueTable()
{
    static const fm::KeyValueTable<MediaData> table {
        fm::kvField("path", &MediaData::path_),
        fm::kvField("resourceName", &MediaData::resourceName_),
        fm::kvField("movieAttributes", &MediaData::movieAttributes_),
    };
    return table;
}

const QStringList& MediaData::effectKeys()
{
    static const QStringList keys {"hflip", "vflip", "rotate", "saturation", "brightness", "contrast", "hue",
        "effectName", "zoomType", "cropRectString", "outputVideoSizeString"};
    return keys;
}

// Capture and restore both walk this list, so a key added here is saved and put back without
// further code. The same holds for effectKeys(), whose values go to the effector instead of the
// movie.
const QStringList& MediaData::movieKeys()
{
    static const QStringList keys {"trimStart", "trimStop", "fadeIn", "fadeOut", "enableWatermark",
        "watermarkType", "watermarkText", "watermarkTextFont", "watermarkTextColor", "watermarkImage",
        "watermarkRectString", "watermarkTextSizeString", "watermarkOpacity"};
    return keys;
}

// Made once, at the first call, and shared from then on. The plain fallback is 480 by 270, since
// 320 * 27 / 32 = 270.
QImage MediaData::defaultImage()
{
    static const QImage image = [] {
        QImage shipped(
            fm::ResourcePaths::pathForResource(QStringLiteral("DefaultImage"), QStringLiteral("png")));
        if (!shipped.isNull()) {
            return shipped;
        }
        // An installation without its resources still shows a neutral frame.
        QImage plain(kPreviewWidth, kPreviewHeight * 27 / 32, QImage::Format_RGB32);
        plain.fill(QColor(48, 48, 48));
        return plain;
    }();
    return image;
}

void MediaData::loadWithPath(const QString& path)
{
    loadWithSource(LMMediaSource::mediaWithPath(path), path);
}

void MediaData::loadWithSource(const std::shared_ptr<LMMediaSource>& source, const QString& path)
{
    source_.set(source);
    movie_.set(source ? LMSegmentMovie::movieWithSource<VCMovie>(source) : nullptr);
    // A name already set stays, so an unarchived object keeps its archived name, and with it its
    // resourcePath(), when its file is loaded again. The hash is taken from the path as passed in,
    // not from the one the source reports below.
    if (resourceName().isEmpty()) {
        setResourceName(CommonFunction::shaString(path));
    }
    setPath(source ? source->path() : path);
    setName(source ? source->name() : QFileInfo(path).fileName());
    const QImage preview = makePreview();
    setPreviewImage(preview.isNull() ? defaultImage() : preview);
    if (const std::shared_ptr<VCMovie> movie = movie_.get()) {
        movie->setThumbnailNSImage(previewImage());
    }
}

QImage MediaData::makePreview() const
{
    const LMFFMovie::Ptr ff = ffmovie();
    if (!ff) {
        return {};
    }
    // A short movie is sampled at its middle: a duration of 4000000 gives 2000000, while from
    // 11000000 on the fixed time of 5500000 applies.
    const fftime t = std::min(kPreviewTime, ff->duration() / 2);
    const QSizeF video = ff->videoShownSize();
    QSizeF size = video;
    // Only a video larger than the preview box on some side is scaled; a 320 by 240 video keeps
    // its size and is not enlarged.
    if (video.width() > kPreviewWidth || video.height() > kPreviewHeight) {
        size = LMFFMovie::scaleRect(QRectF(QPointF(0, 0), video), QRectF(0, 0, kPreviewWidth, kPreviewHeight))
                   .size();
    }
    return size.isEmpty() ? QImage() : ff->thumbnailAtTime(t, size);
}

LMFFMovie::Ptr MediaData::ffmovie() const
{
    const std::shared_ptr<VCMovie> movie = movie_.get();
    return movie ? movie->ffmovie() : nullptr;
}

QString MediaData::resourcePath() const
{
    return QStringLiteral("/resource/%1/%2").arg(resourceName(), QFileInfo(path()).fileName());
}

// Without an engine movie the earlier snapshot stays as it is, so an object whose file was missing
// when unarchived passes its old settings on when archived again. Otherwise a new map replaces the
// old one whole, and keys without a value are left out of it.
void MediaData::captureMovieAttributes() const
{
    const std::shared_ptr<VCMovie> movie = movie_.get();
    if (!movie || !movie->ffmovie()) {
        return;
    }
    QVariantMap attributes;
    const auto effector = movie->ffmovie()->effector();
    for (const QString& key : effectKeys()) {
        const QVariant value = archivableValue(effector->valueForKey(key));
        if (!fm::isNilValue(value)) {
            attributes.insert(key, value);
        }
    }
    for (const QString& key : movieKeys()) {
        const QVariant value = archivableValue(movie->valueForKey(key));
        if (!fm::isNilValue(value)) {
            attributes.insert(key, value);
        }
    }
    movieAttributes_.set(attributes);
}

void MediaData::restoreMovieAttributes()
{
    const QVariantMap attributes = movieAttributes();
    const std::shared_ptr<VCMovie> movie = movie_.get();
    if (attributes.isEmpty() || !movie || !movie->ffmovie()) {
        return;
    }
    const auto effector = movie->ffmovie()->effector();
    for (const QString& key : effectKeys()) {
        // An effect key absent from the snapshot leaves the effector's own value alone. The movie
        // keys below differ: an absent one is set to an empty value, which puts back the nil that
        // capture left out.
        if (attributes.contains(key)) {
            effector->setValueForKey(key, attributes.value(key));
        }
    }
    for (const QString& key : movieKeys()) {
        const QVariant value = attributes.value(key);
        movie->setValueForKey(
            key, key == QLatin1String("watermarkTextFont") ? fontFromArchive(value) : value);
    }
    // Called once, after the loop has set all the watermark keys, so it does not work from a half
    // restored set.
    movie->updateMovieWatermarkImageHelper();
}

void MediaData::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    // Must come before the base class encodes, since movieAttributes is one of the fields in the
    // table.
    captureMovieAttributes();
    CodingBase::encodeWithCoder(coder);
}

void MediaData::initWithCoder(fm::KeyedUnarchiver& coder)
{
    // Fills path, resourceName and movieAttributes, which the steps below rely on.
    CodingBase::initWithCoder(coder);
    // The archive records where the file was; it is opened again only when it is
    // still there, so a moved file leaves a MediaData without movie instead of an error.
    const QString archivedPath = path();
    if (!archivedPath.isEmpty() && QFileInfo(archivedPath).isFile()) {
        loadWithPath(archivedPath);
        // Needs the movie that loadWithPath has just opened; loading does not touch the decoded
        // attributes, so they are still there to apply.
        restoreMovieAttributes();
    } else {
        setPreviewImage(defaultImage());
    }
}
