// The paint, paint-sample and populate blocks of a groom stroke.
#include <algorithm>
#include <cmath>

#include <Imath/ImathQuat.h>
#include <Imath/ImathRandom.h>

#include "geometry/zkAttributeValues.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "grooming/zkQuorGroomLayers.h"
#include "grooming/zkQuorStrokeInputs.h"
#include "grooming/zkQuorStrokeBlocks.h"
#include "strands/zkQuorStrandSystem.h"

using Imath::V3f;
using PaintTool = zkQuorBrushEvent::PaintTool;
using PopulateTool = zkQuorBrushEvent::PopulateTool;

namespace
{

// In valueOf and paint this name is tested before the attribute, so the strand's own length wins
// even if an attribute of the same name exists.
char const* const kLength = "length";
// Strands per task of a paint stroke: one value each.
std::size_t constexpr kPaintGrain = 256;

// The root includes the strand's static offset, as in StrokeBlock::brushWeight, so distances
// between roots and to the brush agree. A strand without vertices counts as rooted at the origin.
V3f rootOf(zkQuorStrand const& strand)
{
    return strand.positions.empty() ? V3f(0.0f) : strand.positions[0] + strand.staticOffset;
}

} // namespace

// ---------------------------------------------------------------------------
// Paint

PaintBlock::PaintBlock(std::shared_ptr<zkQuorStrandSystem> strands, zkQuorBrushEvent* event_,
                       std::set<size_t>& selection_, std::string const& name)
    : StrokeBlock(std::move(strands), event_, selection_), attributeName(name)
{
    // With an empty name the attribute stays null: reads then give 0 and painting stores nothing.
    if (!attributeName.empty())
        attribute = system->strandAttributes.getAttributeAs<float>(attributeName);
}

// A missing attribute or an array shorter than the strand list reads as 0 instead of failing.
float PaintBlock::valueOf(size_t strand) const
{
    if (attributeName == kLength)
        return system->strands[strand].length;
    if (!attribute)
        return 0.0f;
    std::vector<float> const& values = attribute->readable(attribute->time());
    return strand < values.size() ? values[strand] : 0.0f;
}

void PaintBlock::pre()
{
    // The values are written in place by the parallel phase: make sure the
    // sample at the attribute's time exists before it starts.
    if (attribute)
        ZK::writableValues(*attribute);
    if (event->tool<PaintTool>() != PaintTool::Smooth)
        return;
    // Smooth averages over this snapshot, so what a strand receives does not depend on which
    // neighbours other threads have already painted. Slots follow the active list, not strand
    // indices, so strands outside the brush or the selection do not contribute.
    neighbourValues.assign(activeList.size(), 0.0f);
    neighbourRoots.assign(activeList.size(), {V3f(0.0f), V3f(0.0f)});
    bool const haveValues = attributeName == kLength || attribute;
    for (size_t j = 0; j < activeList.size(); ++j)
    {
        zkQuorStrand const& strand = system->strands[activeList[j].index];
        neighbourRoots[j] = {rootOf(strand), strand.surfaceNormal};
        if (haveValues)
            neighbourValues[j] = valueOf(activeList[j].index);
    }
}

void PaintBlock::execute(size_t index)
{
    executeRange(index, index + 1);
}

size_t PaintBlock::grain() const
{
    return kPaintGrain;
}

void PaintBlock::executeRange(size_t begin, size_t end)
{
    forEachWeighted(begin, end, [this](size_t i, zkQuorBrushEvent const& operand, float weight) {
        paint(i, operand, weight);
    });
}

void PaintBlock::paint(size_t index, zkQuorBrushEvent const& operand, float w)
{
    size_t const k = activeList[index].index;
    zkQuorStrand& strand = system->strands[k];
    // The generator is made anew for each call, so with an unchanged randomSeed a strand draws the
    // same number in every event and is pushed the same way each time.
    Imath::Rand48 generator(zkQuorStrandSeed(k, randomSeed));
    float const v = valueOf(k);
    float const P = operand.paintValue;
    float value = v;
    // With v = 2, P = 6 and w = 0.25, add gives 3.5, subtract 0.5, lerp 1.5 + 1.5 = 3, and
    // multiply-lerp 3 + 1.5 = 4.5.
    switch (operand.tool<PaintTool>())
    {
    case PaintTool::Add: value = v + w * P; break;
    case PaintTool::Subtract: value = v - w * P; break;
    case PaintTool::Lerp: value = w * P + (1.0f - w) * v; break;
    case PaintTool::MultiplyLerp: value = P * v * w + (1.0f - w) * v; break;
    case PaintTool::Smooth:
    {
        V3f const root = rootOf(strand);
        float sum = 0.0f;
        float total = 0.0f;
        // Each active strand walks the whole snapshot, itself included, so the cost grows with the
        // square of the active count.
        for (size_t j = 0; j < neighbourRoots.size(); ++j)
        {
            // Roots whose normals are at a right angle or more to this strand's are left out,
            // which keeps the two sides of a thin surface from blending.
            if (neighbourRoots[j].second.dot(strand.surfaceNormal) <= 0.0f)
                continue;
            // The share falls linearly from 1 at the strand's own root to 0 at the radius. The
            // clamp matters for wide lists such as a fill's, where farther roots would otherwise
            // count negatively.
            float const f = std::max(0.0f, 1.0f - (neighbourRoots[j].first - root).length() / operand.radius);
            sum += neighbourValues[j] * f;
            total += f;
        }
        float const average = total > 0.0f ? sum / total : 0.0f;
        // Dense neighbourhoods are smoothed more gently. With total = 4 and w = 0.8 the weight
        // becomes 0.2, so v = 1 and an average of 3 give 0.6 + 0.8 = 1.4.
        if (total > 1.0f)
            w /= total;
        value = w * average + (1.0f - w) * v;
        break;
    }
    case PaintTool::Random:
    {
        // The draw lies between 0 and 1 and is mapped to -1 to 1, so the change goes either way by
        // at most w * P. With w * P = 1, a draw of 0.75 adds 0.5.
        double const r = generator.nextf();
        value = static_cast<float>(static_cast<double>(v) + static_cast<double>(w * P) * (2.0 * r - 1.0));
        break;
    }
    default: break;
    }
    // Painted values and lengths never go below zero, whichever tool ran: 0.2 with 0.5 subtracted
    // is stored as 0.
    value = std::max(0.0f, value);
    if (attributeName == kLength)
        strand.setLength(value, operand.strandSegmentLength);
    else if (attribute)
    {
        std::vector<float>& values = attribute->writable(attribute->time());
        // Strands past the end of the array are skipped, matching the 0 that valueOf reports for
        // them; the array is not resized here because other threads write to it.
        if (k < values.size())
            values[k] = value;
    }
}

// Sampling makes its own query, so it ignores the selection and, for a fill, still looks only
// around the event's position. PaintBlock::pre is not called, so no attribute sample is created
// just by reading.
void PaintSampleBlock::pre()
{
    samples.clear();
    V3f normal = event->normal;
    system->getPointsInRadius(event->position, event->radius, samples, event->obeySurfaceNormal ? &normal : nullptr);
    float sum = 0.0f;
    float total = 0.0f;
    for (ZK::TDistancedIndex<float> const& sample : samples)
    {
        // The query returns squared distances. At radius 4, a stored distance of 4 means d = 2 and
        // a falloff of 0.5, which is then scaled by the sample's weight.
        float const d = std::sqrt(sample.distance);
        float const h = std::max(0.0f, (1.0f - d / event->radius) * sample.weight);
        sum += valueOf(sample.index) * h;
        total += h;
    }
    // When nothing is in reach, or every sample weighs nothing, the result is 0 rather than a
    // division by zero.
    sampledValue = total > 0.0f ? sum / total : 0.0f;
}

// ---------------------------------------------------------------------------
// Populate

PopulateBlock::PopulateBlock(std::shared_ptr<zkQuorStrandSystem> strands, zkQuorBrushEvent* event_,
                             std::set<size_t>& selection_, zkQuorPopulateSettings const& settings)
    : StrokeBlock(std::move(strands), event_, selection_), conformNewStrands(settings.conformNewStrands),
      populateAtMeshPoints(settings.populateAtMeshPoints), initialStrandLength(settings.initialStrandLength),
      strandSegmentLength(settings.strandSegmentLength), populateDensity(event_->scatterDensity)
{
}

// Planting and deleting change the strand list itself, so they run here on the calling thread.
// After a removal the active list holds outdated indices; that is harmless only because this block
// inherits the empty execute.
void PopulateBlock::pre()
{
    switch (event->tool<PopulateTool>())
    {
    case PopulateTool::Add: add(); break;
    case PopulateTool::Remove:
    {
        if (activeList.empty())
            break;
        // The indices are gathered first and deleted in one call, so none of them is applied to a
        // list that has already shrunk.
        std::set<unsigned long> doomed;
        for (ZK::TDistancedIndex<float> const& entry : activeList)
            doomed.insert(entry.index);
        system->deleteStrands(doomed);
        break;
    }
    case PopulateTool::Scatter: scatter(); break;
    default: break;
    }
}

void PopulateBlock::post()
{
    system->setSurface(system->surface, false);
}

// The nearest point is found on the deformed surface, then the same face and barycentric weights
// are applied to the rest surface, so both must number their triangles alike. True means a place
// was found and addStrand was called; whether that call kept the strand is not checked.
bool PopulateBlock::plantNear(V3f const& p, V3f const& n)
{
    std::shared_ptr<ZK::GeoTriMeshFn> const deformed = system->getDeformedObject();
    if (!deformed || !system->surface)
        return false;
    V3f point;
    V3f normal;
    V3f bary;
    int face = -1;
    V3f facing = n;
    if (!deformed->closestPoint(p, point, normal, bary, face, &facing) || face < 0 ||
        static_cast<size_t>(face) >= system->surface->m_triangles.size())
        return false;
    ZK::Triangle const& triangle = system->surface->m_triangles[static_cast<size_t>(face)];
    V3f rest(0.0f);
    V3f restNormal(0.0f);
    for (int c = 0; c < 3; ++c)
    {
        // A corner that cannot be read ends the attempt before any strand is added.
        ZK::TriVertex const* corner = system->surface->getVertexPtr(static_cast<size_t>(triangle.m_vertexIds[c]));
        if (!corner || !corner->m_position)
            return false;
        rest += bary[c] * *corner->m_position;
        restNormal += bary[c] * corner->m_normal;
    }
    system->addStrand(rest, restNormal, initialStrandLength, strandSegmentLength, conformNewStrands,
                      event->minimumStrandDistance, true);
    return true;
}

void PopulateBlock::add()
{
    if (populateAtMeshPoints)
    {
        if (event->fill)
            system->createStrandsAtAllMeshPoints(initialStrandLength, strandSegmentLength, conformNewStrands);
        else
        {
            V3f centre = event->position;
            V3f facing = event->normal;
            float radius = event->radius;
            system->createStrandsAtMeshPointsInRadius(centre, facing, radius, initialStrandLength, strandSegmentLength,
                                                      conformNewStrands);
        }
        return;
    }
    // Nothing is planted where the brush already reaches a strand. The active list holds only
    // selectable strands, so an unselected one under the brush does not block planting.
    if (!activeList.empty())
        return;
    // When no face is found, the strand is planted at the event's own position and normal.
    if (!plantNear(event->position, event->normal))
        system->addStrand(event->position, event->normal, initialStrandLength, strandSegmentLength,
                          conformNewStrands, event->minimumStrandDistance, true);
}

void PopulateBlock::scatter()
{
    double const n = static_cast<double>(system->strands.size());
    if (event->fill)
    {
        std::shared_ptr<ZK::GeoTriMeshFn> const deformed = system->getDeformedObject();
        if (!deformed || !deformed->m_object)
            return;
        // The strand count sets the seed: 10 strands give 1976 + 10000 = 11976. The same groom
        // thus scatters the same way again, while one that has gained strands gets a new pattern.
        Imath::Rand48 generator(static_cast<unsigned long>(1976.0 + 100.0 * n * n));
        std::vector<float> cumulative;
        cumulative.reserve(deformed->m_triangles.size());
        float total = 0.0f;
        // The running sum makes the choice of triangle proportional to its deformed area. Areas 1
        // and 3 give 1 and 4, scaled to 0.25 and 1 below, so a draw of 0.5 picks the second
        // triangle.
        for (ZK::Triangle const& triangle : deformed->m_triangles)
        {
            total += triangle.area();
            cumulative.push_back(total);
        }
        // A surface without area has nowhere to scatter, and the scaling below would divide by
        // zero.
        if (total <= 0.0f)
            return;
        long const count = static_cast<long>(static_cast<double>(populateDensity * total) * 10.0);
        for (float& entry : cumulative)
            entry /= total;
        auto const* restPoints = ZK::readableValues<V3f>(*deformed->m_object, "Pundef", 0);
        auto const* restNormals = ZK::readableValues<V3f>(*deformed->m_object, "Nundef", 0);
        if (!restPoints || !restNormals)
            return;
        for (long i = 0; i < count; ++i)
        {
            float const r = static_cast<float>(generator.nextf());
            size_t const t = static_cast<size_t>(
                std::min<std::ptrdiff_t>(std::lower_bound(cumulative.begin(), cumulative.end(), r) - cumulative.begin(),
                                         static_cast<std::ptrdiff_t>(cumulative.size()) - 1));
            float u = static_cast<float>(generator.nextf(0.0, 1.0));
            float v = static_cast<float>(generator.nextf(0.0, 1.0));
            // A pair outside the triangle is folded back instead of drawn again, which keeps the
            // spread even: u = 0.7 and v = 0.6 become 0.3 and 0.4, leaving c = 0.3.
            if (u + v > 1.0f)
            {
                u = 1.0f - u;
                v = 1.0f - v;
            }
            float const c = 1.0f - u - v;
            int const* ids = deformed->m_triangles[t].m_vertexIds;
            // The triangles and the rest arrays come from different places, so the corner ids are
            // checked against the shorter array. A skipped sample is not replaced, so fewer than
            // count strands may be tried.
            size_t const limit = std::min(restPoints->size(), restNormals->size());
            if (static_cast<size_t>(ids[0]) >= limit || static_cast<size_t>(ids[1]) >= limit ||
                static_cast<size_t>(ids[2]) >= limit)
                continue;
            V3f const p = u * (*restPoints)[ids[0]] + v * (*restPoints)[ids[1]] + c * (*restPoints)[ids[2]];
            V3f const normal = u * (*restNormals)[ids[0]] + v * (*restNormals)[ids[1]] + c * (*restNormals)[ids[2]];
            system->addStrand(p, normal, initialStrandLength, strandSegmentLength, conformNewStrands,
                              event->minimumStrandDistance, true);
        }
        return;
    }
    Imath::Quatf q;
    // The rotation carries the Y axis onto the event's normal, so offsets drawn in the XZ plane
    // below land in the plane of the brush.
    q.setRotation(V3f(0.0f, 1.0f, 0.0f), event->normal);
    V3f const& position = event->position;
    float const seed = static_cast<float>(n) * position.x + 1976.0f + 15.0f * position.y + 25.0f * position.z;
    // The sum can be negative for some positions, and converting a negative float straight to an
    // unsigned type is undefined, so it goes through a signed long first.
    Imath::Rand48 generator(static_cast<unsigned long>(static_cast<long>(seed)));
    float const area = static_cast<float>(static_cast<double>(event->radius * event->radius) * M_PI);
    long const count = static_cast<long>(static_cast<double>(area * event->strength * populateDensity) * M_PI);
    if (count < 0)
        return;
    // The bound is inclusive, so even a count of 0 makes one attempt.
    for (long i = 0; i <= count; ++i)
    {
        float x = 0.0f;
        float y = 0.0f;
        // Pairs outside the unit circle are drawn again, which spreads the points evenly over the
        // disc: (0.9, 0.9) gives 1.62 and is rejected.
        do
        {
            x = static_cast<float>(2.0 * generator.nextf() - 1.0);
            y = static_cast<float>(2.0 * generator.nextf() - 1.0);
        } while (x * x + y * y > 1.0f);
        // With radius 2 and the normal along Y, x = y = 0.5 lands at position + (1, 0, 1). The
        // result is ignored, so a point that finds no face plants nothing, unlike in add.
        plantNear(position + event->radius * q.rotateVector(V3f(x, 0.0f, y)), event->normal);
    }
}
