#pragma once
// The one logging category of Fenmoor's own trace lines ("fenmoor"): off below warnings
// by default, so a launch from a terminal prints only warnings and errors;
// QT_LOGGING_RULES="fenmoor.info=true" turns the lines on ("fenmoor.debug=true" the finer ones).
// Warnings and errors keep using qWarning / qCritical.
//
// Threads: any.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(fmLog)
