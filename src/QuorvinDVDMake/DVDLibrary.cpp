/*
 * Keeps the state of a disc project and hands it to its two users, the archive and the authoring
 * tools. Setters that take lists drop null entries first, so the pagination and authoring code can
 * follow each pointer without a check. The TV system is derived from the format field whenever it
 * is asked for, so picture size, frame duration and tool environment agree with one another.
 */
#include "QuorvinDVDMake/DVDLibrary.h"

#include "QuorvinDVDMake/DVDTool.h"
#include "platform/foundation/KeyedArchiver.h"

#include <QProcessEnvironment>

#include <algorithm>
#include <iterator>

const fm::KeyValueTable<DVDLibrary>& DVDLibrary::keyValueTable()
{
    using L = DVDLibrary;
    static const fm::KeyValueTable<L> table {
        dvd::coding::key("currentMenu", &L::currentMenu, &L::setCurrentMenu),
        dvd::coding::key("menus", &L::menus, &L::setMenus),
        dvd::coding::key("titles", &L::titles, &L::setTitles),
        dvd::coding::key("aspectType", &L::aspectType, &L::setAspectType),
        dvd::coding::key("format", &L::format, &L::setFormat),
        dvd::coding::key("dvdBitrate", &L::dvdBitrate, &L::setDvdBitrate),
        dvd::coding::key("playFirstTitle", &L::playFirstTitle, &L::setPlayFirstTitle),
        dvd::coding::key("playTitleSequence", &L::playTitleSequence, &L::setPlayTitleSequence),
        dvd::coding::key("menuLoop", &L::menuLoop, &L::setMenuLoop),
        dvd::coding::key("loopVideo", &L::loopVideo, &L::setLoopVideo),
        dvd::coding::key("customDataStorage", &L::customDataStorage, &L::setCustomDataStorage),
    };
    return table;
}

DVDLibrary::~DVDLibrary()
{
    // Pages are shared and may outlive the project, so each one is told to forget it before the
    // pointer goes stale.
    for (const auto& page : menus_.get()) {
        page->clearDvd(this);
    }
}

void DVDLibrary::setMenus(const Pages& pages)
{
    Pages kept;
    std::copy_if(
        pages.begin(), pages.end(), std::back_inserter(kept), [](const auto& p) { return p != nullptr; });
    // The old list is copied before it is replaced, because the pages that leave can only be found
    // by comparing both lists. Going from A, B to B, C sets the project on B and C and clears it
    // on A alone.
    const Pages old = menus_.get();
    menus_.set(kept);
    for (const auto& page : kept) {
        page->setDvd(this);
    }
    for (const auto& page : old) {
        if (std::find(kept.begin(), kept.end(), page) == kept.end()) {
            page->clearDvd(this);
        }
    }
}

void DVDLibrary::setTitles(const Titles& titles)
{
    Titles kept;
    std::copy_if(
        titles.begin(), titles.end(), std::back_inserter(kept), [](const auto& t) { return t != nullptr; });
    // Unlike pages, titles hold no pointer back to the project, so replacing the list needs no
    // other step.
    titles_.set(std::move(kept));
}

void DVDLibrary::setObject(const QVariant& value, const QString& key)
{
    // This is a copy; the change reaches the project only through the setter at the end.
    QVariantMap data = customDataStorage();
    if (fm::isNilValue(value)) {
        data.remove(key);
    } else {
        data.insert(key, value);
    }
    setCustomDataStorage(data);
}

QVariant DVDLibrary::objectForKey(const QString& key) const
{
    // An unknown key gives an invalid QVariant.
    return customDataStorage().value(key);
}

QSizeF DVDLibrary::dvdVideoSize() const
{
    return isPal() ? QSizeF(720, 576) : QSizeF(720, 480);
}

QSizeF DVDLibrary::dvdVideoTimebase() const
{
    // 1001/30000 of a second is about 33.37 ms, or 29.97 frames a second.
    return isPal() ? QSizeF(1, 25) : QSizeF(1001, 30000);
}

std::unique_ptr<QProcess> DVDLibrary::task(
    const QString& tool, const QString& folder, const QStringList& arguments, QString* error) const
{
    auto process = DVDTool::process(tool, folder, arguments, error);
    if (!process) {
        return nullptr;
    }
    // Exactly one variable: dvdauthor and spumux take the TV system from it, and nothing
    // of the application's environment should change how they author.
    QProcessEnvironment environment;
    environment.insert(
        QStringLiteral("VIDEO_FORMAT"), isPal() ? QStringLiteral("PAL") : QStringLiteral("NTSC"));
    process->setProcessEnvironment(environment);
    return process;
}

bool DVDLibrary::ownsAnyObjectForKey(const QString& key) const
{
    return key == QLatin1String("customDataStorage");
}

void DVDLibrary::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    // Each title that cannot be archived records its own error, and the fields are still encoded
    // afterwards.
    for (const auto& title : titles()) {
        if (!std::dynamic_pointer_cast<fm::Archivable>(title)) {
            coder.recordError(QStringLiteral("DVDLibrary: a title cannot be archived"));
        }
    }
    CodingBase::encodeWithCoder(coder);
}
