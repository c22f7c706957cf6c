// CUE sheets: the track records and the time and token helpers.
#include "FuzzSupport.h"
#include "QuorvinMedia/movie/LMSegmentMovie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QString sheet = fuzz::text(data, size);
    LMSegmentMovie::decodeCueString(sheet);
    for (const QString& line : sheet.split(QLatin1Char('\n'))) {
        const QStringList words = LMSegmentMovie::componentsSeparatedByCueSpace(line);
        if (!words.isEmpty()) {
            LMSegmentMovie::fftimeFromCueTime(words.last());
        }
    }
    return 0;
}
