// A stand-in for the waveform helper program, for the tests: computes the sample points
// in process (LMSamplePointTask) and writes them under "sample" into the result plist,
// reporting "progress 0.1" before and "progress 0.9" after. FM_STANDIN_MODE "slow"
// reports 0.25 and then waits to be killed; "exit1" exits with code 1.
#include "QuorvinMedia/tasks/LMSamplePointTask.h"
#include "platform/foundation/NumericLocale.h"
#include "platform/foundation/PropertyList.h"

#include <QCoreApplication>
#include <QThread>
#include <QVariantMap>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const QStringList args = app.arguments().mid(1);
    const QByteArray mode = qgetenv("FM_STANDIN_MODE");
    if (mode == "exit1" || args.size() < 2) {
        return 1;
    }
    if (mode == "slow") {
        std::printf("progress 0.25\n");
        std::fflush(stdout);
        QThread::sleep(60);
        return 0;
    }
    std::printf("progress 0.1\n");
    std::fflush(stdout);
    std::optional<std::vector<int>> streams;
    if (args.size() > 2) {
        streams.emplace();
        for (const QString& s : args[2].split('-')) {
            streams->push_back(s.toInt());
        }
    }
    LMSamplePointTask task;
    const std::optional<QByteArray> points = task.samplePointsFromPath(args[0], streams);
    if (!points) {
        return 3;
    }
    std::printf("progress 0.9\n");
    std::fflush(stdout);
    return fm::PropertyList::writeFile(args[1], QVariantMap {{"sample", *points}}, fm::PlistFormat::Binary)
        ? 0
        : 4;
}
