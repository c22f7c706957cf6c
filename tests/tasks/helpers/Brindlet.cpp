// A stand-in for the movie helper program, for the tests: "joiner <job>" writes a text
// file listing the job's tracks at the job's path; "rater <source> <destination> <rate>"
// writes the rate to the destination. FM_STANDIN_MODE makes it fail on purpose:
// "exit1" (exit code 1), "crash" (abort), "nooutput" (exit 0 without writing).
#include "QuorvinMedia/tasks/VideoJoiner.h"
#include "platform/foundation/NumericLocale.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const QStringList args = app.arguments().mid(1);
    const QByteArray mode = qgetenv("FM_STANDIN_MODE");
    if (mode == "exit1") {
        return 1;
    }
    if (mode == "crash") {
        std::abort();
    }
    if (args.size() == 2 && args[0] == "joiner") {
        auto job = VideoJoiner::joinerWithPath(args[1]);
        if (!job) {
            return 2;
        }
        if (mode == "nooutput") {
            return 0;
        }
        QFile out(job->path());
        if (!out.open(QIODevice::WriteOnly)) {
            return 2;
        }
        out.write(QStringLiteral("job %1\n").arg(args[1]).toUtf8());
        for (const auto& track : job->tracks()) {
            out.write(QStringLiteral("%1 %2 %3\n")
                          .arg(track->path())
                          .arg(track->position())
                          .arg(track->rate())
                          .toUtf8());
        }
        return 0;
    }
    if (args.size() == 4 && args[0] == "rater") {
        if (mode == "nooutput") {
            return 0;
        }
        QFile out(args[2]);
        if (!out.open(QIODevice::WriteOnly)) {
            return 2;
        }
        out.write(QStringLiteral("%1 at %2").arg(args[1], args[3]).toUtf8());
        return 0;
    }
    return 2;
}
