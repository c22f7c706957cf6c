/*
 * Decides when a playing preview has reached its end, and announces a finished save on the main
 * thread.
 */
#include "Fenmoor/Timeline/Common/ShellServices.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
constexpr double kAutoStopMargin = 0.1;
}

bool shouldStopPreviewAtTime(double seconds, double timelineLength)
{
    // Without the first test a 0.05 s timeline would have a stop point of -0.05 and stop at time
    // 0.
    return timelineLength >= kAutoStopMargin && seconds >= timelineLength - kAutoStopMargin;
}

void postSaveProject(const QString& projectFolder, const QStringList& skipped)
{
    // Captured by value, because the queued call may run after this function has returned.
    auto post = [projectFolder, skipped] {
        fm::NotificationCenter::defaultCenter().postNotification(kSavingProjectNotification, nullptr,
            {{kNewProjectPathKey, projectFolder}, {kSkippedProjectFilesKey, skipped}});
    };
    if (fm::dispatch::isMainThread()) {
        post();
    } else {
        fm::dispatch::mainQueue(post);
    }
}
