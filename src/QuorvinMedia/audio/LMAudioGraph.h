#pragma once
// LMAudioGraph: a small audio processing graph that plays on the default output device
// through SDL2. Nodes (format converter, time-pitch, default output) are added by type,
// connected into a chain, and the head of the chain gets a pull callback: on SDL's audio
// thread the graph asks an LMAudioGraphStream for each slice of interleaved float stereo
// samples, then applies the output node's volume. Subclasses add their nodes in
// createNode() and configure them in configNode(); build one with make<T>().
//
// Only conversion and volume run on the audio thread. A time-pitch node holds its rate;
// the filtering itself belongs where samples are queued (LMOutputAudioGraph), never in
// the callback, which must not allocate or wait.
//
// Threads: node edits, start and stop from any thread (serialised by the graph's own
// locks); parameters may change while playing. stop() returns only after the audio
// thread has left the callback, so whatever the callback reads may be freed afterwards.
// Ownership: shared (std::shared_ptr); the graph owns its nodes and its SDL device.
// Subclasses must call stop() in their own destructor, before their members go.
// Failure: start() logs "AUGraphInitialize (graph)" when the device cannot be opened (the
// first time for each of SDL's reasons in a process: with a driver of one device, every
// graph that starts while another plays is refused) and "AUGraphStart(graph)" when it
// does not start; isStart() tells whether it plays. Other calls on an unknown node do
// nothing.

#include "QuorvinMedia/audio/LMAudioGraphStream.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

constexpr uint32_t lmFourCC(const char (&s)[5])
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24)
        | (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16)
        | (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8)
        | static_cast<uint32_t>(static_cast<unsigned char>(s[3]));
}

constexpr uint32_t kLMAudioUnitType_FormatConverter = lmFourCC("aufc");
constexpr uint32_t kLMAudioUnitType_Output = lmFourCC("auou");
constexpr uint32_t kLMAudioUnitSubType_AUConverter = lmFourCC("conv");
constexpr uint32_t kLMAudioUnitSubType_TimePitch = lmFourCC("tmpt");
constexpr uint32_t kLMAudioUnitSubType_DefaultOutput = lmFourCC("def ");

constexpr int32_t kLMAudioUnitScope_Global = 0;
constexpr int32_t kLMAudioUnitScope_Input = 1;
constexpr int32_t kLMAudioUnitScope_Output = 2;

constexpr uint32_t kLMTimePitchParam_Rate = 0;
constexpr uint32_t kLMOutputParam_Volume = 14;

// One unit of the graph: its type and its parameters (any thread may read or write them).
class LMAudioUnit {
public:
    static constexpr uint32_t kMaxParameters = 16;

    LMAudioUnit(uint32_t type, uint32_t subType);
    uint32_t type() const { return type_; }
    uint32_t subType() const { return subType_; }
    void setParameter(uint32_t id, float value);
    float parameter(uint32_t id) const;
    void setSampleRate(int32_t scope, int32_t rate);
    int32_t sampleRate(int32_t scope) const;

private:
    const uint32_t type_;
    const uint32_t subType_;
    std::array<std::atomic<float>, kMaxParameters> params_;
    std::array<std::atomic<int32_t>, 3> sampleRates_; // by scope
};

class LMAudioGraph : public LMAudioGraphStream {
public:
    // Builds a graph: constructs T, then createNode(), open, configNode().
    template <class T, class... Args> static std::shared_ptr<T> make(Args&&... args)
    {
        std::shared_ptr<T> graph(new T(std::forward<Args>(args)...));
        graph->initGraph();
        return graph;
    }

    ~LMAudioGraph() override;
    LMAudioGraph(const LMAudioGraph&) = delete;
    LMAudioGraph& operator=(const LMAudioGraph&) = delete;

    virtual void start();
    virtual void stop();
    bool isStart() const;

    // 0 when the type is unknown or a second default output is asked for.
    int32_t createAUNode(uint32_t type, uint32_t subType);
    void removeAUNode(int32_t node);
    void connectNode(int32_t source, int32_t destination, int32_t bus = 0);
    // The float stereo format at `sampleRate` on that scope of the node.
    void setConverterNode(int32_t node, int32_t scope, int32_t sampleRate);
    void setInputCallbackForNode(int32_t node);
    void setInputCallbackForNode(int32_t node, LMAudioGraphStream* delegate);
    // The unit of that node, or null; valid as long as the node is in the graph.
    std::shared_ptr<LMAudioUnit> audioUnitForNode(int32_t node) const;

    void setParameter(int32_t node, uint32_t id, float value);
    float parameter(int32_t node, uint32_t id) const;

    // Fills one slice on the audio thread; public so that tests can pull a slice
    // without a device.
    void render(void* stream, int bytes);

protected:
    LMAudioGraph();
    virtual void createNode() { }
    virtual void configNode() { }

private:
    struct Node {
        int32_t id = 0;
        std::shared_ptr<LMAudioUnit> unit;
        int32_t source = 0; // node feeding input bus 0, 0 = none
        int32_t bus = 0;
        LMAudioGraphStream* callback = nullptr; // not owned
    };
    void initGraph();
    Node* findNode(int32_t id);
    const Node* findNode(int32_t id) const;
    // The callback of the chain's head and the sample rate it delivers, walking back
    // from the default output node; false without an output node. nodesMutex_ held.
    bool resolveChain(LMAudioGraphStream** head, int32_t* bus, int32_t* sampleRate) const;
    // Points the render target at the chain's head after the nodes changed. nodesMutex_ held.
    void updateRenderTarget();

    mutable std::mutex nodesMutex_; // guards nodes_, nextNodeId_, outputNode_
    std::vector<Node> nodes_;
    int32_t nextNodeId_ = 1;
    int32_t outputNode_ = 0;

    std::mutex deviceMutex_; // guards opening and closing device_, and holdsSubsystem_
    bool holdsSubsystem_ = false;
    std::atomic<uint32_t> device_ {0};

    // What the audio thread reads, kept current as nodes change.
    std::atomic<LMAudioGraphStream*> renderTarget_ {nullptr};
    std::atomic<int32_t> renderBus_ {0};
    std::atomic<float> outputVolume_ {1.0f};
};
