// Subtitle event lines: the dialogue text of an event in either field layout, and the
// comma search it is built on, at every field count.
#include "FuzzSupport.h"
#include "QuorvinMedia/demux/LMAssFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    LMAssFrame frame;
    frame.ass = fuzz::text(data, size);
    frame.dialogString();
    const qsizetype length = frame.ass.size();
    for (int n = -1; n <= 10; ++n) {
        LMAssFrame::findAssTextString(frame.ass, n);
        LMAssFrame::findAssTextString(frame.ass, length / 3, length - length / 3, n);
    }
    LMAssFrame::removeBraceFromTextString(frame.ass);
    return 0;
}
