/*
 * Backs the strand modifiers with partial rotations, strand selection and the check that decides
 * whether an object is changed. Strands::gather runs first and fills the layout and array pointers
 * that the selection calls read. A failure travels as text in problem until acceptObject logs it.
 */
#include "nodes/zkQuorModifierSupport.h"

#include <cmath>

#include "framework/zkQuorNode.h"
#include "framework/zkQuorSample.h"

namespace ZK
{
namespace Modifiers
{

// A zero vector part normalizes to a zero axis, so the identity gives angle 0 and scaled returns
// the identity again. The angle runs from 0 to 2 pi: a negative r gives more than pi, so q and -q,
// the same turn, have different fractions.
AxisAngle::AxisAngle(Imath::Quatf const& q)
    : axis(q.v.normalized()), angle(2.0f * std::atan2(q.v.length(), q.r))
{
}

Imath::Quatf AxisAngle::scaled(float factor) const
{
    // Half the scaled angle, as quaternions store it: a 90 degree turn at factor 0.5 gives 22.5
    // degrees here, a 45 degree turn.
    float const half = angle * factor / 2.0f;
    return Imath::Quatf(std::cos(half), axis * std::sin(half));
}

void incomingSegments(Imath::V3f const* points, int n, std::vector<Imath::V3f>& segments)
{
    // At least one entry, so entry 0 exists even for n = 0.
    segments.resize(static_cast<std::size_t>(n > 1 ? n : 1));
    for (int k = 1; k < n; ++k)
        segments[static_cast<std::size_t>(k)] = points[k] - points[k - 1];
}

std::string missingAttribute(char const* typeName, char const* name)
{
    return std::string("no ") + typeName + " attribute \"" + name + "\" of the right size";
}

bool Strands::gather(GeoObject const& object, std::string& problem)
{
    layout = StrandLayout(object, StrandLayout::Access::Write);
    if (!layout.valid())
    {
        problem = "no \"numVertices\" or \"P\"";
        return false;
    }
    P = layout.writablePositions();
    length = layout.writableLengths();
    return true;
}

bool Strands::selected(zkQuorNode const& node, std::size_t s, StrandSlice& strand, int& elementId) const
{
    if (!layout.strand(s, strand) || strand.empty())
        return false;
    // Written after the strand test, so a strand that fails it leaves elementId as the caller set
    // it.
    elementId = layout.elementId(s);
    return node.inGroup(elementId);
}

void SelectedStrands::gather(zkQuorNode const& node, Strands const& strands, std::size_t begin, std::size_t end)
{
    // The four arrays stay parallel: entry i of each describes the same strand.
    elements.clear();
    roots.clear();
    slices.clear();
    ids.clear();
    for (std::size_t s = begin; s != end; ++s)
    {
        StrandSlice strand;
        int id = 0;
        if (!strands.selected(node, s, strand, id))
            continue;
        elements.push_back(static_cast<int>(s));
        roots.push_back(static_cast<int>(strand.root));
        slices.push_back(strand);
        ids.push_back(id);
    }
}

bool acceptObject(zkQuorNode const& node, GeoObject const& object, std::string const& problem)
{
    if (problem.empty())
        return true;
    node.message("Object \"" + object.getName() + "\" passed on unchanged: " + problem);
    return false;
}

} // namespace Modifiers
} // namespace ZK
