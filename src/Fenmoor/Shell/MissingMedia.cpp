#include "Fenmoor/Shell/MissingMedia.h"

#include "Fenmoor/Timeline/Common/PictureFileCheck.h"
#include "QuorvinMedia/core/ff_ptr.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace fm {

namespace {

const QString kBackgroundPlace = QStringLiteral("the background of block ");

// Whether the file opens as a container holding a stream of the type.
bool hasStream(const QString& path, AVMediaType type)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        return false;
    }
    const ff::FormatInput input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return false;
    }
    return av_find_best_stream(input.get(), type, -1, -1, nullptr, 0) >= 0;
}

} // namespace

QString photoTrackPlace(int position, bool video)
{
    return video ? QStringLiteral("video clip %1 of the photo track").arg(position)
                 : QStringLiteral("photo %1 of the photo track").arg(position);
}

QString musicPlace(int position, bool voiceover)
{
    return voiceover ? QStringLiteral("voice-over clip %1").arg(position)
                     : QStringLiteral("music clip %1").arg(position);
}

QString backgroundPlace(int block)
{
    return kBackgroundPlace + QStringLiteral("%1 of the photo track").arg(block);
}

QString backgroundName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    static const QRegularExpression copy(QStringLiteral("^Background[0-9]+$"));
    return copy.match(name).hasMatch() ? QStringLiteral("the background picture") : name;
}

bool mediaReadable(MediaKind kind, const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) {
        return false;
    }
    switch (kind) {
    case MediaKind::Picture:
        // A photo cut short on disk would go into the movie half grey.
        return PictureFileCheck::isWholePicture(path);
    case MediaKind::Movie:
        return hasStream(path, AVMEDIA_TYPE_VIDEO);
    case MediaKind::Sound:
        return hasStream(path, AVMEDIA_TYPE_AUDIO);
    case MediaKind::Plain:
        return true;
    }
    return false;
}

std::vector<size_t> unreadableEntries(const std::vector<MediaEntry>& entries)
{
    std::vector<size_t> found;
    for (size_t i = 0; i < entries.size(); ++i) {
        const MediaEntry& entry = entries[i];
        bool readable = !entry.paths.isEmpty();
        for (const QString& path : entry.paths) {
            readable = readable && mediaReadable(entry.kind, path);
        }
        if (!readable) {
            found.push_back(i);
        }
    }
    return found;
}

QString missingMediaLine(const MediaEntry& entry)
{
    const QString name = entry.name.isEmpty() ? QStringLiteral("a file without a name") : entry.name;
    return QStringLiteral("\u201c%1\u201d (%2)").arg(name, entry.place);
}

QString missingMediaList(const std::vector<MediaEntry>& entries)
{
    QStringList lines;
    for (const MediaEntry& entry : entries) {
        lines << missingMediaLine(entry);
    }
    return lines.join(QLatin1Char('\n'));
}

QString missingMediaInformative(const std::vector<MediaEntry>& missing)
{
    const bool background = std::any_of(missing.cbegin(), missing.cend(),
        [](const MediaEntry& entry) { return entry.place.startsWith(kBackgroundPlace); });
    return QStringLiteral(
        "These files are missing or can no longer be read:\n%1\n\nTheir clips are marked on "
        "the tracks and show only the background%2. Put the files back or remove the clips; "
        "the project cannot be exported until then.")
        .arg(missingMediaList(missing),
            background ? QStringLiteral(", and a slideshow without its background picture shows none")
                       : QString());
}

QString missingMediaToolTip(const MediaEntry& entry)
{
    return QStringLiteral("\u201c%1\u201d is missing or cannot be read").arg(entry.name);
}

} // namespace fm
