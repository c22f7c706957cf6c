// LMSegmentMovie: reading CUE sheets into track records.
#include "QuorvinMedia/movie/LMSegmentMovie.h"

#include <QRegularExpression>
#include <algorithm>

QStringList LMSegmentMovie::componentsSeparatedByCueSpace(const QString& line)
{
    QStringList tokens;
    QString current;
    QChar quote;
    auto flush = [&] {
        if (!current.isEmpty()) {
            tokens << current;
        }
        current.clear();
    };
    for (const QChar ch : line) {
        if (!quote.isNull()) {
            if (ch == quote) {
                quote = QChar();
                flush();
            } else {
                current += ch;
            }
        } else if (ch == u' ' || ch == u'\t') {
            flush();
        } else if (ch == u'"' || ch == u'\'') {
            // Unquoted text right before an opening quote does not make a token.
            current.clear();
            quote = ch;
        } else {
            current += ch;
        }
    }
    flush();
    return tokens;
}

fftime LMSegmentMovie::fftimeFromCueTime(const QString& time)
{
    const QStringList parts = time.split(u':');
    if (parts.size() != 3) {
        return 0;
    }
    const int64_t base = lm_default_time_base();
    const int64_t mm = parts[0].toLongLong();
    const int64_t ss = parts[1].toLongLong();
    const int64_t ff = parts[2].toLongLong();
    // 75 CD frames a second.
    return static_cast<fftime>(
        static_cast<double>(mm * 60 * base + ss * base) + static_cast<double>(ff * base) / 75.0);
}

QList<QVariantMap> LMSegmentMovie::decodeCueString(const QString& text)
{
    QList<QVariantMap> tracks;
    QString file;
    bool haveFile = false;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QStringList tokens = componentsSeparatedByCueSpace(line);
        if (tokens.isEmpty()) {
            continue;
        }
        const QString command = tokens.first().toLower();
        if (command == QLatin1String("file") && tokens.size() == 3) {
            file = tokens[1];
            haveFile = true;
        } else if (command == QLatin1String("track")) {
            tracks.append(QVariantMap());
        } else if ((command == QLatin1String("title") || command == QLatin1String("performer"))
            && !tracks.isEmpty()) {
            tracks.last().insert(command, tokens.last());
        } else if (command == QLatin1String("index") && tokens.size() == 3 && !tracks.isEmpty()) {
            const int n = tokens[1].toInt();
            const qlonglong t = fftimeFromCueTime(tokens.last());
            if (n == 1) {
                tracks.last().insert(QStringLiteral("track_start"), t);
            } else if (n == 0) {
                tracks.last().insert(QStringLiteral("gap_start"), t);
            }
        }
    }
    for (qsizetype i = tracks.size() - 1; i >= 0; --i) {
        QVariantMap& track = tracks[i];
        const qlonglong start = std::max(track.value(QStringLiteral("gap_start"), 0).toLongLong(),
            track.value(QStringLiteral("track_start"), 0).toLongLong());
        track.insert(QStringLiteral("start"), start);
        if (haveFile) {
            track.insert(QStringLiteral("file"), file);
        }
        if (i + 1 < tracks.size()) {
            const qlonglong next = tracks[i + 1].value(QStringLiteral("start")).toLongLong();
            if (next > start) {
                track.insert(QStringLiteral("stop"), next);
            }
        }
    }
    return tracks;
}
