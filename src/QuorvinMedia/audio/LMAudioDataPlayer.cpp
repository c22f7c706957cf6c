/*
 * Mixes the attached sources and feeds the result to one output graph. The graph calls
 * decodeMoreAudioDataToAudioOutput as its delegate, which fills block_ through readSample and
 * queues it with writeSample. Both take mixMutex_, one inside the other, which is why it is
 * recursive. Source changes go through a copied list, so they do not wait for a mix.
 */
#include "QuorvinMedia/audio/LMAudioDataPlayer.h"

#include <algorithm>

LMAudioDataPlayer& LMAudioDataPlayer::share()
{
    static LMAudioDataPlayer player;
    return player;
}

LMAudioDataPlayer::LMAudioDataPlayer()
    : audioOutputGraph_(LMOutputAudioGraph::create())
    , audioSources_(std::make_shared<const std::vector<SourcePtr>>())
{
    audioOutputGraph_->setDelegate(this);
}

LMAudioDataPlayer::~LMAudioDataPlayer()
{
    // Stopped first, while the delegate is still in place; the graph is shared and may outlive the
    // player, so it must not keep the pointer.
    audioOutputGraph_->stop();
    audioOutputGraph_->setDelegate(nullptr);
}

void LMAudioDataPlayer::attachAudioSource(const SourcePtr& source)
{
    if (!source) {
        return;
    }
    audioSources_.update([&](SourceList& list) {
        // A source listed twice would be asked twice per block, using up its sound at double pace.
        if (std::find(list->begin(), list->end(), source) != list->end()) {
            return;
        }
        auto next = std::make_shared<std::vector<SourcePtr>>(*list);
        next->push_back(source);
        list = std::move(next);
    });
}

// A mix that already took the old list may still ask this source once after removal; that list
// keeps it alive until then.
void LMAudioDataPlayer::removeAudioSource(const SourcePtr& source)
{
    audioSources_.update([&](SourceList& list) {
        auto next = std::make_shared<std::vector<SourcePtr>>(*list);
        next->erase(std::remove(next->begin(), next->end(), source), next->end());
        list = std::move(next);
    });
}

void LMAudioDataPlayer::play()
{
    audioOutputGraph_->start();
}

void LMAudioDataPlayer::pause()
{
    audioOutputGraph_->stop();
}

bool LMAudioDataPlayer::isPlay() const
{
    return audioOutputGraph_->isStart();
}

void LMAudioDataPlayer::pauseIfFree()
{
    if (audioSources()->empty() && isPlay()) {
        pause();
    }
}

void LMAudioDataPlayer::decodeMoreAudioDataToAudioOutput()
{
    // With 2047 frames waiting, another 2048 are still queued; with 2048, none.
    if (audioOutputGraph_->bufferFrames() >= static_cast<uint64_t>(kBlockFrames)) {
        return;
    }
    std::lock_guard lock(mixMutex_);
    block_.resize(static_cast<size_t>(kBlockFrames) * 2);
    readSample(block_.data(), kBlockFrames);
    audioOutputGraph_->writeSample(block_.data(), kBlockFrames);
    frames_played_ += kBlockFrames;
}

bool LMAudioDataPlayer::readSample(float* buffer, int32_t frames)
{
    if (!buffer || frames <= 0) {
        return true;
    }
    const size_t samples = static_cast<size_t>(frames) * 2;
    std::fill_n(buffer, samples, 0.0f);
    const SourceList sources = audioSources();
    // A lone source writes straight into buffer, with no scratch copy and no lock taken here.
    if (sources->size() < 2) {
        if (!sources->empty()) {
            sources->back()->audioPlayerReadSample(*this, buffer, frames);
        }
        return true;
    }
    std::lock_guard lock(mixMutex_);
    temp_.resize(samples);
    for (const SourcePtr& source : *sources) {
        // Cleared for each source, since one may add to the buffer or write only part of it;
        // leftovers would repeat the previous source's sound.
        std::fill(temp_.begin(), temp_.end(), 0.0f);
        source->audioPlayerReadSample(*this, temp_.data(), frames);
        for (size_t i = 0; i < samples; ++i) {
            buffer[i] += temp_[i];
        }
    }
    return true;
}
