/*
 * Writes a small template library to disk and supplies renderers that log what is done to them, so
 * tests can run the library without real rendering. FakeCatalogue fills its folder, points the
 * environment variable at it and only then builds the controller; its destructor lets queued work
 * finish before restoring the variable. Each renderer made through CountingRendererFactory writes
 * to its own record in a State shared with the factory, and one mutex guards the records and the
 * hold. Tests read copies of the records, and steer renders through hold(), letOneGo() and
 * release().
 */
#include "library_fixtures.h"

#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "platform/foundation/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace fmtest {

namespace {

// Creates the parent folders first. A failed open or a short write is reported as a non-fatal test
// failure, so the caller carries on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
    }
}

void writeImage(const QString& path, const QColor& colour, const QSize& size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    // QImage picks the file format from the path's suffix, so the same helper writes both the .png
    // and the .jpg pictures.
    if (!img.save(path)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
    }
}

// The extra inputs are spliced in straight after the Time entry, so a non-empty argument must
// begin with a comma for the result to stay valid JSON.
QByteArray composition(const char* inputs)
{
    return QByteArray("{\"composition\": 1, \"inputs\": {\"Time\": {\"type\": \"number\", \"default\": 0}")
        + inputs + "}, \"background\": \"#203040\", \"layers\": []}";
}

// Lays out one template as, for example, Template/Texts/Fade holding Fade.plist, Fade.qtz and
// Thumbnail.png. The plist is taken by value, so the two names added here do not reach the
// caller's map.
void writeTemplate(const QString& root, const QString& folder, const QString& name, QVariantMap plist,
    const QByteArray& compositionJson, const QColor& thumbnail)
{
    const QString dir = root + QStringLiteral("/Template/") + folder + QLatin1Char('/') + name;
    plist.insert(QStringLiteral("QuartzName"), name + QStringLiteral(".qtz"));
    plist.insert(QStringLiteral("ThumbnailName"), QStringLiteral("Thumbnail.png"));
    // Needed before the plist, the first file written; the two helpers after it make their own
    // folders.
    QDir().mkpath(dir);
    if (!fm::PropertyList::writeFile(
            dir + QLatin1Char('/') + name + QStringLiteral(".plist"), plist, fm::PlistFormat::Xml)) {
        ADD_FAILURE() << "cannot write the plist of " << name.toStdString();
    }
    writeBytes(dir + QLatin1Char('/') + name + QStringLiteral(".qtz"), compositionJson);
    writeImage(dir + QStringLiteral("/Thumbnail.png"), thumbnail, QSize(160, 120));
}

} // namespace

QColor FakeCatalogue::thumbnailColour(int index)
{
    // Stepping the hue by 47 keeps neighbours far apart: index 2 gives 94, and index 8 gives 376,
    // wrapped to 16. As 47 and 360 share no factor, hues repeat only after 360 templates.
    return QColor::fromHsv((index * 47) % 360, 255, 230);
}

FakeCatalogue::FakeCatalogue(int transitions)
{
    // Noted separately because qgetenv returns an empty array both for an unset variable and for
    // one set to nothing.
    hadResourceDir_ = qEnvironmentVariableIsSet("FENMOOR_RESOURCE_DIR");
    previousResourceDir_ = qgetenv("FENMOOR_RESOURCE_DIR");
    const QString root = dir_.path();
    // Runs on through all the groups: themes take 0 and 1, transitions start at 2, and texts
    // follow them. With five transitions Plain has 7 and Fade 8, so a test can work out a
    // template's colour from its position.
    int colour = 0;
    const QByteArray theme
        = composition(", \"Images\": {\"type\": \"images\"}, \"BackgroundImage\": {\"type\": \"image\"}");
    writeTemplate(root, QStringLiteral("Slideshows"), QStringLiteral("Theme0"),
        {{QStringLiteral("QuartzType"), QStringLiteral("QuartzType_Slideshow")},
            {QStringLiteral("BestDuration"), 4.5}, {QStringLiteral("BestCount"), 3}},
        theme, thumbnailColour(colour++));
    writeTemplate(root, QStringLiteral("Slideshows"), QStringLiteral("NoCount"),
        {{QStringLiteral("QuartzType"), QStringLiteral("QuartzType_Slideshow")}}, theme,
        thumbnailColour(colour++));
    const QByteArray transition = composition(", \"ImageA\": {\"type\": \"image\"}, \"ImageB\": {\"type\": "
                                              "\"image\"}, \"BackgroundImage\": {\"type\": \"image\"}");
    for (int i = 0; i < transitions; ++i) {
        const QString name = i == 0 ? QStringLiteral("Dissolve") : QStringLiteral("Wipe%1").arg(i - 1);
        writeTemplate(root, QStringLiteral("Transitions"), name,
            {{QStringLiteral("QuartzType"), QStringLiteral("QuartzType_Transition")},
                {QStringLiteral("BestDuration"), 1.5}},
            transition, thumbnailColour(colour++));
    }
    const QByteArray text = composition(", \"Content\": {\"type\": \"string\", \"default\": \"\"}");
    for (const char* name : {"Plain", "Fade"}) {
        writeTemplate(root, QStringLiteral("Texts"), QString::fromLatin1(name),
            {{QStringLiteral("QuartzType"), QStringLiteral("QuartzType_Text")},
                {QStringLiteral("BestDuration"), 5.0}},
            text, thumbnailColour(colour++));
    }
    for (int i = 0; i < 8; ++i) {
        writeImage(root + QStringLiteral("/Preview%1.jpg").arg(i), QColor(30 * i, 90, 160), QSize(64, 48));
    }
    writeImage(root + QStringLiteral("/TransitionImageA.png"), QColor(200, 40, 40), QSize(64, 48));
    writeImage(root + QStringLiteral("/TransitionImageB.png"), QColor(40, 40, 200), QSize(64, 48));
    // Set before the controller is built, so that a lookup through the variable during its
    // construction already finds this folder.
    qputenv("FENMOOR_RESOURCE_DIR", root.toUtf8());
    controller_ = std::make_shared<RenderController>(root);
}

FakeCatalogue::~FakeCatalogue()
{
    // Blocks still queued may read the sample pictures: let them finish first.
    drainWorkQueue();
    if (hadResourceDir_) {
        qputenv("FENMOOR_RESOURCE_DIR", previousResourceDir_);
    } else {
        qunsetenv("FENMOOR_RESOURCE_DIR");
    }
}

// Finds its record by index rather than by reference, since adding a later record may move the
// vector's contents. Sharing ownership of the state lets it outlive the factory object.
class CountingRenderer : public fm::library::PreviewRenderer {
public:
    using State = CountingRendererFactory::State;

    CountingRenderer(std::shared_ptr<State> state, size_t index, QColor colour)
        : state_(std::move(state))
        , index_(index)
        , colour_(colour)
    {
        ++state_->alive;
    }
    ~CountingRenderer() override
    {
        std::lock_guard lock(state_->mutex);
        RendererRecord& r = state_->records[index_];
        r.destroyed = true;
        r.threads.push_back(std::this_thread::get_id());
        // Lowered last, so a test that sees the count fall and then asks for records() finds the
        // destruction already noted.
        --state_->alive;
    }
    bool setValue(const QVariant& value, const QString& key) override
    {
        std::lock_guard lock(state_->mutex);
        RendererRecord& r = state_->records[index_];
        r.inputs.insert(key, value);
        r.threads.push_back(std::this_thread::get_id());
        return true;
    }
    bool renderAtTime(double) override
    {
        std::unique_lock lock(state_->mutex);
        if (state_->held) {
            state_->waiting = true;
            // The wait gives up the mutex, so the test can still change the hold. After letOneGo()
            // passes is 1: one render wakes, takes it back to 0 and goes on, while others still
            // find held true with no pass and sleep again. After release() nothing is taken, as
            // held is then false.
            state_->released.wait(lock, [this] { return !state_->held || state_->passes > 0; });
            if (state_->held) {
                --state_->passes;
            }
            state_->waiting = false;
        }
        RendererRecord& r = state_->records[index_];
        ++r.renders;
        r.threads.push_back(std::this_thread::get_id());
        // A new image for each render, so frames handed out earlier keep their pixels.
        frame_ = QImage(
            fm::library::kPreviewWidth, fm::library::kPreviewHeight, QImage::Format_ARGB32_Premultiplied);
        frame_.fill(colour_);
        frame_.setText(kFrameRendererKey, QString::number(index_));
        return true;
    }
    QImage snapshotImage() const override { return frame_; }

private:
    std::shared_ptr<State> state_;
    const size_t index_;
    const QColor colour_;
    QImage frame_;
};

CountingRendererFactory::CountingRendererFactory()
    : state_(std::make_shared<State>())
{ }

fm::library::PreviewRendererFactory CountingRendererFactory::factory()
{
    // The colour is copied when factory() is called; changing frameColour afterwards affects only
    // factories taken later.
    return [state = state_, colour = frameColour](
               const QVariantMap& information) -> std::unique_ptr<fm::library::PreviewRenderer> {
        size_t index = 0;
        {
            std::lock_guard lock(state->mutex);
            RendererRecord r;
            r.information = information;
            r.threads.push_back(std::this_thread::get_id());
            state->records.push_back(std::move(r));
            // Read under the same lock as the insertion, so two renderers made at once on
            // different threads cannot get the same index.
            index = state->records.size() - 1;
        }
        return std::make_unique<CountingRenderer>(state, index, colour);
    };
}

int CountingRendererFactory::made() const
{
    // Records are never removed, so this counts destroyed renderers too.
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->records.size());
}

int CountingRendererFactory::alive() const
{
    return state_->alive.load();
}

std::vector<RendererRecord> CountingRendererFactory::records() const
{
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

bool CountingRendererFactory::allOffThread(std::thread::id gui) const
{
    std::lock_guard lock(state_->mutex);
    for (const RendererRecord& r : state_->records) {
        for (const std::thread::id t : r.threads) {
            if (t == gui) {
                return false;
            }
        }
    }
    // Also the answer when no renderer was made, so a test should check made() as well.
    return true;
}

void CountingRendererFactory::hold()
{
    std::lock_guard lock(state_->mutex);
    state_->held = true;
}

void CountingRendererFactory::release()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->held = false;
        // Drops unused passes, which would otherwise let renders slip through the next hold.
        state_->passes = 0;
    }
    state_->released.notify_all();
}

void CountingRendererFactory::letOneGo()
{
    {
        std::lock_guard lock(state_->mutex);
        ++state_->passes;
    }
    // Wakes every waiter, but each rechecks the condition under the mutex, so a single pass frees
    // a single render. With none waiting, the pass stays for the next held one.
    state_->released.notify_all();
}

bool CountingRendererFactory::renderWaiting() const
{
    return state_->waiting.load();
}

bool drainWorkQueue(int timeoutMs)
{
    // Shared with the block, which may still run after a timeout has ended this call.
    auto done = std::make_shared<std::atomic<bool>>(false);
    OperationThreadQueue::share().addOperationWithBlock([done] { done->store(true); });
    const bool ok = QTest::qWaitFor([&] { return done->load(); }, timeoutMs);
    // Frames posted by the last blocks arrive by queued calls.
    QCoreApplication::processEvents();
    return ok;
}

} // namespace fmtest
