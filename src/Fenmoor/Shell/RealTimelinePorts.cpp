#include "RealTimelinePorts.h"

TimelinePorts makeRealTimelinePorts(TimelineTrackDelegate& delegate)
{
    (void)delegate;
    TimelinePorts ports;
    return ports;
}
