// A stand-in for the task helper program, for the tests: connects to the application,
// then answers through its registry: "arguments" (its command line after the program),
// "pid", "quit" (ends the process without answering) and the selector "Clock" "now"
// (42). Exits with code 3 when the application refuses it.
#include "QuorvinMedia/tasks/LMTaskHelperClient.h"
#include "QuorvinMedia/tasks/LMTaskRegistry.h"
#include "platform/foundation/NumericLocale.h"

#include <QCoreApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const QStringList args = app.arguments().mid(1);
    LMTaskRegistry::registerTask("arguments", [args](const QVariantList&) { return QVariant(args); });
    LMTaskRegistry::registerTask(
        "pid", [](const QVariantList&) { return QVariant(QCoreApplication::applicationPid()); });
    LMTaskRegistry::registerTask("quit", [](const QVariantList&) -> QVariant { std::_Exit(0); });
    LMTaskRegistry::registerSelector("Clock", "now", [](const QVariantList&) { return QVariant(42); });
    LMTaskHelperClient client;
    if (!client.connectToServer()) {
        return 3;
    }
    client.serve();
    return 0;
}
