/*
 * Takes a conversion from its start to its reported end: it resets the state, checks the target
 * and the sources, has the movie written to a temporary file and moves that into place if nothing
 * stopped the run. startConvert prepares on the caller's thread and launches run, which opens the
 * output, drives the frame loop, finishes the output and posts the end to the main queue. The
 * steps share a status and a first recorded failure, and ask stopRequested before going on. One
 * mutex orders a cancel against the move, so whichever comes first decides.
 */
#include "Fenmoor/Source/Convert/VCVideoConverter.h"

#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "Fenmoor/Source/Convert/KeptExports.h"
#include "Fenmoor/Source/Convert/VCAudioChunk.h"
#include "Fenmoor/Source/Convert/VCFileMove.h"
#include "QuorvinMedia/convert/IdleSleepInhibitor.h"
#include "QuorvinMedia/image/LMBitmapImage.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExceptionReason.h"
#include "platform/foundation/WorkUnderWay.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <thread>

namespace {

const QString kTempPrefix = QStringLiteral("vc-video-converter-temp");

double seconds(fftime t)
{
    return lm_ff_time_to_double(t);
}

} // namespace

std::shared_ptr<VCVideoConverter> VCVideoConverter::create()
{
    return std::shared_ptr<VCVideoConverter>(new VCVideoConverter());
}

VCVideoConverter::VCVideoConverter() = default;

VCVideoConverter::~VCVideoConverter() = default;

void VCVideoConverter::startConvert()
{
    if (isExecuting()) {
        statusType_.store(kRunning);
        return;
    }
    // Cleared only by the task reportEnd posts. A cancelled run has already left kRunning, so the
    // test above lets a new start through, and this one holds it off until the old run's end is
    // delivered.
    if (runActive_.exchange(true)) {
        qWarning() << "video converter: a new run waits for the last one to end";
        return;
    }
    const SourceList movies = movies_.get();
    const QString ext = QFileInfo(path()).suffix().toLower();
    fftime duration = 0;
    bool audio = ext == QLatin1String("dvd");
    bool video = ext == QLatin1String("dv");
    for (const auto& m : movies) {
        duration += m->trimDuration();
        audio = audio || m->hasAudio();
        video = video || m->hasVideo();
    }
    duration_.store(duration);
    if (audio) {
        hasAudio_.store(true);
    }
    if (video) {
        hasVideo_.store(true);
    }
    convert_frames_.store(0);
    video_pts_.store(0);
    currentMovieIndex_.store(0);
    failed_.store(false);
    errorString_.set({});
    keptPath_.set({});
    {
        // A commit left over from an earlier run would make cancel() ignore this one.
        std::lock_guard lock(commitMutex_);
        committed_ = false;
    }
    runGeneration_.fetch_add(1);
    statusType_.store(kRunning);
    // Set before the launch, so a caller who asks straight after startConvert does not take the
    // run for done; the catch below takes it back.
    threadActive_.store(true);
    try {
        // Under way until the thread has let the converter go: the program's end waits for it.
        fm::startWorkThread([self = shared_from_this()] { self->run(); });
    } catch (const std::system_error& e) {
        threadActive_.store(false);
        // No thread for the run (the process has too many): it ends failed at once.
        fail(QStringLiteral("the export could not start a thread of its own: ")
            + QString::fromLocal8Bit(e.what()));
        // run() never started, so the end is reported from here; without it runActive_ would stay
        // set and later starts would be turned away.
        reportEnd();
    }
}

void VCVideoConverter::cancel()
{
    // Only the status changes here; the run notices it at its next stopRequested(). Once the run
    // has committed or finished, the status is left alone, so a movie being moved into place is
    // not called cancelled.
    std::lock_guard lock(commitMutex_);
    if (committed_ || statusType_.load() == kFinished) {
        return;
    }
    statusType_.store(kCanceled);
}

bool VCVideoConverter::commitToTarget()
{
    // Under the lock cancel() takes: either the cancel is seen here and the move is refused, or
    // committed_ is set first and the cancel does nothing.
    std::lock_guard lock(commitMutex_);
    if (statusType_.load() == kCanceled) {
        return false;
    }
    committed_ = true;
    return true;
}

QString VCVideoConverter::wordsOf(const VCMovieSource& source, int64_t position, size_t count)
{
    if (const QString words = source.sourceWords(); !words.isEmpty()) {
        return words;
    }
    return count == 1 ? QStringLiteral("the movie") : QStringLiteral("part %1 of the movie").arg(position);
}

void VCVideoConverter::fail(const QString& reason)
{
    // The exchange lets one caller through even when several threads fail at once, so the reason
    // kept is the first failure and not one that followed from it.
    if (failed_.exchange(true)) {
        return;
    }
    errorString_.set(reason);
    qWarning().noquote() << "video converter:" << reason;
}

void VCVideoConverter::failWriting(const QString& what, LMFFMovieFileOutput& output)
{
    // The engine's words are taken before the disk is looked at. The disk asked about is the one
    // holding the output's own path, which during a run is the temporary file's and not the
    // target's.
    const QString engine = what + QStringLiteral(" failed: ") + output.lastError();
    const QString full = KeptExports::diskFullReason({QFileInfo(output.path()).absolutePath()});
    fail(full.isEmpty() ? engine : full + QStringLiteral(" (") + engine + QLatin1Char(')'));
}

double VCVideoConverter::progress() const
{
    // Sound decides the progress when there is any: 10 s at 48000 samples a second make a total of
    // 480000, so 240000 converted frames give 0.5. Pictures count only without sound: 10 s at 25
    // frames a second make 250, so 50 give 0.2. The floor of 1 avoids a division by zero while the
    // rates are still 0.
    const double d = seconds(duration_.load());
    if (hasAudio()) {
        const auto total = int64_t(double(progressSampleRate_.load()) * d);
        return double(convert_frames_.load()) / double(std::max<int64_t>(1, total));
    }
    if (hasVideo()) {
        const auto total = int64_t(d * double(progressFrameRate_.load()));
        return double(video_pts_.load()) / double(std::max<int64_t>(1, total));
    }
    return 1.0;
}

void VCVideoConverter::run()
{
    fm::dispatch::nameThisThread("export convert");
    const QString target = path();
    const QString tempBase = FileManagerExtention::tempFilePath(kTempPrefix);
    const QString ext = QFileInfo(target).suffix();
    const QString tempPath = tempBase.isEmpty() ? QString() : tempBase + QLatin1Char('.') + ext;
    const SourceList movies = movies_.get();

    // Finds the first source without a length. The iterator is used only after the chain below has
    // ruled out an empty list, and its offset plus 1 is the position told: index 1 of three gives
    // "part 2 of the movie" if the source has no words of its own.
    auto first
        = std::find_if(movies.begin(), movies.end(), [](const auto& m) { return m->trimDuration() <= 0; });
    if (target.isEmpty()) {
        fail(QStringLiteral("no target file"));
    } else if (ext.isEmpty()) {
        fail(QStringLiteral("the target %1 has no extension to choose the movie format").arg(target));
    } else if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        // exists() follows links and says no for one that points nowhere, so isSymLink is asked as
        // well and such a link counts as taken.
        fail(QStringLiteral("the target %1 already exists; it is never replaced").arg(target));
    } else if (movies.empty()) {
        fail(QStringLiteral("nothing to convert"));
    } else if (first != movies.end()) {
        fail(QStringLiteral("%1 has no length")
                 .arg(wordsOf(**first, first - movies.begin() + 1, movies.size())));
    } else if (!FileManagerExtention::createDirectoryAtPathIfCan(QFileInfo(target).absolutePath())) {
        fail(QStringLiteral("cannot make the folder of %1").arg(target));
    } else if (tempBase.isEmpty()) {
        fail(QStringLiteral("cannot make a temporary file for the movie"));
    }

    // Whatever stops the run (no memory for a frame, no thread for the sound) ends it
    // failed with its reason, and the partial movie is removed like a cancelled one's.
    const auto failWith = [this](const QString& reason) { fail(reason); };
    // Declared outside the guarded steps, so that finishOutput can still close the output after
    // the first step has thrown. It stays null when a check above failed.
    std::unique_ptr<LMFFMovieFileOutput> output;
    fm::runCatching(
        [&] {
            if (!stopRequested()) {
                output = std::make_unique<LMFFMovieFileOutput>();
                if (!openOutput(*output, tempPath)) {
                    // openOutput has recorded the reason, so the next check skips the frame loop;
                    // with both flags cleared, progress() answers 1.0.
                    hasAudio_.store(false);
                    hasVideo_.store(false);
                }
            }
            if (!stopRequested()) {
                const IdleSleepInhibitor inhibitor(QStringLiteral("start converting"));
                runFrameLoop(output.get());
            }
        },
        failWith);
    // A guarded step of its own: it runs even when the loop threw, and an exception in it does not
    // skip the removal of the files below.
    fm::runCatching(
        [&] {
            imagePool.clearPool();
            encoderPicture_.set(std::nullopt);
            finishOutput(output.get(), tempPath);
        },
        failWith);
    fm::runCatching([&] { output.reset(); }, failWith);
    // Catches what finishOutput did not get to, such as when it threw before its own removal.
    if (isFailed() && !tempPath.isEmpty() && keptPath_.get().isEmpty()) {
        QFile::remove(tempPath);
    }
    // The movie's name is this one plus an extension, so moving or removing the movie leaves this
    // file behind.
    if (!tempBase.isEmpty()) {
        QFile::remove(tempBase);
    }
    // The end is posted before the thread counts as done: a caller who waits for the
    // thread knows that nothing of the run calls into Qt any more.
    reportEnd();
    threadActive_.store(false);
}

void VCVideoConverter::reportEnd()
{
    fm::dispatch::mainQueue([self = shared_from_this()] {
        // Only a running status becomes finished; a cancelled run keeps kCanceled.
        int64_t running = kRunning;
        self->statusType_.compare_exchange_strong(running, kFinished);
        // Cleared before the delegate is told, so that it can start the next run from within
        // converterDidFinished.
        self->runActive_.store(false);
        if (VCVideoConverterDelegate* delegate = self->delegate_.load()) {
            delegate->converterDidFinished(self.get());
        }
    });
}

bool VCVideoConverter::openOutput(LMFFMovieFileOutput& output, const QString& tempPath)
{
    const QString target = path();
    const LMFFMovieFileOutputFormat format = movieOutputFormat();
    output.setPath(tempPath);
    output.setMovieFormat(format);
    // A track is wanted only if the format has usable rates for it too. A frame rate of 0 drops
    // the picture without a failure, as long as sound remains.
    const bool wantVideo = hasVideo() && format.framerate >= 1 && format.frameTime >= 1;
    const bool wantAudio = hasAudio() && format.sample_rate > 0;
    if (wantVideo) {
        output.openVideo();
    }
    // From here the flag says what really opened, so a difference from wantVideo further down
    // means the encoder refused.
    hasVideo_.store(wantVideo && output.isVideoOpen());
    if (wantAudio) {
        output.openAudio();
    }
    hasAudio_.store(wantAudio && output.isAudioOpen());

    const auto reason = [&](const QString& what) {
        const QString detail = output.lastError();
        return detail.isEmpty() ? what : what + QStringLiteral(": ") + detail;
    };
    // Asked before the encoders are compared, so that a missing container format is named as such
    // and not blamed on an encoder.
    if (!output.isMovieOpen()) {
        fail(reason(QStringLiteral("no movie format for %1").arg(target)));
        return false;
    }
    if (wantVideo != hasVideo() || wantAudio != hasAudio()) {
        fail(reason(
            QStringLiteral("cannot open the %1 encoder for %2")
                .arg(wantVideo != hasVideo() ? QStringLiteral("video") : QStringLiteral("audio"), target)));
        return false;
    }
    if (!hasVideo() && !hasAudio()) {
        fail(QStringLiteral("the movie %1 would have neither picture nor sound").arg(target));
        return false;
    }
    if (!output.startOutput()) {
        fail(reason(QStringLiteral("cannot start writing %1").arg(target)));
        return false;
    }
    progressSampleRate_.store(output.audioInputFormat().sample_rate);
    progressFrameRate_.store(format.framerate);
    encoderPicture_.set(output.encoderPicture());
    if (hasVideo()) {
        const LMFFVideoFormat video = output.outputVideoFormat();
        // The bitmaps take the size of the output's video format, so they are made once the output
        // has started. run() clears the pool after the loop, and the next run fills it with its
        // own size.
        for (int i = 0; i < kPoolBitmaps; ++i) {
            imagePool.appendFreeImageContext(LMBitmapImage::imageWithSize(QSizeF(video.width, video.height)));
        }
    }
    return true;
}

void VCVideoConverter::finishOutput(LMFFMovieFileOutput* output, const QString& tempPath)
{
    // A stopped run's movie is not finished (its encoders drained, its index written): it
    // is closed as it stands, and removed below.
    if (output && output->isStarted() && stopRequested()) {
        output->abandonOutput();
    } else if (output && output->isStarted() && !output->stopOutput() && !stopRequested()) {
        failWriting(QStringLiteral("writing the movie"), *output);
    }
    if (tempPath.isEmpty() || !QFileInfo::exists(tempPath)) {
        return;
    }
    // stopRequested() is asked again because failWriting may just have recorded a failure;
    // commitToTarget() then catches a cancel that came since. After it succeeds, only the move
    // itself decides the outcome.
    if (stopRequested() || !commitToTarget()) {
        QFile::remove(tempPath);
        return;
    }
    const QString target = path();
    FileManagerExtention::createDirectoryAtPathIfCan(QFileInfo(target).absolutePath());
    QString error;
    if (!VCFileMove::moveItemAtPath(tempPath, target, &error)) {
        // The temporary folder is emptied at the next launch: what the person is told is
        // kept goes where nothing empties it, or they are told it is gone.
        const QString full = KeptExports::diskFullReason({QFileInfo(target).absolutePath()});
        // The full disk looked for here is the target's, since it is the move there that failed.
        if (!full.isEmpty()) {
            error = full + QStringLiteral(" (") + error + QLatin1Char(')');
        }
        QString why;
        // Kept under the target's file name, not the temporary one. An empty answer means that
        // this failed as well, with the cause in why.
        const QString kept = KeptExports::keep(tempPath, QFileInfo(target).fileName(), &why);
        if (kept.isEmpty()) {
            QFile::remove(tempPath);
            fail(error + QStringLiteral("; the finished movie could not be kept either (") + why
                + QStringLiteral(") and is gone"));
            return;
        }
        // Set before fail(), so that whoever sees isFailed() can already read where the movie is.
        keptPath_.set(kept);
        fail(error + QStringLiteral("; the movie is kept at ") + kept);
    }
}
