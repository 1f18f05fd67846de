// Adding, deleting and mirroring strands, spatial picks and the length
// constraint.
#include "strands/zkQuorStrandSystem.h"

#include "foundation/zkLog.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/zkQuorGroomSampleData.h"

#include <Imath/ImathBoxAlgo.h>
#include <Imath/ImathLine.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cmath>

using Vec3f = zkQuorStrandSystem::Vec3f;
using Box3f = zkQuorStrandSystem::Box3f;

namespace
{
// Runs f on the current sample of every int, float and Vec3f attribute.
template <typename F>
void forEachRowArray(ZK::AttributeContainer& container, F&& f)
{
    // An attribute of another element type matches none of the casts and is passed over. Samples
    // at times other than the current one keep their length.
    for (auto const& entry : container.attributes())
    {
        ZK::AttributeBase* attribute = entry.second.get();
        if (auto* ints = dynamic_cast<ZK::Attribute<int>*>(attribute))
            f(ints->writable(ints->time()));
        else if (auto* floats = dynamic_cast<ZK::Attribute<float>*>(attribute))
            f(floats->writable(floats->time()));
        else if (auto* vectors = dynamic_cast<ZK::Attribute<Vec3f>*>(attribute))
            f(vectors->writable(vectors->time()));
    }
}

template <typename T>
T valueOrZero(std::vector<T> const& values, std::size_t index)
{
    return index < values.size() ? values[index] : T(0);
}

// Current positions and normals of the surface's mesh; false (reported)
// without a surface or when the mesh lacks one of them.
bool surfacePointsAndNormals(std::shared_ptr<ZK::GeoTriMeshFn> const& mesh, std::vector<Vec3f> const*& P,
                             std::vector<Vec3f> const*& N)
{
    if (!mesh)
        return false;
    auto positions = mesh->m_object ? mesh->m_object->getAttributeAs<Vec3f>("P") : nullptr;
    auto normals = mesh->m_object ? mesh->m_object->getAttributeAs<Vec3f>("N") : nullptr;
    if (!positions || !normals)
    {
        ZK_LOG_ERROR("Cannot create strands: the surface lacks \"P\" or \"N\"");
        return false;
    }
    // P and N point into storage owned by the mesh's attributes, not into copies. The callers
    // therefore hold their own shared_ptr to the mesh for as long as they read through them.
    P = &positions->readable(positions->time());
    N = &normals->readable(normals->time());
    return true;
}

// Whether a strand root of the tree lies within 0.001 of p.
bool rootNear(zkQuorStrandSystem::KDTree const& roots, Vec3f const& p, std::vector<ZK::TDistancedIndex<float>>& found)
{
    found.clear();
    roots.radiusQuery(p, 0.001f, found);
    return !found.empty();
}
} // namespace

// Grows one strand from a root, optionally shaped by nearby strands, and adds one row to the int,
// float and Vec3f strand attributes so that row i keeps describing strand i. With minDistance
// above 0 a neighbour that is too close means nothing is added.
void zkQuorStrandSystem::addStrand(Vec3f const& rootPosition, Vec3f const& rootNormal, float length,
                                   float segmentLength, bool interpolate, float minDistance,
                                   bool resetKdTrees)
{
    zkQuorStrand strand;
    ZK::QuorGroomSampleData data;
    float L = length;

    bool neighbours = false;
    bool blend = false;
    if ((interpolate || minDistance > 0.0f) && !strands.empty())
    {
        float const total = getWeightValues(rootPosition, rootNormal, data, DefaultStrandWeightCount);
        neighbours = data.count > 0;
        // With every weight 0 there is nothing to blend: the strand grows
        // along its normal to the length asked for.
        blend = interpolate && neighbours && total > 0.0f;
        if (blend)
        {
            float blended = 0.0f;
            // The weights need not add up to 1, because the sum is divided by total: lengths 2 and
            // 4 with weights 1 and 3 and a total of 4 give 14 / 4 = 3.5.
            for (std::size_t i = 0; i < data.count; ++i)
                blended += strands[static_cast<std::size_t>(data.guideIndices[i])].length * data.weights[i];
            L = blended / total;
        }
        // Entry 0 is taken as the nearest neighbour, and distances holds squared values: for a
        // minDistance of 0.5 the limit is 0.25, so a neighbour 0.4 away (0.16) rejects the strand.
        // The strand list is still untouched here.
        if (minDistance > 0.0f && neighbours && minDistance * minDistance > data.distances[0])
            return;
    }

    // Grow from the root, segmentLength at a time.
    strand.positions.push_back(rootPosition);
    float c = 0.0f;
    while (c < L)
    {
        // The last step is shortened to land on L: length 1 with segmentLength 0.4 gives steps
        // 0.4, 0.4 and 0.2, hence four positions. A segmentLength of 0 or less breaks out at once
        // and leaves a strand of the root alone.
        float const step = std::min(L - c, segmentLength);
        if (double(step) < 0.00001)
            break;
        float const next = c + step;
        // For a large c a small step can vanish in float rounding and leave c unchanged; without
        // this test the loop would not end.
        if (!(next > c))
            break;
        c = next;
        Vec3f direction = rootNormal;
        if (blend)
        {
            Vec3f sum(0.0f);
            // The neighbours are sampled at c, already advanced to the end of the new segment.
            // Normalizing the sum removes the scale of the weights, so no division by total is
            // needed.
            for (std::size_t i = 0; i < data.count; ++i)
                sum += strands[static_cast<std::size_t>(data.guideIndices[i])].vinterpolate(c) * data.weights[i];
            direction = sum.normalized();
        }
        strand.positions.push_back(strand.positions.back() + direction * step);
    }
    strand.recomputeLength();
    strand.root = rootPosition;
    strand.normal = rootNormal;
    strand.surfaceNormal = rootNormal;
    strand.owner = this;

    std::lock_guard<std::mutex> lock(strandsLock);
    strands.push_back(std::move(strand));
    unsigned long const index = strands.size() - 1;
    for (auto const& entry : strandAttributes.attributes())
    {
        ZK::AttributeBase* attribute = entry.second.get();
        if (auto* ints = dynamic_cast<ZK::Attribute<int>*>(attribute))
        {
            std::vector<int>& values = ints->writable(ints->time());
            int value = 0;
            for (std::size_t i = 0; i < data.count; ++i)
            {
                float const blended = float(value) +
                                      float(valueOrZero(values, std::size_t(data.guideIndices[i]))) * data.weights[i];
                // 2147483520 is the largest float below 2^31, so a value under it converts to int
                // without undefined behaviour. A NaN, an infinity or a larger magnitude becomes 0.
                value = std::isfinite(blended) && std::fabs(blended) < 2147483520.0f ? static_cast<int>(blended) : 0;
            }
            values.push_back(value);
        }
        else if (auto* floats = dynamic_cast<ZK::Attribute<float>*>(attribute))
        {
            std::vector<float>& values = floats->writable(floats->time());
            float value = 0.0f;
            for (std::size_t i = 0; i < data.count; ++i)
                value += valueOrZero(values, std::size_t(data.guideIndices[i])) * data.weights[i];
            values.push_back(value);
        }
        else if (auto* vectors = dynamic_cast<ZK::Attribute<Vec3f>*>(attribute))
        {
            std::vector<Vec3f>& values = vectors->writable(vectors->time());
            Vec3f value(0.0f);
            for (std::size_t i = 0; i < data.count; ++i)
                value += valueOrZero(values, std::size_t(data.guideIndices[i])) * data.weights[i];
            values.push_back(value);
        }
    }
    // Without a surface the strand stays unbound until the next binding.
    if (surface)
        setSurfaceForRange(Range(index, index + 1));
    // The two mesh point methods pass false and call setSurface once after their loop, so the
    // trees are not released again for each strand of a batch.
    if (resetKdTrees)
        releaseRootTrees();
}

void zkQuorStrandSystem::createStrandsAtAllMeshPoints(float length, float segmentLength, bool interpolate)
{
    std::shared_ptr<ZK::GeoTriMeshFn> const mesh = surface;
    std::vector<Vec3f> const* P = nullptr;
    std::vector<Vec3f> const* N = nullptr;
    if (!surfacePointsAndNormals(mesh, P, N))
        return;
    std::size_t const count = std::min(P->size(), N->size());
    std::shared_ptr<KDTree> const roots = getKdTree_r();
    bool const haveRoots = roots->index() != nullptr;
    std::vector<ZK::TDistancedIndex<float>> found;
    for (std::size_t v = 0; v < count; ++v)
    {
        // Without earlier strands there is nothing to blend from, so interpolation is switched
        // off; left on, the second strand would already be shaped by the first one this loop
        // added.
        if (!haveRoots)
            addStrand((*P)[v], (*N)[v], length, segmentLength, false, 0.0f, false);
        else if (!rootNear(*roots, (*P)[v], found))
            addStrand((*P)[v], (*N)[v], length, segmentLength, interpolate, 0.0f, false);
    }
    setSurface(mesh, true);
}

// The sphere is tested against the deformed surface, while the strands grow from P and N of the
// bound surface at the same vertex index. Both must therefore share their vertex numbering.
void zkQuorStrandSystem::createStrandsAtMeshPointsInRadius(Vec3f& center, Vec3f& facing, float& radius,
                                                           float length, float segmentLength, bool interpolate)
{
    std::shared_ptr<ZK::GeoTriMeshFn> const mesh = surface;
    std::vector<Vec3f> const* P = nullptr;
    std::vector<Vec3f> const* N = nullptr;
    if (!surfacePointsAndNormals(mesh, P, N))
        return;
    std::shared_ptr<ZK::GeoTriMeshFn> const deformed = getDeformedObject();
    deformedSurfaceKdTree = deformed->getKdTree();
    std::vector<ZK::TDistancedIndex<float>> candidates;
    if (deformedSurfaceKdTree)
        deformedSurfaceKdTree->radiusQuery(center, radius, candidates);

    std::shared_ptr<KDTree> const roots = getKdTree_r();
    bool const haveRoots = roots->index() != nullptr;
    std::vector<ZK::TDistancedIndex<float>> found;
    for (ZK::TDistancedIndex<float> const& candidate : candidates)
    {
        std::size_t const v = candidate.index;
        ZK::TriVertex const* vertex = deformed->getVertexPtr(v);
        if (!vertex || v >= P->size() || v >= N->size() || !(vertex->m_normal.dot(facing) > 0.0f))
            continue;
        if (haveRoots && rootNear(*roots, (*P)[v], found))
            continue;
        addStrand((*P)[v], (*N)[v], length, segmentLength, interpolate, 0.0f, false);
    }
    setSurface(mesh, true);
}

// Erases the strand and its attribute rows together. The index must be below strands.size(), which
// the delete methods below check first. They also release the root trees, so a batch does that
// once.
void zkQuorStrandSystem::eraseStrandRows(unsigned long index)
{
    strands.erase(strands.begin() + static_cast<std::ptrdiff_t>(index));
    forEachRowArray(strandAttributes, [index](auto& values) {
        if (index < values.size())
            values.erase(values.begin() + static_cast<std::ptrdiff_t>(index));
    });
}

void zkQuorStrandSystem::deleteStrand(unsigned long index)
{
    if (index >= strands.size())
        return;
    eraseStrandRows(index);
    releaseRootTrees();
}

void zkQuorStrandSystem::deleteStrands(std::set<unsigned long>& indices)
{
    if (indices.empty())
        return;
    // Highest index first, because an erase shifts the later rows down: for {1, 3}, erasing 1
    // first would move strand 3 to 2, and the second erase would hit the former strand 4.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
    {
        if (*it < strands.size())
            eraseStrandRows(*it);
    }
    releaseRootTrees();
}

void zkQuorStrandSystem::appendStrandRow(unsigned long source)
{
    forEachRowArray(strandAttributes, [source](auto& values) {
        using T = typename std::decay_t<decltype(values)>::value_type;
        values.push_back(source < values.size() ? values[source] : T(0));
    });
}

// Appends a copy reflected in the coordinate plane through the origin, so x = 2 becomes -2 for
// axis 0. Positions, normal and attribute row come from the source; placement, uvs and selection
// stay as a new strand has them.
void zkQuorStrandSystem::mirrorStrand(unsigned long index, int axis)
{
    if (index >= strands.size())
        return;
    if (axis < 0 || axis > 2)
    {
        ZK_LOG_ERROR("Cannot mirror strands along axis " + std::to_string(axis));
        return;
    }
    // This reference must not be used after the push_back below, which may reallocate strands.
    zkQuorStrand const& source = strands[index];
    zkQuorStrand mirrored;
    mirrored.positions = source.positions;
    for (Vec3f& p : mirrored.positions)
        p[axis] = -p[axis];
    if (!mirrored.positions.empty())
        mirrored.root = mirrored.positions[0];
    Vec3f n = source.surfaceNormal;
    n[axis] = -n[axis];
    mirrored.normal = n;
    mirrored.surfaceNormal = n;
    mirrored.owner = this;
    mirrored.recomputeLength();
    strands.push_back(std::move(mirrored));
    appendStrandRow(index);
    releaseRootTrees();
}

void zkQuorStrandSystem::mirrorStrands(std::set<unsigned long>& indices, int axis)
{
    if (indices.empty())
        return;
    for (unsigned long index : indices)
        mirrorStrand(index, axis);
    releaseRootTrees();
}

void zkQuorStrandSystem::getPointsInRadius(Vec3f const& p, float radius,
                                           std::vector<ZK::TDistancedIndex<float>>& results, Vec3f* facing)
{
    results.clear();
    if (strands.empty())
        return;
    // getKdTree_r is called for its side effect of filling deformedRootKdTree; the tree it returns
    // is not used here.
    if (!deformedRootKdTree)
        getKdTree_r();
    deformedRootKdTree->radiusQuery(p, radius, results);
    if (!facing)
        return;
    for (ZK::TDistancedIndex<float>& entry : results)
    {
        // Facing away does not remove an entry but sets its weight to 0, so a caller that passes
        // facing has to look at the weight.
        bool const faces = entry.index < strands.size() && strands[entry.index].surfaceNormal.dot(*facing) > 0.0f;
        entry.weight = faces ? 1.0f : 0.0f;
    }
}

Box3f zkQuorStrandSystem::boundingBox() const
{
    // Worker threads grow boxes of their own, so no lock is needed, and the boxes are merged
    // afterwards. An Imath box starts out empty, so no strands and no surface give an empty box.
    tbb::enumerable_thread_specific<Box3f> boxes;
    tbb::parallel_for(
        Range(0, strands.size(), 1),
        [&](Range const& range) {
            Box3f& box = boxes.local();
            for (unsigned long i = range.begin(); i != range.end(); ++i)
                strands[i].expandBoundingBox(box);
        },
        tbb::auto_partitioner());
    Box3f result;
    for (Box3f const& box : boxes)
        result.extendBy(box);
    if (surface && surface->m_object)
        result.extendBy(surface->m_object->boundingBox(false));
    return result;
}

bool zkQuorStrandSystem::intersects(Vec3f const& origin, Vec3f const& direction, Vec3f& hit) const
{
    Imath::Line3f const ray(origin, origin + direction);
    Vec3f entry;
    if (!Imath::intersects(boundingBox(), ray, entry))
        return false;
    bool found = false;
    float best = 0.0f;
    for (zkQuorStrand const& strand : strands)
    {
        Vec3f strandHit;
        if (!strand.intersects(origin, direction, strandHit))
            continue;
        float const distance = (origin - strandHit).length();
        if (!found || distance < best)
        {
            found = true;
            best = distance;
            hit = strandHit;
        }
    }
    return found;
}

bool zkQuorStrandSystem::intersectsBoundingBox(Vec3f const& from, Vec3f const& to, std::set<unsigned long>& result,
                                               bool includeBackFacing) const
{
    result.clear();
    Imath::Line3f const ray(from, to);
    Vec3f entry;
    if (!Imath::intersects(boundingBox(), ray, entry))
        return false;
    for (unsigned long i = 0; i < strands.size(); ++i)
    {
        if (!Imath::intersects(strands[i].boundingBox(), ray, entry))
            continue;
        // A normal at a right angle to the ray counts as front facing. The test is on boxes, so a
        // strand can be listed although the ray misses its curve.
        if (includeBackFacing || ray.dir.dot(strands[i].surfaceNormal) <= 0.0f)
            result.insert(i);
    }
    return !result.empty();
}

// Picks strands with at least one deformed vertex between the end planes at a and b and within
// radius of the axis. result is added to, not cleared, so entries passed in remain and also make
// the return value true.
bool zkQuorStrandSystem::pointsInCylinder(Vec3f const& a, Vec3f const& b, float radius,
                                          std::set<unsigned long>& result, bool includeBackFacing) const
{
    Vec3f const u = (b - a).normalized();
    for (unsigned long i = 0; i < strands.size(); ++i)
    {
        zkQuorStrand const& strand = strands[i];
        if (!includeBackFacing && (strand.surfaceNormal * strand.placementRotation).dot(u) >= 0.0f)
            continue;
        for (unsigned long k = 0; k < strand.positions.size(); ++k)
        {
            Vec3f const w = strand.getDeformedPosition(k);
            float const q = (w - a).dot(u);
            // q is the distance along the axis. With a at the origin, b = (0, 0, 10) and a vertex
            // at (1, 0, 4), q is 4, 6 remain to b and the axis is 1 away, so the vertex is inside
            // for a radius of 1 or more.
            if (q >= 0.0f && (w - b).dot(-u) >= 0.0f && ((w - a) - u * q).length() <= radius)
            {
                result.insert(i);
                break;
            }
        }
    }
    return !result.empty();
}

void zkQuorStrandSystem::applyConstraints()
{
    lengthConstraint();
}

void zkQuorStrandSystem::lengthConstraint()
{
    std::vector<Vec3f> segments;
    for (zkQuorStrand& strand : strands)
    {
        std::vector<Vec3f>& p = strand.positions;
        if (p.empty())
            continue;
        segments.resize(p.size());
        segments[0] = Vec3f(0.0f);
        // Segments are taken before a vertex moves, since the second loop overwrites p[j - 1].
        // Points at x = 0, 2 and 3 with stored lengths of 1 end at 0, 1 and 2; the root stays put.
        for (std::size_t j = 1; j < p.size(); ++j)
            segments[j] = p[j] - p[j - 1];
        for (std::size_t j = 1; j < p.size(); ++j)
        {
            // A vertex without a stored length keeps its present segment.
            float const stored =
                j < strand.segmentLengths.size() ? strand.segmentLengths[j] : segments[j].length();
            // segmentLengths[j] belongs to the segment that ends at vertex j. Imath normalizes a
            // zero vector to zero, so two coinciding vertices stay together.
            p[j] = p[j - 1] + segments[j].normalized() * stored;
        }
        strand.curvePrepared = false;
    }
}
