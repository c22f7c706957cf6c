#include "Fenmoor/Source/Convert/UndecodedSound.h"

#include <algorithm>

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
    for (const auto& span : spans) {
        if (!joined.empty() && span.first <= joined.back().second) {
            joined.back().second = std::max(joined.back().second, span.second);
        } else {
            joined.push_back(span);
        }
    }
    spans = std::move(joined);
}
