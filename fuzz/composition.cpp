// The composition reader: a composition file as a template folder holds it, with one
// other composition beside it that "slots": {"from": ...} may name.
#include "platform/composition/Composition.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    static const QString folder = [] {
        const QString path = fuzz::scratch().path();
        fuzz::writeFile(path + QStringLiteral("/Other.qtz"),
            R"({"slots": {"count": 2, "times": [[0, 0.5], [0.5, 1]]}, "layers": []})");
        return path;
    }();
    QString error;
    fm::Composition::fromJson(fuzz::bytes(data, size), QStringLiteral("Fuzzed.qtz"), folder, &error);
    return 0;
}
