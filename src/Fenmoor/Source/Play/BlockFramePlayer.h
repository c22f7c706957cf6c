#pragma once
// BlockFramePlayer: turns one block of the photo track into frames. The preview clock
// hands it the block under the play head (with the block before it, whose last frame
// starts the transition) and then asks for frames by the time into the block.
// VideoPlayControl is the real one; tests drive the clock with a fake.
//
// Threads: the serial work thread (one caller at a time); forgetPreparedBlocks() from
// any thread.
// Ownership: shared by the frame road and the operations rendering on it.
// Failure: a frame that cannot be made is a null image.

#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "platform/image/EffectImage.h"

#include <memory>
#include <vector>

class BlockFramePlayer {
public:
    virtual ~BlockFramePlayer() = default;
    // setDataSource:prePhotoItem:time: a new current block, the block before it (null for
    // the first) and the seconds into the block.
    virtual void setDataSource(const std::shared_ptr<IPhotoTemplateView>& block,
        const std::shared_ptr<IPhotoTemplateView>& previous, double seconds)
        = 0;
    // The current block's frame at seconds into it (in double precision down to the
    // clips' pictures).
    virtual fm::EffectImage getImageForTime(double seconds) = 0;
    // How many of the blocks after the current one prepareNextBlocks() takes.
    virtual std::size_t blocksAhead() const { return 1; }
    // The blocks that follow the current one, in order (up to blocksAhead(); none after
    // the last): what their set-ups read may be read ahead meanwhile.
    virtual void prepareNextBlocks(const std::vector<std::shared_ptr<IPhotoTemplateView>>& next)
    {
        (void)next;
    }
    // The show changed: nothing set up before now may be taken for a frame from now on.
    // Any thread.
    virtual void forgetPreparedBlocks() { }
};
