/*
 * Lets tests drive the audio preview players without decoding a file or waiting for real time. A
 * player is given the opener's callback and a track; each movie the callback makes is shared
 * between player and test, so the test reads back what the player asked of it. Clip values pass
 * unchanged from a plain struct through the clip view to the player. No clock here advances by
 * itself: a test that wants time to pass writes the movie's clock.
 */
#pragma once
// Fakes for the audio preview players: an engine movie whose clock the test sets, and a
// track whose clips are plain values.

#include "Fenmoor/Source/Play/AudioPlayMovie.h"
#include "Fenmoor/Source/Play/AudioTimeLinePlayControl.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"

#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace previewtest {

constexpr fftime kSecond = 1000000;

// A movie with sound whose clock moves only when told to (seek or setClock).
class FakeAudioMovie : public AudioPlayMovie {
public:
    explicit FakeAudioMovie(QString path, fftime duration = 60 * kSecond, bool audio = true)
        : path(std::move(path))
        , duration_(duration)
        , audio_(audio)
    { }
    bool hasAudio() const override { return audio_; }
    void play() override
    {
        playing = true;
        ++plays;
    }
    void pause() override { playing = false; }
    void stop() override
    {
        playing = false;
        stopped = true;
    }
    bool isPlay() const override { return playing; }
    fftime currentTime() const override { return clock; }
    void setCurrentTime(fftime t) override
    {
        // Only calls through this setter are recorded. A test that assigns `clock` directly leaves
        // `seeks` as it was, so the list holds just the seeks the player made.
        clock = t;
        seeks.push_back(t);
    }
    fftime duration() const override { return duration_; }
    void setPlayVolume(double v) override { volumes.push_back(v); }

    QString path;
    bool playing = false;
    bool stopped = false;
    int plays = 0;
    fftime clock = 0;
    std::vector<fftime> seeks;
    std::vector<double> volumes;

private:
    fftime duration_;
    bool audio_;
};

// Opens fake movies and remembers each; a path in `silent` opens without sound, one in
// `missing` does not open.
struct FakeOpener {
    std::vector<std::shared_ptr<FakeAudioMovie>> opened;
    std::vector<QString> silent;
    std::vector<QString> missing;

    AudioPlayMovie::Opener opener()
    {
        // The callback holds this object's address, so the opener must stay in place and outlive
        // any player that may still open a file.
        return [this](const QString& path) -> AudioPlayMovie::Ptr {
            // Checked before anything is recorded: a missing path leaves `opened` unchanged, while
            // a silent one is still added to it.
            if (std::find(missing.begin(), missing.end(), path) != missing.end()) {
                return nullptr;
            }
            const bool audio = std::find(silent.begin(), silent.end(), path) == silent.end();
            auto movie = std::make_shared<FakeAudioMovie>(path, 60 * kSecond, audio);
            opened.push_back(movie);
            return movie;
        };
    }
    // Needs at least one opened movie, as back() on an empty vector is undefined.
    FakeAudioMovie& last() { return *opened.back(); }
};

// Tests fill this by position, so the member order is part of its use: {"clip", 10, 40, 3, 15, 12}
// is a clip at 10 to 40 s playing 3 to 15 s of its file, with no fades and full volume.
struct ClipValues {
    QString path;
    float start = 0, end = 0, trimStart = 0, trimEnd = 0, audioLength = 0;
    float fadeIn = 0, fadeOut = 0, volume = 1.0f;
};

class FakeMusicClip : public IMusicItemView {
public:
    explicit FakeMusicClip(ClipValues v)
        : v_(std::move(v))
    { }
    QString audioPath() const override { return v_.path; }
    float itemStartTime_() const override { return v_.start; }
    float itemEndTime_() const override { return v_.end; }
    float trimStart_() const override { return v_.trimStart; }
    float trimEnd_() const override { return v_.trimEnd; }
    float audioLength_() const override { return v_.audioLength; }
    float fadeInTime_() const override { return v_.fadeIn; }
    float fadeOutTime_() const override { return v_.fadeOut; }
    float volumeValue() const override { return v_.volume; }

private:
    ClipValues v_;
};

class FakeMusicTrack : public IMusicLineViewController {
public:
    std::vector<std::shared_ptr<IMusicItemView>> aryMusicItems() const override { return items; }
    std::shared_ptr<IMusicItemView> add(ClipValues v)
    {
        items.push_back(std::make_shared<FakeMusicClip>(std::move(v)));
        return items.back();
    }
    std::vector<std::shared_ptr<IMusicItemView>> items;
};

class FakePlayState : public AudioTimeLinePlayControlDelegate {
public:
    int32_t playState() const override { return state; }
    // 1 is playing, and the tests set 2 for paused.
    int32_t state = 1;
};

} // namespace previewtest
