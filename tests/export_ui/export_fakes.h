#pragma once
// Fakes for the export windows and their coordinator: a burner with a scripted disc, a
// conversion and a DVD job whose state the test sets, and a host that records what it
// was asked and answers a fixed timeline.

#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Source/ExportController/DVDExportJob.h"
#include "Fenmoor/Source/ExportController/ExportBurner.h"
#include "Fenmoor/Source/ExportController/MovieConversion.h"
#include "Fenmoor/Timeline/Common/PhotoDecodeReport.h"

#include <QFile>
#include <QImage>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace exporttest {

class FakeBurner : public ExportBurner {
public:
    QStringList names;
    int selected = -1;
    Disc current;
    bool eraseConfirmed = false;
    ExportBurnerListener* listener = nullptr;

    QStringList deviceNames() const override { return names; }
    bool selectDevice(int index) override
    {
        if (index < 0 || index >= names.size()) {
            return false;
        }
        selected = index;
        return true;
    }
    int selectedDevice() const override { return selected; }
    Disc disc() const override { return current; }
    void setEraseConfirmed(bool confirmed) override { eraseConfirmed = confirmed; }
    void setListener(ExportBurnerListener* l) override { listener = l; }
    // A disc was put in or taken out: the listener hears of it as from the notifier.
    void discChanged(const Disc& disc)
    {
        current = disc;
        if (listener) {
            listener->deviceStatusDidChanged();
        }
    }
};

// The state a test drives; shared with the conversion the coordinator owns.
struct ConversionState {
    LMFFMovieFileOutputFormat format {};
    QString path;
    std::shared_ptr<TimelineConverterDelegate> source;
    int started = 0;
    int cancelled = 0;
    bool finished = false;
    bool failed = false;
    QString error;
    double progress = 0.0;
    bool writeFileOnFinish = true;
    ExportSpace::DiscBuild disc; // what a DVD builds after the title, for the room check
    // What the conversion's reading of the photos found (the test tells it).
    std::shared_ptr<PhotoDecodeReport> photos = std::make_shared<PhotoDecodeReport>();
    // New with each state a test sets afresh: a conversion made over an earlier state (a
    // case before, perhaps cancelled and never finished) counts as ended, so that the next
    // Share does not wait for it.
    std::shared_ptr<const int> generation = std::make_shared<const int>(0);

    // Ends the conversion as the real one would: with its file, or without.
    void finish(bool withFile = true)
    {
        if (withFile) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly)) {
                f.write("movie");
            }
        }
        finished = true;
    }
};

class FakeConversion : public MovieConversion {
public:
    explicit FakeConversion(std::shared_ptr<ConversionState> state)
        : state_(std::move(state))
        , generation_(state_->generation)
    { }
    void setFormat(const LMFFMovieFileOutputFormat& format) override { state_->format = format; }
    void setDiscBuild(const ExportSpace::DiscBuild& build) override { state_->disc = build; }
    void exportToFile(const QString& path, std::shared_ptr<TimelineConverterDelegate> source) override
    {
        state_->path = path;
        state_->source = std::move(source);
        ++state_->started;
    }
    bool isConvertFinished() const override { return state_->finished || state_->generation != generation_; }
    bool isFailed() const override { return state_->failed; }
    QString errorString() const override { return state_->error; }
    double progress() const override { return state_->progress; }
    void cancel() override { ++state_->cancelled; }
    std::shared_ptr<const PhotoDecodeReport> photoDecodes() const override { return state_->photos; }

private:
    std::shared_ptr<ConversionState> state_;
    std::shared_ptr<const int> generation_;
};

struct DVDJobState {
    std::shared_ptr<DVDMenu> menu;
    bool menuBuilt = false;
    int aspect = -1;
    int tvStandard = -1;
    QString titleFile;
    QString output; // folder or image
    bool toDisc = false;
    QString name;
    int cancelled = 0;
    bool finished = false;
    bool failed = false;
    QString error;
    double progress = 0.0;
    bool working = false; // its threads still run (after a cancel too)
    std::function<void()> finishedHandler;
    double menuSeconds = -1.0; // the title's length its menu was started for
    double menuLength = 0.0; // the menu pages' length it says
    std::vector<std::pair<fftime, QImage>> tapped; // the title's frames handed to the menu
};

class FakeDVDJob : public DVDExportJob {
public:
    explicit FakeDVDJob(std::shared_ptr<DVDJobState> state)
        : state_(std::move(state))
    { }
    void buildDVDMenu(const std::shared_ptr<DVDMenu>& menu, int aspect, int tvStandard) override
    {
        state_->menuBuilt = true;
        state_->menu = menu;
        state_->aspect = aspect;
        state_->tvStandard = tvStandard;
    }
    LMFFMovieFileOutputFormat dvdVideoFormat() const override
    {
        LMFFMovieFileOutputFormat f = lm_get_default_movie_file_ouput_format();
        f.width = 720;
        f.height = 480;
        f.framerate = 30000;
        f.frameTime = 1001;
        f.aspect = state_->aspect == 1 ? 16.0f / 9.0f : 4.0f / 3.0f;
        return f;
    }
    TitleFrameTap startMenusFromTitle(double seconds) override
    {
        state_->menuSeconds = seconds;
        return [state = state_](fftime t, const QImage& frame) { state->tapped.emplace_back(t, frame); };
    }
    double menuLength() const override { return state_->menuLength; }
    void startBurnDVDVideo(const QString& titleFile, const QString& outputPath, const QString& name) override
    {
        state_->titleFile = titleFile;
        state_->output = outputPath;
        state_->name = name;
    }
    void startBurnDVDVideoToDisc(const QString& titleFile, ExportBurner&, const QString& name) override
    {
        state_->titleFile = titleFile;
        state_->toDisc = true;
        state_->name = name;
    }
    bool isFinished() const override { return state_->finished; }
    bool isFailed() const override { return state_->failed; }
    QString errorString() const override { return state_->error; }
    double progress() const override { return state_->progress; }
    void cancel() override { ++state_->cancelled; }
    bool isIdle() const override { return !state_->working; }
    void setFinishedHandler(std::function<void()> handler) override
    {
        state_->finishedHandler = std::move(handler);
    }

private:
    std::shared_ptr<DVDJobState> state_;
};

class FakeHost : public ExportHost {
public:
    double length = 25.0;
    std::vector<fm::exporting::ExportAudioClip> clips;
    std::vector<MediaUse> media;
    QStringList calls;
    QSize frameSize {320, 240};

    // While set, the project's files are being saved: an export waits in `settling`.
    bool saving = false;
    std::function<void()> settling;
    std::atomic<int> frames {0};

    double getVideoLength() override { return length; }
    QImage getVideoImageAtTime(double seconds) override
    {
        frames.fetch_add(1);
        QImage frame(frameSize, QImage::Format_ARGB32_Premultiplied);
        // A picture that moves, so that the encoder has something to do.
        frame.fill(QColor::fromHsv(static_cast<int>(seconds * 90) % 360, 200, 220));
        return frame;
    }
    std::vector<fm::exporting::ExportAudioClip> exportAudioClips() override { return clips; }
    std::vector<MediaUse> exportMedia() override { return media; }
    void saveProject() override { calls << QStringLiteral("save"); }
    void whenProjectFilesSettled(std::function<void()> then) override
    {
        if (saving) {
            settling = std::move(then);
        } else {
            then();
        }
    }
    void renewSmallImages(std::function<void()> then) override
    {
        calls << QStringLiteral("small images");
        then();
    }
    void pausePreview() override { calls << QStringLiteral("pause"); }
    void stopVoiceoverRecording() override { calls << QStringLiteral("stop recording"); }
    void flushPhotoAudioPlay() override { calls << QStringLiteral("video sound"); }
    void clearPlay() override { calls << QStringLiteral("clear play"); }
};

} // namespace exporttest
