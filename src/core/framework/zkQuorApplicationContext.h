#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <Imath/ImathBox.h>
#include <Imath/ImathVec.h>

class zkQuorData;
class zkQuorTextureHandleManager;

namespace ZK
{
class MurmurHash;
}

// What an evaluation runs for: the factors and answers that become graph
// globals, the switches of an execution's finishing pass, the region of
// interest, the image search path, the worker-thread count and the texture
// handle manager through which texture lookups go. Every host subclasses it
// and overrides the queries it needs; always held by shared pointer.
//
// Hosts set the members before evaluations start; executions, nodes and
// samplers only read them.
class zkQuorApplicationContext
{
public:
    zkQuorApplicationContext();
    virtual ~zkQuorApplicationContext();
    zkQuorApplicationContext(zkQuorApplicationContext const&) = delete;
    zkQuorApplicationContext& operator=(zkQuorApplicationContext const&) = delete;

    // Host queries, in this order, with the base answers.
    virtual bool requiresCombinedST() const { return false; }
    virtual int additionalEndKnots() const { return 0; }
    virtual bool supportsInstances() const { return false; }
    virtual int varyingInterpolation() const { return 0; }
    virtual void reserveAttributes() {}
    // 0 Always, 1 Display, 2 Render.
    virtual int evaluationMode() const { return 2; }
    virtual int subdivisionEvaluation() const { return 2; }

    // One-time process initialisation; every construction calls it.
    static void initializeGlobals();

    // Length, density, width, image search path, subdivision answer, feather
    // switch, region switch and, only when that switch is on, the region.
    void hash(ZK::MurmurHash& hash) const;

    // Stores the path and makes it (with ZK_IMAGE_PATH) the texture search path.
    void setImageSearchPath(std::string const& path);

    std::shared_ptr<zkQuorTextureHandleManager> getTextureCache() const { return textureCache; }
    void flushTextureCache() const;
    void destroyTextureCache();

    // A one-line summary of an evaluation result; empty at verbosity 0 or for
    // an empty result.
    std::string generateStatistics(std::shared_ptr<zkQuorData> result) const;

    float density = 1.0f;
    float length = 1.0f;
    float width = 1.0f;
    std::int32_t verbosity = 0;
    bool featherExpansion = true;
    bool outputUVW = false;
    bool useRegionOfInterest = false;
    Imath::Box3f regionOfInterest;   // empty: minimum +FLT_MAX, maximum -FLT_MAX
    std::set<std::string> reservedAttributes;
    std::string owner;
    std::string globalName;
    std::string imageSearchPath;
    std::int32_t threadCount = -1;   // -1: all hardware threads
    std::shared_ptr<zkQuorTextureHandleManager> textureCache;

    static std::mutex m_globalsLock;
    static std::atomic<std::int32_t> m_globalsInitialized;
};
