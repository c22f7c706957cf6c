// Property lists (XML or binary) and the shape check that runs before libplist: the
// value read is written back in both formats and read again.
#include "FuzzSupport.h"
#include "platform/foundation/PropertyList.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    QString error;
    const QVariant value = fm::PropertyList::fromData(fuzz::bytes(data, size), &error);
    if (!value.isValid()) {
        return 0;
    }
    for (fm::PlistFormat format : {fm::PlistFormat::Xml, fm::PlistFormat::Binary}) {
        const QByteArray written = fm::PropertyList::toData(value, format, &error);
        if (!written.isEmpty() && !fm::PropertyList::fromData(written, &error).isValid()) {
            std::abort(); // what we write we must read
        }
    }
    return 0;
}
