#pragma once
// A decimal-comma locale (de_DE.UTF-8: "6,5"), made by the tests themselves so that they
// run on a fresh machine: localedef compiles it from the C library's locale sources
// (Debian's package locales, which scripts/install-deps.sh installs) into a folder of the
// test process's own, once per process, and LOCPATH points the C library there.
//
// Two uses: a child process started under the locale as a person's desktop starts a
// program (LANG set, LC_ALL and LC_NUMERIC unset), and the test process itself switched
// to it for a scope, as the application object does at its start.

#include <QLocale>
#include <QProcessEnvironment>
#include <QString>

namespace fmtest {

inline constexpr const char* kDecimalCommaLocale = "de_DE.UTF-8";

// The folder LOCPATH names, holding the compiled locale; empty, with the reason in
// *error, when localedef failed or is missing.
QString decimalCommaLocaleFolder(QString* error);

// `base` as a desktop under the decimal-comma locale would give it to a program: LOCPATH
// at the compiled locale, LANG the locale, the LC_* that would override it removed.
// Empty, with the reason in *error, when the locale could not be made.
QProcessEnvironment decimalCommaEnvironment(
    QString* error, QProcessEnvironment base = QProcessEnvironment::systemEnvironment());

// The test process under the decimal-comma locale while it lives, as the application
// object leaves a program started with that LANG: the C library's locale (setlocale(LC_ALL)
// with LOCPATH) and Qt's default locale (German, Germany). What it found comes back at its
// end. setlocale is process-wide: tests that use it start no work of their own on other
// threads meanwhile.
class DecimalCommaScope {
public:
    DecimalCommaScope();
    ~DecimalCommaScope();
    DecimalCommaScope(const DecimalCommaScope&) = delete;
    DecimalCommaScope& operator=(const DecimalCommaScope&) = delete;

    // False, with error() saying why, when the process could not be switched.
    bool active() const { return active_; }
    const QString& error() const { return error_; }

private:
    bool active_ = false;
    QString error_;
    QByteArray oldLocale_;
    QByteArray oldLocPath_;
    bool hadLocPath_ = false;
    QLocale oldDefault_;
};

} // namespace fmtest
