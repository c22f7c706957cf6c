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
    // Minutes, seconds and 75ths of a second (CD frames). Worked out in doubles and kept
    // below 2^53 time units (centuries), so that no sheet can overflow the sums and
    // differences made of its times; a field that is not a number reads as 0, as it
    // always did, and a time before zero as zero.
    double fields[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const double v = double(parts[i].toLongLong(&ok));
        fields[i] = ok ? v : 0;
    }
    const double base = double(lm_default_time_base());
    const double t = (fields[0] * 60 + fields[1]) * base + fields[2] * base / 75.0;
    constexpr double kLatest = 9007199254740992.0; // 2^53
    return static_cast<fftime>(std::clamp(t, 0.0, kLatest));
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
