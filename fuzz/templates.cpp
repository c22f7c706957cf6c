// The template catalogue reader over a folder made from the input: a template's
// property list, a line "=====", and the composition its "QuartzName" names (seeds name
// "Main.qtz"; "Other.qtz" beside it may be named by "QuartzIndex" or "from"). The first
// byte picks the template type.
#include "Fenmoor/Timeline/Quartz/QuartzController.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    if (size < 1) {
        return 0;
    }
    static const QString root = fuzz::scratch().path() + QStringLiteral("/catalogue");
    static const QString folder = root + QStringLiteral("/01 Fuzzed");
    [[maybe_unused]] static const bool made = QDir().mkpath(folder)
        && fuzz::writeFile(folder + QStringLiteral("/Other.qtz"), R"({"layers": []})");
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    const qsizetype split = input.indexOf("\n=====\n");
    fuzz::writeFile(folder + QStringLiteral("/Fuzzed.plist"), split < 0 ? input : input.left(split));
    const QString main = folder + QStringLiteral("/Main.qtz");
    if (split >= 0) {
        fuzz::writeFile(main, input.mid(split + 7));
    } else {
        QFile::remove(main);
    }
    const QuartzController controller(root, int32_t(data[0] % 5));
    for (const auto& item : controller.mtAryQuartzItems()) {
        controller.getQuartzItemByName(item->strQuartzName());
    }
    return 0;
}
