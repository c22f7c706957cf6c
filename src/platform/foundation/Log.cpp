/*
 * Defines the fmLog category, with warnings as its default threshold.
 */
#include "platform/foundation/Log.h"

Q_LOGGING_CATEGORY(fmLog, "fenmoor", QtWarningMsg)
