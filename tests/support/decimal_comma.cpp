/*
 * Compiles a German UTF-8 locale with localedef into a temporary folder and makes it usable in two
 * ways: as an environment for child processes, or as a scope that switches the current process.
 * Both get the folder from one shared result, so localedef runs at most once per process. A
 * failure travels as a text beside an empty folder path, and callers test for that empty path
 * before they change anything.
 */
#include "support/decimal_comma.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <memory>

namespace fmtest {

namespace {

struct CompiledLocale {
    // Owns the folder on disk: deleting this object removes the compiled locale, so it has to
    // outlive each use of the path.
    std::unique_ptr<QTemporaryDir> dir;
    QString error;
};

CompiledLocale compile()
{
    CompiledLocale made;
    made.dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/fenmoor-locale-XXXXXX"));
    if (!made.dir->isValid()) {
        made.error = QStringLiteral("cannot make a folder for the locale: ") + made.dir->errorString();
        return made;
    }
    // The locale's folder bears the locale's name, because the C library looks for a subfolder of
    // that name under LOCPATH.
    const QString target = made.dir->filePath(QString::fromLatin1(kDecimalCommaLocale));
    QProcess localedef;
    localedef.setProcessChannelMode(QProcess::MergedChannels);
    localedef.start(QStringLiteral("localedef"),
        {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
            target});
    // Generous: the compilation takes a second or two, far longer on a loaded machine.
    const bool finished = localedef.waitForFinished(180000);
    if (!finished || localedef.exitStatus() != QProcess::NormalExit || localedef.exitCode() != 0
        || !QFileInfo(target + QStringLiteral("/LC_NUMERIC")).isFile()) {
        made.error = QStringLiteral("localedef -i de_DE -f UTF-8 failed (scripts/install-deps.sh installs "
                                    "the package locales): ")
            + (localedef.error() == QProcess::FailedToStart ? QStringLiteral("not found")
                                                            : QString::fromLocal8Bit(localedef.readAll()));
    }
    return made;
}

// Made once, by the first test that asks (a static's start is safe between threads).
const CompiledLocale& compiled()
{
    // A failed compilation is kept too, so later callers get the same error at once instead of
    // waiting for localedef again.
    static const CompiledLocale made = compile();
    return made;
}

} // namespace

QString decimalCommaLocaleFolder(QString* error)
{
    const CompiledLocale& made = compiled();
    if (!made.error.isEmpty()) {
        if (error) {
            *error = made.error;
        }
        return {};
    }
    return made.dir->path();
}

QProcessEnvironment decimalCommaEnvironment(QString* error, QProcessEnvironment base)
{
    const QString folder = decimalCommaLocaleFolder(error);
    if (folder.isEmpty()) {
        return {};
    }
    // LC_ALL and the single LC_ variables take precedence over LANG, so one left in the base would
    // override the locale set below.
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_CTYPE", "LC_TIME", "LC_COLLATE", "LC_MESSAGES",
             "LC_MONETARY", "LANGUAGE"}) {
        base.remove(QString::fromLatin1(name));
    }
    base.insert(QStringLiteral("LOCPATH"), folder);
    base.insert(QStringLiteral("LANG"), QString::fromLatin1(kDecimalCommaLocale));
    return base;
}

DecimalCommaScope::DecimalCommaScope()
{
    const QString folder = decimalCommaLocaleFolder(&error_);
    if (folder.isEmpty()) {
        return;
    }
    // With a null name setlocale only reports the current locale. Its buffer may change at the
    // next call, hence the copy.
    oldLocale_ = std::setlocale(LC_ALL, nullptr);
    // qgetenv gives an empty value for both an unset and an empty variable; this flag tells them
    // apart for the destructor.
    hadLocPath_ = qEnvironmentVariableIsSet("LOCPATH");
    oldLocPath_ = qgetenv("LOCPATH");
    // The C library reads LOCPATH at every setlocale call that loads a locale.
    qputenv("LOCPATH", QFile::encodeName(folder));
    if (!std::setlocale(LC_ALL, kDecimalCommaLocale)) {
        error_ = QStringLiteral("the C library does not take the compiled locale in ") + folder;
        return;
    }
    // QLocale's default does not follow setlocale, so it is switched separately.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    active_ = true;
}

DecimalCommaScope::~DecimalCommaScope()
{
    QLocale::setDefault(oldDefault_);
    if (!oldLocale_.isEmpty()) {
        std::setlocale(LC_ALL, oldLocale_.constData());
    }
    if (hadLocPath_) {
        qputenv("LOCPATH", oldLocPath_);
    } else {
        qunsetenv("LOCPATH");
    }
}

} // namespace fmtest
