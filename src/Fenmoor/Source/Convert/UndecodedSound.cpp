/*
 * Keeps, for each sound file, a sorted list of stretches that neither overlap nor touch, and puts
 * that list into words. addUndecodedSound restores this order after every addition, and
 * undecodedSpansInWords prints the stretches as they stand.
 */
#include "Fenmoor/Source/Convert/UndecodedSound.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

void addUndecodedSound(std::vector<UndecodedSound>& all, const QString& path, double from, double to)
{
    auto file = std::find_if(all.begin(), all.end(), [&](const UndecodedSound& s) { return s.path == path; });
    if (file == all.end()) {
        all.push_back({path, {}});
        file = all.end() - 1;
    }
    auto& spans = file->spans;
    spans.emplace_back(from, to);
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<double, double>> joined;
    // Sorted by start, a span can only meet the last joined one: 1 to 5 followed by 2 to 3 stays 1
    // to 5 through the max.
    for (const auto& span : spans) {
        if (!joined.empty() && span.first <= joined.back().second) {
            joined.back().second = std::max(joined.back().second, span.second);
        } else {
            joined.push_back(span);
        }
    }
    spans = std::move(joined);
}

QString undecodedSpansInWords(const UndecodedSound& file)
{
    QStringList words;
    for (const auto& [from, to] : file.spans) {
        // In tenths, a little inside each end, so that 4.8 reads as 4.8, not 4.7 or 4.9.
        const double first = std::floor(from * 10.0 + 1e-6);
        // A stretch of no length at 9.0 gives 90 for both ends; the max lifts the last to 91.
        const double last = std::max(std::ceil(to * 10.0 - 1e-6), first + 1.0);
        words << QStringLiteral("%1 s to %2 s").arg(first / 10.0, 0, 'f', 1).arg(last / 10.0, 0, 'f', 1);
    }
    return words.join(QStringLiteral(", "));
}
