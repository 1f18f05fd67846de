#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <Imath/ImathQuat.h>
#include <Imath/ImathRandom.h>
#include <Imath/ImathVec.h>

#include "framework/zkQuorNode.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"

class zkQuorParameter;

// Helpers every strand node shares, whichever way it reads its strands:
// parameter set-up and positioning, the seeding rule, quaternion steps and
// access to attribute samples.

namespace ZK
{

// --- Set-up -----------------------------------------------------------------

// Sets a parameter's slider range and hands the parameter back.
std::shared_ptr<zkQuorParameter> softRange(std::shared_ptr<zkQuorParameter> const& parameter, float minimum,
                                           float maximum);

// The inputs of a node that reads exactly count inputs and changes the data
// of the first in place.
void inputsInPlace(int count, int& minInputs, int& maxInputs, bool& newStream);

// --- Randomness -------------------------------------------------------------

// The node's seed value: zkQuorNode::seed plus the XOR of the four 32-bit
// words of the MurmurHash of the node's 16-byte ID, summed in 32 bits.
std::int64_t nodeSeedValue(zkQuorNode const& node);

// The generator of one element: the 64-bit xxHash of the 4-byte element id,
// seeded with the node's seed value, initialises Imath's Rand48.
Imath::Rand48 elementRandom(std::int64_t seedValue, int elementId);

// --- Parameter reads ---------------------------------------------------------

// Positions the block on an element and one of its vertices for the reads of
// per-element and per-vertex parameter values that follow.
inline void selectElement(zkQuorNode::DataBlock& block, std::size_t element, std::size_t vertex)
{
    block.updateParametersUniformIndex(static_cast<int>(element));
    block.updateParametersVertexIndex(static_cast<int>(vertex));
}

// Positions the block on element 0 and vertex 0 before reads of node-wide
// values, so that what they give never depends on which range a thread
// handled before.
inline void selectFirstElement(zkQuorNode::DataBlock& block)
{
    selectElement(block, 0, 0);
}

// --- Rotations --------------------------------------------------------------

// v turned by the unit quaternion q: the vector part of q * (0, v) * conj(q).
inline Imath::V3f rotate(Imath::Quatf const& q, Imath::V3f const& v)
{
    return (q * Imath::Quatf(0.0f, v) * ~q).v;
}

// --- Strand geometry --------------------------------------------------------

// The polyline length of n points, segment by segment.
float polylineLength(Imath::V3f const* points, std::size_t n);

// --- Attribute access -------------------------------------------------------

// The elements of an attribute at its own current time, to be written in
// place. A sample that does not exist yet at that time is created and filled
// with the values read there first, so writers never index an empty sample.
// Must not run concurrently with other uses of the attribute.
template <typename T>
std::vector<T>& writableValues(Attribute<T>& attribute)
{
    float const t = attribute.time();
    std::vector<T> const& current = attribute.readable(t);
    std::vector<T>& sample = attribute.writable(t);
    if (&sample != &current)
        sample = current;
    return sample;
}

// The elements of the named attribute at its current time when it exists with
// element type T and holds at least minimum elements; null otherwise.
template <typename T>
std::vector<T> const* readableValues(GeoObject const& object, char const* name, std::size_t minimum)
{
    auto const attribute = object.getAttributeAs<T>(name);
    if (!attribute)
        return nullptr;
    std::vector<T> const& values = attribute->readable(attribute->time());
    return values.size() >= minimum ? &values : nullptr;
}

// As readableValues, for writing in place (see writableValues).
template <typename T>
std::vector<T>* writableValues(GeoObject const& object, char const* name, std::size_t minimum)
{
    auto const attribute = object.getAttributeAs<T>(name);
    if (!attribute || attribute->readable(attribute->time()).size() < minimum)
        return nullptr;
    return &writableValues(*attribute);
}

} // namespace ZK
