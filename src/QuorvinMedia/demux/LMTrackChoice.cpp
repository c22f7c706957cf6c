/*
 * Each usable index becomes a Track holding a language key and its marks. The languages and marks
 * together decide whether the given set is returned whole or one track is picked from it.
 */
#include "QuorvinMedia/demux/LMTrackChoice.h"

#include <QString>
#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr int kAlternativeMarks
    = AV_DISPOSITION_COMMENT | AV_DISPOSITION_VISUAL_IMPAIRED | AV_DISPOSITION_DESCRIPTIONS;

struct Track {
    int index = -1;
    QString language; // a key for the language; empty when none is said
    QLocale::Language known = QLocale::AnyLanguage;
    bool marked = false; // a commentary or a description
    bool isDefault = false;
};

// The stream's language: one of ISO 639 ("deu" and "ger" alike); none for the codes that
// say none ("und", "mul", "zxx", "mis").
Track trackOf(const AVStream* st, int index)
{
    Track t;
    t.index = index;
    t.marked = (st->disposition & kAlternativeMarks) != 0;
    t.isDefault = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
    const AVDictionaryEntry* e = av_dict_get(st->metadata, "language", nullptr, 0);
    const QString code = e && e->value ? QString::fromUtf8(e->value).trimmed().toLower() : QString();
    if (code.isEmpty() || code == QLatin1String("und") || code == QLatin1String("mul")
        || code == QLatin1String("zxx") || code == QLatin1String("mis")) {
        return t;
    }
    t.known = QLocale::codeToLanguage(code, QLocale::AnyLanguageCode);
    const bool named = t.known != QLocale::AnyLanguage && t.known != QLocale::C;
    // A code Qt does not know serves as its own key, so two different unknown codes still count as
    // two languages.
    t.language = named ? QString::number(int(t.known)) : code;
    return t;
}

} // namespace

std::set<int> lm_played_sound_tracks(
    const AVFormatContext* context, const std::set<int>& audios, QLocale::Language person)
{
    std::vector<Track> tracks;
    for (const int index : audios) {
        // Indexes without a stream take no part in the choice; with a null context the set comes
        // back unchanged.
        if (context && index >= 0 && unsigned(index) < context->nb_streams) {
            tracks.push_back(trackOf(context->streams[index], index));
        }
    }
    std::set<QString> languages;
    bool marked = false;
    for (const Track& t : tracks) {
        if (!t.language.isEmpty()) {
            languages.insert(t.language);
        }
        marked = marked || t.marked;
    }
    // Tracks without a language do not count here: "eng" beside an untagged track is one language
    // and both play, while "eng" beside "fra" leads to a choice.
    if (tracks.size() < 2 || (languages.size() < 2 && !marked)) {
        return audios;
    }
    std::vector<Track> main;
    std::copy_if(
        tracks.begin(), tracks.end(), std::back_inserter(main), [](const Track& t) { return !t.marked; });
    if (main.empty()) {
        // Keeps the candidates from being empty, so there is a first one to fall back on below.
        main = tracks;
    }
    auto chosen = std::find_if(main.begin(), main.end(), [](const Track& t) { return t.isDefault; });
    if (chosen == main.end()) {
        chosen = std::find_if(main.begin(), main.end(), [&](const Track& t) {
            // An unknown code also has AnyLanguage as its value, so a person without a known
            // language must not match it.
            return !t.language.isEmpty() && t.known == person && person != QLocale::AnyLanguage;
        });
    }
    if (chosen == main.end()) {
        chosen = main.begin();
    }
    return {chosen->index};
}

QLocale::Language lm_person_language()
{
    return QLocale().language();
}
