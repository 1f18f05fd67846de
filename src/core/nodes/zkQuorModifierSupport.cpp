#include "nodes/zkQuorModifierSupport.h"

#include <cmath>

#include "framework/zkQuorNode.h"
#include "samplers/zkQuorSample.h"

namespace ZK
{
namespace Modifiers
{

int elementId(float value)
{
    return QuorSample(value).asInt();
}

AxisAngle::AxisAngle(Imath::Quatf const& q)
    : axis(q.v.normalized()), angle(2.0f * std::atan2(q.v.length(), q.r))
{
}

Imath::Quatf AxisAngle::scaled(float factor) const
{
    float const half = angle * factor / 2.0f;
    return Imath::Quatf(std::cos(half), axis * std::sin(half));
}

void incomingSegments(Imath::V3f const* points, int n, std::vector<Imath::V3f>& segments)
{
    segments.resize(static_cast<std::size_t>(n > 1 ? n : 1));
    for (int k = 1; k < n; ++k)
        segments[static_cast<std::size_t>(k)] = points[k] - points[k - 1];
}

std::string missingAttribute(char const* typeName, char const* name)
{
    return std::string("no ") + typeName + " attribute \"" + name + "\" of the right size";
}

bool StrandArrays::gather(GeoObject const& object, bool needsId, std::string& problem)
{
    clear();
    auto const countAttribute = object.getAttributeAs<int>(GeoObject::kNumVertices);
    if (!countAttribute)
    {
        problem = missingAttribute("int", "numVertices");
        return false;
    }
    std::vector<int> const& counts = countAttribute->readable(countAttribute->time());
    std::size_t const strands = counts.size();
    std::vector<int> const* roots = readableValues<int>(object, "rootID", strands);
    if (!roots)
    {
        problem = missingAttribute("int", "rootID");
        return false;
    }
    std::vector<float> const* ids = needsId ? readableValues<float>(object, "id", strands) : nullptr;
    if (needsId && !ids)
    {
        problem = missingAttribute("float", "id");
        return false;
    }
    auto const positions = object.getAttributeAs<Imath::V3f>(GeoObject::kPositions);
    if (!positions)
    {
        problem = missingAttribute("vector", "P");
        return false;
    }
    std::uint64_t const pointCount = positions->readable(positions->time()).size();
    for (std::size_t s = 0; s < strands; ++s)
    {
        std::int64_t const first = (*roots)[s];
        std::int64_t const n = counts[s];
        if (first < 0 || n < 0 || static_cast<std::uint64_t>(first + n) > pointCount)
        {
            problem = "strand " + std::to_string(s) + " (\"rootID\" " + std::to_string(first) + ", \"numVertices\" " +
                      std::to_string(n) + ") does not lie inside \"P\" of " + std::to_string(pointCount) + " points";
            return false;
        }
    }
    numVertices = &counts;
    rootID = roots;
    id = ids;
    P = &writableValues(*positions);
    count = strands;
    return true;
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
