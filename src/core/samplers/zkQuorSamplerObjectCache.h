#pragma once

#include <memory>
#include <mutex>

#include "foundation/zkMurmurHash.h"
#include "geometry/zkGeoObject.h"

namespace ZK
{

// One structure built from a geometry object (a strand system, a mesh
// function set) and shared by every binding of a sampler that asks for the
// same object in the same state, so that the bindings of many threads do
// not each build their own copy. The structure must be complete when build
// returns: the bindings only read it, from many threads at once.
//
// An object is the same when it is the same instance at the same sample
// time with the same content hash; anything else builds anew.
template <typename T>
class QuorSamplerObjectCache
{
public:
    template <typename Build>
    std::shared_ptr<T> get(std::shared_ptr<GeoObject> const& object, Build&& build)
    {
        if (!object)
            return nullptr;
        MurmurHash const hash = contentHash(*object);
        std::lock_guard<std::mutex> const lock(m_lock);
        if (m_value && m_object.lock() == object && m_time == object->getSampleTime() && m_content == hash)
            return m_value;
        m_value = build();
        m_object = object;
        m_time = object->getSampleTime();
        // Building may add interpolated samples to the object's attributes,
        // so the state kept is the one after building.
        m_content = contentHash(*object);
        return m_value;
    }

private:
    static MurmurHash contentHash(GeoObject const& object)
    {
        MurmurHash hash;
        object.hash(hash);
        return hash;
    }

    std::mutex m_lock;
    std::weak_ptr<GeoObject> m_object;
    float m_time = 0.0f;
    MurmurHash m_content;
    std::shared_ptr<T> m_value;
};

} // namespace ZK
