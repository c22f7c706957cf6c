/*
 * Keeps a small set of linked nodes and plays whatever the head of their chain delivers through an
 * SDL device. Edits happen under nodesMutex_ and end in updateRenderTarget, which publishes the
 * head's callback and bus as atomics; setParameter does the same for the output volume. SDL's
 * audio thread enters through sdlCallback and render, which read only those atomics and take no
 * lock of the graph. start() and stop() hold deviceMutex_ and take the process-wide SDL lock
 * inside it, an order that new code must keep.
 */
#include "QuorvinMedia/audio/LMAudioGraph.h"

#include "QuorvinMedia/audio/LMSDLAudioLock.h"
#include "platform/foundation/Guarded.h"

#include <QDebug>
#include <QSet>
#include <SDL.h>
#include <algorithm>
#include <cstring>

namespace {

constexpr int kDefaultSampleRate = 44100;
// At 44100 Hz, 1024 frames are about 23 ms of sound per callback.
constexpr Uint16 kDeviceFrames = 1024;

// SDL's audio subsystem is counted per process: the first graph that plays brings it
// up (reading SDL_AUDIODRIVER then), the last one to go takes it down. SDL's own
// init, open and close are not thread-safe, so they all go through the engine's one
// SDL audio lock, which the recording library's input shares.
std::mutex& sdlAudioMutex()
{
    return lm_sdl_audio_mutex();
}

// Whether a device that would not open for `why` is told now: each reason once a
// process. A driver with one output device alone (SDL's dummy driver, which the tests
// and benches use) refuses every graph that starts while another plays (a clip's sound
// under the music): told each time, a preview session said the same line a dozen times.
bool firstRefusal(const QString& why)
{
    static fm::Guarded<QSet<QString>> told;
    return told.update([&](QSet<QString>& reasons) {
        if (reasons.contains(why)) {
            return false;
        }
        reasons.insert(why);
        return true;
    });
}

void sdlCallback(void* userdata, Uint8* stream, int len)
{
    // userdata is a plain pointer that holds no reference, so the device must be closed before the
    // graph is destroyed.
    static_cast<LMAudioGraph*>(userdata)->render(stream, len);
}

} // namespace

LMAudioUnit::LMAudioUnit(uint32_t type, uint32_t subType)
    : type_(type)
    , subType_(subType)
{
    for (auto& p : params_) {
        p.store(0.0f);
    }
    // Rate and volume start at 1, their neutral value; the 0 given to the other parameters would
    // mean silence for the volume.
    params_[kLMTimePitchParam_Rate].store(1.0f);
    params_[kLMOutputParam_Volume].store(1.0f);
    for (auto& r : sampleRates_) {
        r.store(kDefaultSampleRate);
    }
}

void LMAudioUnit::setParameter(uint32_t id, float value)
{
    // Ids from 16 up are dropped here and read back as 0.
    if (id < kMaxParameters) {
        params_[id].store(value);
    }
}

float LMAudioUnit::parameter(uint32_t id) const
{
    return id < kMaxParameters ? params_[id].load() : 0.0f;
}

void LMAudioUnit::setSampleRate(int32_t scope, int32_t rate)
{
    if (scope >= 0 && scope < static_cast<int32_t>(sampleRates_.size()) && rate > 0) {
        sampleRates_[static_cast<size_t>(scope)].store(rate);
    }
}

int32_t LMAudioUnit::sampleRate(int32_t scope) const
{
    if (scope >= 0 && scope < static_cast<int32_t>(sampleRates_.size())) {
        return sampleRates_[static_cast<size_t>(scope)].load();
    }
    return kDefaultSampleRate;
}

LMAudioGraph::LMAudioGraph() = default;

LMAudioGraph::~LMAudioGraph()
{
    // In a destructor this runs LMAudioGraph's own stop(), not a subclass's override. The device
    // has to be closed before the subsystem reference is given back below.
    stop();
    std::lock_guard lock(deviceMutex_);
    if (holdsSubsystem_) {
        std::lock_guard sdl(sdlAudioMutex());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// Called by make() once the object is complete, because virtual calls from the base constructor
// would not reach the subclass's versions.
void LMAudioGraph::initGraph()
{
    createNode();
    configNode();
}

// The caller holds nodesMutex_, and the pointer is good only until nodes_ grows or shrinks. Ids
// start at 1, so 0 finds nothing and can stand for "none".
LMAudioGraph::Node* LMAudioGraph::findNode(int32_t id)
{
    auto it = std::find_if(nodes_.begin(), nodes_.end(), [id](const Node& n) { return n.id == id; });
    return it == nodes_.end() ? nullptr : &*it;
}

const LMAudioGraph::Node* LMAudioGraph::findNode(int32_t id) const
{
    return const_cast<LMAudioGraph*>(this)->findNode(id);
}

int32_t LMAudioGraph::createAUNode(uint32_t type, uint32_t subType)
{
    const bool converter = type == kLMAudioUnitType_FormatConverter
        && (subType == kLMAudioUnitSubType_AUConverter || subType == kLMAudioUnitSubType_TimePitch);
    const bool output = type == kLMAudioUnitType_Output && subType == kLMAudioUnitSubType_DefaultOutput;
    std::lock_guard lock(nodesMutex_);
    if (!(converter || output) || (output && outputNode_ != 0)) {
        return 0;
    }
    Node node;
    // Ids are not reused after a removal, so an old id cannot reach a newer node.
    node.id = nextNodeId_++;
    node.unit = std::make_shared<LMAudioUnit>(type, subType);
    nodes_.push_back(node);
    if (output) {
        outputNode_ = node.id;
    }
    updateRenderTarget();
    return node.id;
}

void LMAudioGraph::removeAUNode(int32_t node)
{
    std::lock_guard lock(nodesMutex_);
    // Nodes fed by the removed one lose their link and become heads of their chains, so their own
    // callback is what gets played.
    for (Node& n : nodes_) {
        if (n.source == node) {
            n.source = 0;
        }
    }
    std::erase_if(nodes_, [node](const Node& n) { return n.id == node; });
    if (outputNode_ == node) {
        outputNode_ = 0;
    }
    updateRenderTarget();
}

void LMAudioGraph::connectNode(int32_t source, int32_t destination, int32_t bus)
{
    std::lock_guard lock(nodesMutex_);
    Node* dst = findNode(destination);
    if (dst && findNode(source) && source != destination) {
        // A node has one source; connecting another replaces the first.
        dst->source = source;
        dst->bus = bus;
        updateRenderTarget();
    }
}

void LMAudioGraph::setConverterNode(int32_t node, int32_t scope, int32_t sampleRate)
{
    std::lock_guard lock(nodesMutex_);
    if (Node* n = findNode(node)) {
        n->unit->setSampleRate(scope, sampleRate);
    }
}

void LMAudioGraph::setInputCallbackForNode(int32_t node)
{
    setInputCallbackForNode(node, this);
}

void LMAudioGraph::setInputCallbackForNode(int32_t node, LMAudioGraphStream* delegate)
{
    std::lock_guard lock(nodesMutex_);
    if (Node* n = findNode(node)) {
        // The delegate is not owned. Replacing it does not wait for a callback already running
        // with the old one; only after stop() may the old one be freed.
        n->callback = delegate;
        updateRenderTarget();
    }
}

std::shared_ptr<LMAudioUnit> LMAudioGraph::audioUnitForNode(int32_t node) const
{
    std::lock_guard lock(nodesMutex_);
    const Node* n = findNode(node);
    return n ? n->unit : nullptr;
}

void LMAudioGraph::setParameter(int32_t node, uint32_t id, float value)
{
    std::lock_guard lock(nodesMutex_);
    if (Node* n = findNode(node)) {
        n->unit->setParameter(id, value);
        // Mirrored into an atomic so that render() needs neither the node list nor its lock.
        if (node == outputNode_ && id == kLMOutputParam_Volume) {
            outputVolume_.store(value);
        }
    }
}

float LMAudioGraph::parameter(int32_t node, uint32_t id) const
{
    std::lock_guard lock(nodesMutex_);
    const Node* n = findNode(node);
    return n ? n->unit->parameter(id) : 0.0f;
}

void LMAudioGraph::updateRenderTarget()
{
    // These defaults stay when there is no output node, so a null target is published and render()
    // gives silence.
    LMAudioGraphStream* head = nullptr;
    int32_t bus = 0;
    int32_t rate = kDefaultSampleRate;
    resolveChain(&head, &bus, &rate);
    renderBus_.store(bus);
    // Stored after the bus, with release order: a callback that sees this target also sees the bus
    // stored before it.
    renderTarget_.store(head, std::memory_order_release);
}

// For converter 1 feeding time-pitch 2 feeding output 3, the walk goes 3, 2, 1 and returns node
// 1's callback, bus and input rate; callbacks set on 2 or 3 are not used.
bool LMAudioGraph::resolveChain(LMAudioGraphStream** head, int32_t* bus, int32_t* sampleRate) const
{
    const Node* n = findNode(outputNode_);
    if (!n) {
        return false;
    }
    // Walk up the chain; a cycle cannot be longer than the node count.
    for (size_t steps = 0; n->source != 0 && steps < nodes_.size(); ++steps) {
        const Node* up = findNode(n->source);
        if (!up) {
            break;
        }
        n = up;
    }
    *head = n->callback;
    *bus = n->bus;
    *sampleRate = n->unit->sampleRate(kLMAudioUnitScope_Input);
    return true;
}

void LMAudioGraph::start()
{
    std::lock_guard lock(deviceMutex_);
    if (device_.load() == 0) {
        LMAudioGraphStream* head = nullptr;
        int32_t bus = 0;
        int32_t rate = kDefaultSampleRate;
        SDL_AudioDeviceID device = 0;
        QString refusal;
        bool chained = false;
        {
            // The node lock is let go before SDL is called, so opening a slow device does not hold
            // up node edits.
            std::lock_guard nodes(nodesMutex_);
            chained = resolveChain(&head, &bus, &rate);
        }
        if (chained) {
            std::lock_guard sdl(sdlAudioMutex());
            if (!holdsSubsystem_) {
                // Taken once per graph and kept across stop() and failed openings until the
                // destructor, so each graph adds one count at most.
                holdsSubsystem_ = lm_sdl_audio_init() == 0;
            }
            if (holdsSubsystem_) {
                SDL_AudioSpec want {};
                // The rate is fixed when the device opens; a later setConverterNode is heard only
                // after stop() and start().
                want.freq = rate;
                want.format = AUDIO_F32SYS;
                want.channels = 2;
                want.samples = kDeviceFrames;
                want.callback = sdlCallback;
                want.userdata = this;
                SDL_AudioSpec have {};
                // No allowed changes: SDL converts to whatever the device takes.
                device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            }
            if (device == 0) {
                refusal = QString::fromUtf8(SDL_GetError());
            }
        }
        if (device == 0) {
            if (firstRefusal(refusal)) {
                qWarning().noquote() << QStringLiteral("AUGraphInitialize (graph)") << refusal;
            }
            return;
        }
        device_.store(device);
    }
    // SDL opens devices paused, so this starts the callbacks; on a device already playing it
    // changes nothing.
    SDL_PauseAudioDevice(device_.load(), 0);
    if (SDL_GetAudioDeviceStatus(device_.load()) != SDL_AUDIO_PLAYING) {
        qWarning().noquote() << QStringLiteral("AUGraphStart(graph)") << SDL_GetError();
    }
}

void LMAudioGraph::stop()
{
    std::lock_guard lock(deviceMutex_);
    // Swapping in 0 first makes isStart() false at once and a second stop() do nothing. Since
    // closing waits for the audio thread, stop() must not be called from inside the callback.
    const SDL_AudioDeviceID device = device_.exchange(0);
    if (device != 0) {
        std::lock_guard sdl(sdlAudioMutex());
        // Closing waits for the audio thread to leave the callback.
        SDL_CloseAudioDevice(device);
    }
}

bool LMAudioGraph::isStart() const
{
    const SDL_AudioDeviceID device = device_.load();
    return device != 0 && SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_PLAYING;
}

void LMAudioGraph::render(void* stream, int bytes)
{
    if (!stream || bytes <= 0) {
        return;
    }
    // A frame is two 4-byte floats, 8 bytes, so 8192 bytes are 1024 frames.
    const uint32_t frames = static_cast<uint32_t>(bytes) / 8;
    LMAudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0].mNumberChannels = 2;
    list.mBuffers[0].mDataByteSize = static_cast<uint32_t>(bytes);
    list.mBuffers[0].mData = stream;
    LMAudioGraphStream* target = renderTarget_.load(std::memory_order_acquire);
    // SDL expects the whole buffer to be filled, so a missing target or one that returns false is
    // turned into silence.
    if (!target || !target->streamReadSample(renderBus_.load(std::memory_order_relaxed), list, frames)) {
        std::memset(stream, 0, static_cast<size_t>(bytes));
        return;
    }
    const float volume = outputVolume_.load(std::memory_order_relaxed);
    // Full volume, the usual case, skips the pass over the samples.
    if (volume != 1.0f) {
        float* samples = static_cast<float*>(stream);
        const size_t count = static_cast<size_t>(bytes) / sizeof(float);
        for (size_t i = 0; i < count; ++i) {
            samples[i] *= volume;
        }
    }
}
