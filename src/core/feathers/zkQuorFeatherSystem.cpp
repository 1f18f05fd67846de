// The feather system: feather meshes, neighbour search and the passes that
// push feathers apart and out of a collision mesh.
#include "feathers/zkQuorFeatherSystem.h"

#include "feathers/zkQuorFeather.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "geometry/zkKDTree.h"

#include <Imath/ImathMatrix.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{

using V3f = Imath::V3f;
namespace AT = ZK::AttributeTypes;

// Used below to keep divisors off zero and a vertex's own smoothing weight just under 1.
constexpr float kEpsilon = 1.1920929e-07f;

// Returns a reference, either into the attribute's values at its current time or to fallback
// itself. The fallback must therefore outlive the result, so callers pass a named vector and not a
// temporary.
template <typename T>
std::vector<T> const& valuesOf(ZK::GeoObject const& object, char const* name, std::vector<T> const& fallback)
{
    auto attribute = object.getAttributeAs<T>(name);
    return attribute ? attribute->readable(attribute->time()) : fallback;
}

// Calls body once for each index below n, from several threads and in no fixed order, so body may
// write only to what belongs to its own index. The call returns after the last body has finished,
// which makes it the barrier between the passes of resolveIntersections.
void forEachFeather(std::size_t n, std::function<void(std::size_t)> const& body)
{
    if (n == 0)
        return;
    tbb::task_group_context context;
    // A grain of 1 lets a single feather be a task of its own, which helps when feathers differ
    // much in size.
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 1),
        [&](tbb::blocked_range<std::size_t> const& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                body(i);
        },
        tbb::auto_partitioner(), context);
}

bool boxesOverlap(Imath::Box3f const& a, Imath::Box3f const& b)
{
    // The comparisons are strict, so boxes that only touch count as overlapping: [0, 1] and [1, 2]
    // pass on that axis.
    for (int axis = 0; axis < 3; ++axis)
        if (a.min[axis] > b.max[axis] || b.min[axis] > a.max[axis])
            return false;
    return true;
}

// Whether the segment p + t n, t in [-w, w], passes through the box.
bool segmentMeetsBox(V3f const& p, V3f const& n, float w, Imath::Box3f const& box)
{
    float start = -w;
    float end = w;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A zero component gives an infinite inverse. For a point strictly between the two planes
        // t0 and t1 become opposite infinities and leave the interval alone; on a plane 0 times
        // infinity is NaN, which the branch below handles.
        float const inverse = 1.0f / n[axis];
        float t0 = (box.min[axis] - p[axis]) * inverse;
        float t1 = (box.max[axis] - p[axis]) * inverse;
        // With a negative direction the far plane is met first, so the two are swapped to keep t0
        // as the entry and t1 as the exit.
        if (inverse < 0.0f)
            std::swap(t0, t1);
        // A direction parallel to the slab: inside it or not at all.
        if (std::isnan(t0) || std::isnan(t1))
        {
            if (p[axis] < box.min[axis] || p[axis] > box.max[axis])
                return false;
            continue;
        }
        start = std::max(start, t0);
        end = std::min(end, t1);
        if (!(start < end))
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The feather mesh and its passes (members of zkQuorFeather)

std::shared_ptr<ZK::GeoObject> zkQuorFeather::buildFeatherMeshObjectPtr(std::shared_ptr<ZK::GeoObject> const& object)
{
    // Builds a new mesh object and leaves the source object as it is. The points are moved to
    // world space here, so distances, radii and boxes of different feathers can be compared
    // directly; propagateChanges later undoes the transform.
    auto mesh = std::make_shared<ZK::GeoObject>(object->getName(), ZK::GeometryType::Mesh);
    std::vector<V3f> const none;
    std::vector<V3f> P = valuesOf<V3f>(*object, "P", none);
    Imath::M44f const ws = object->xform();
    for (V3f& p : P)
    {
        V3f world;
        ws.multVecMatrix(p, world);
        p = world;
    }
    // Taken before P is moved into the attribute, since the vector's size cannot be relied on
    // after that. The same holds for faceVertices and vertexIds below.
    std::size_t const count = P.size();
    mesh->addAttribute<V3f>("P", AT::Vertex, 0, AT::Static)->writable(0.0f) = std::move(P);
    mesh->addAttribute<V3f>("Pundef", AT::Vertex, 0, AT::Static)->writable(0.0f) =
        valuesOf<V3f>(*object, "Pundef", none);
    mesh->addAttribute<V3f>("N", AT::Vertex, 0, AT::Static)->writable(0.0f) = valuesOf<V3f>(*object, "N", none);
    mesh->addAttribute<V3f>("Nundef", AT::Vertex, 0, AT::Static)->writable(0.0f) =
        valuesOf<V3f>(*object, "Nundef", none);

    // The points lie row after row, k to a row, so point i of row r has index r * k + i. With 12
    // points k is 4, and the two strips of three quads give 6 faces, the first one being 0, 4, 5,
    // 1.
    int const k = static_cast<int>(count / 3);
    std::vector<int> faceCounts;
    std::vector<int> vertexIds;
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i + 1 < k; ++i)
        {
            vertexIds.insert(vertexIds.end(), {r * k + i, (r + 1) * k + i, (r + 1) * k + i + 1, r * k + i + 1});
            faceCounts.push_back(4);
        }
    std::size_t const faceVertices = vertexIds.size();
    mesh->addAttribute<int>("numFaceVertices", AT::Face, 0, AT::Static)->writable(0.0f) = std::move(faceCounts);
    mesh->addAttribute<int>("vertexId", AT::FaceVarying, 0, AT::Static)->writable(0.0f) = std::move(vertexIds);
    mesh->addAttribute<float>("u", AT::FaceVarying, static_cast<int>(faceVertices), AT::Static);
    mesh->addAttribute<float>("v", AT::FaceVarying, static_cast<int>(faceVertices), AT::Static);
    return mesh;
}

// Starts from no mesh, and leaves it so when the object is null, its rows fail the check or the
// function set is invalid. The other methods test meshFn and then do nothing, so such a feather
// needs no special handling elsewhere.
void zkQuorFeather::buildMesh()
{
    meshFn.reset();
    restLengths.clear();
    // A feather whose rows cannot be read takes no part in the resolve.
    if (!object || !checkRows(*object).empty())
        return;
    auto function = std::make_shared<ZK::GeoTriMeshFn>(buildFeatherMeshObjectPtr(object), "P", "N");
    if (!function->isValid())
        return;
    meshFn = function;
    rebuildTopology();
    // The first point of the middle row, which the later passes hold still. For 12 points it is
    // index 4.
    rootIndex = static_cast<std::int32_t>(meshFn->m_positions.size() / 3);
    restLengths.resize(meshFn->m_edges.size());
    // Rest lengths are measured in world space before anything has moved and are stored in the
    // order of m_edges; relax reads them by the same index, so that order must not change in
    // between.
    for (std::size_t e = 0; e < meshFn->m_edges.size(); ++e)
    {
        ZK::TriEdge const& edge = meshFn->m_edges[e];
        restLengths[e] = (*edge.m_vertices[1]->m_position - *edge.m_vertices[0]->m_position).length();
    }
}

// Must follow every change of the positions: the next computeDisplacement reads the box, the
// vertex normals and the triangles of this feather, both for itself and on behalf of its
// neighbours. The box is refreshed even without a mesh and is then empty.
void zkQuorFeather::rebuildTopology()
{
    updateWorldSpaceBoundingBox();
    if (!meshFn)
        return;
    meshFn->recomputeNormals();
    meshFn->rebuildKdTree();
}

void zkQuorFeather::updateWorldSpaceBoundingBox()
{
    worldBox = ZK::GeoObject::emptyBox();
    if (meshFn)
        for (V3f const& p : meshFn->m_positions)
            worldBox.extendBy(p);
}

// Clears the sums and counts that computeDisplacement and collide add to, so it has to run before
// both in each iteration; otherwise moves of the previous iteration would be applied again.
void zkQuorFeather::prepare()
{
    std::size_t const n = meshFn ? meshFn->m_positions.size() : 0;
    displacements.assign(n, V3f(0.0f));
    displacementCounts.assign(n, 0);
}

// Writes only this feather's sums and merely reads the neighbours, which is why all feathers can
// run it at the same time as long as no positions move meanwhile.
void zkQuorFeather::computeDisplacement(float distanceOffset, float searchRadius)
{
    if (!meshFn)
        return;
    float const w = searchRadius;
    for (zkQuorFeather const* other : neighbours)
    {
        if (!other->meshFn)
            continue;
        for (std::size_t i = 0; i < meshFn->m_positions.size(); ++i)
        {
            V3f const P = meshFn->m_positions[i];
            V3f const N = meshFn->m_vertices[i].m_normal;
            // A cheap test against the neighbour's box that spares most misses the triangle query.
            if (!segmentMeetsBox(P, N, w, other->worldBox))
                continue;
            V3f hit, hitNormal, bary;
            int triangle = -1;
            // The segment reaches searchRadius to both sides along the vertex normal, so a
            // crossing is found whether the neighbour lies in front of the vertex or behind it.
            if (!other->meshFn->intersects(P - w * N, P + w * N, hit, hitNormal, bary, triangle, nullptr, 3))
                continue;
            // n points to the side this feather should end up on: the front of the other for the
            // higher rank, the back otherwise. If the hit lies in that direction from P, the
            // vertex is still on the wrong side and must move through the surface.
            V3f const n = rank > other->rank ? hitNormal : -hitNormal;
            V3f const Q = hit - P;
            V3f const q = Q.normalized();
            if (n.dot(q) > 0.0f)
            {
                // A quarter of the way to the hit and distanceOffset beyond it. With the hit 0.4
                // away and an offset of 0.1 the vertex asks for 0.25 * 0.5 = 0.125. A hit exactly
                // at P gives a zero q, fails the test above and adds nothing.
                displacements[i] += 0.25f * (Q + distanceOffset * q);
                displacementCounts[i] += 1;
            }
        }
    }
}

void zkQuorFeather::collide(std::shared_ptr<ZK::GeoTriMeshFn> const& mesh, float collisionOffset)
{
    if (!meshFn || !mesh)
        return;
    for (std::size_t i = 0; i < meshFn->m_positions.size(); ++i)
    {
        V3f const P = meshFn->m_positions[i];
        V3f C, n, bary;
        int triangle = -1;
        if (!mesh->closestPoint(P, C, n, bary, triangle, nullptr))
            continue;
        // F runs from the vertex to the closest surface point, so a positive dot product with the
        // surface normal n means that the vertex is behind the surface.
        V3f const F = C - P;
        V3f const q = F.normalized();
        // A point behind the surface (inside) is carried out past it to the
        // offset; a point in front but nearer than the offset out to it.
        V3f const G = n.dot(F) > 0.0f ? F + collisionOffset * n.normalized() : F - collisionOffset * q;
        // In front of the surface F points against n. With an offset of 0.2 and a distance of
        // 0.05, G is 0.15 along n and counts; at a distance of 0.5, G points towards the surface
        // and is dropped, so vertices far enough out are not pulled in.
        if (n.dot(G) > 0.0f)
        {
            displacements[i] += 0.25f * G;
            displacementCounts[i] += 1;
        }
    }
}

void zkQuorFeather::applyDisplacement(float falloff, float falloffPower)
{
    // The falloff is a divisor below. A value that is zero, negative or NaN leaves the feather
    // unmoved.
    if (!meshFn || !(falloff > 0.0f))
        return;
    std::vector<V3f>& positions = meshFn->m_positions;
    std::size_t const n = positions.size();
    // Averages the requests first, so that a vertex hit by many neighbours does not move further
    // than one hit by a single neighbour. This must be finished for all vertices before the
    // spreading loop reads their displacements.
    for (std::size_t i = 0; i < n; ++i)
        if (displacementCounts[i] > 0)
            displacements[i] /= static_cast<float>(displacementCounts[i]);
    for (std::size_t i = 0; i < n; ++i)
    {
        // The root itself stays put, but its displacement still takes part in the sums of the
        // vertices around it.
        if (static_cast<std::int32_t>(i) == rootIndex)
            continue;
        float W = 0.0f;
        V3f S(0.0f);
        for (std::size_t j = 0; j < n; ++j)
        {
            float const d = (positions[j] - positions[i]).length();
            if (!(d < falloff))
                continue;
            // With a falloff of 2 and a power of 2, a vertex at distance 1 weighs about 0.5 * 0.5
            // = 0.25. The clamp matters for a d just under the falloff, where adding kEpsilon
            // could make the base negative and a fractional power NaN.
            float const weight = std::pow(std::max(0.0f, 1.0f - (d + kEpsilon) / falloff), falloffPower);
            W += weight;
            S += weight * displacements[j];
        }
        // Dividing only above 1 keeps dense vertices from adding up their moves, while a sparse
        // one is not scaled up.
        positions[i] += W > 1.0f ? S / W : S;
    }
}

void zkQuorFeather::relax(int iterations) const
{
    if (!meshFn)
        return;
    // Each correction is visible to the edges after it, so the result depends on the order of
    // m_edges and the loop cannot simply be split among threads.
    for (int iteration = 0; iteration < iterations; ++iteration)
        for (std::size_t e = 0; e < meshFn->m_edges.size(); ++e)
        {
            ZK::TriEdge const& edge = meshFn->m_edges[e];
            V3f& a = *edge.m_vertices[0]->m_position;
            V3f& b = *edge.m_vertices[1]->m_position;
            V3f const d = b - a;
            float const L = d.length();
            // kEpsilon keeps a collapsed edge from dividing by zero; its d is zero, so it gets no
            // correction.
            V3f const u = d / (L + kEpsilon);
            // Each end takes a quarter of the error. An edge of rest length 1 stretched to 1.4
            // moves both ends by 0.1 and becomes 1.2; if one end is the root, only the other moves
            // and it becomes 1.3.
            V3f const m = 0.25f * (L - restLengths[e]) * u;
            if (static_cast<std::int32_t>(edge.m_vertices[0]->m_index) != rootIndex)
                a += m;
            if (static_cast<std::int32_t>(edge.m_vertices[1]->m_index) != rootIndex)
                b -= m;
        }
}

// Takes the world-space positions back to the object's own space and overwrites its "P" at the
// attribute's current time. Objects without a feather mesh are left untouched.
void zkQuorFeather::propagateChanges() const
{
    if (!meshFn)
        return;
    auto P = object->getAttributeAs<V3f>("P");
    if (!P)
        return;
    std::vector<V3f>& points = P->writable(P->time());
    Imath::M44f const inverse = object->xform().inverse();
    std::size_t const n = std::min(points.size(), meshFn->m_positions.size());
    for (std::size_t i = 0; i < n; ++i)
        inverse.multVecMatrix(meshFn->m_positions[i], points[i]);
}

// ---------------------------------------------------------------------------
// The system

zkQuorFeatherSystem::zkQuorFeatherSystem() = default;
zkQuorFeatherSystem::~zkQuorFeatherSystem() = default;

// Nothing is checked here; an object that cannot be used is found by buildMesh when the system is
// resolved.
void zkQuorFeatherSystem::addFeather(std::shared_ptr<ZK::GeoObject> const& object, float rank)
{
    feathers.push_back(std::make_shared<zkQuorFeather>(object, rank));
}

void zkQuorFeatherSystem::setCollisionObject(std::shared_ptr<ZK::GeoTriMeshFn> const& mesh)
{
    // An unusable mesh is stored as null, which also replaces one set earlier, so
    // resolveIntersections has a single pointer to test.
    collisionMesh = mesh && mesh->isValid() ? mesh : nullptr;
}

void zkQuorFeatherSystem::resolveIntersections(int iterations, float distanceOffset,
                                               float falloff, float falloffPower,
                                               int relaxIterations, float collisionOffset,
                                               float searchRadius) const
{
    std::size_t const n = feathers.size();
    // Roots are compared in world space, like the boxes and the radius: read
    // in each feather's own space, feathers placed by their transforms that
    // meet in the world would never be compared.
    std::vector<V3f> roots(n, V3f(0.0f));
    // One maximum per thread avoids locking. They are combined after the loop, and since a maximum
    // does not depend on order, neither does D.
    tbb::enumerable_thread_specific<float> largest(0.0f);
    forEachFeather(n, [&](std::size_t i) {
        zkQuorFeather& feather = *feathers[i];
        feather.buildMesh();
        if (!feather.meshFn)
            return;
        roots[i] = feather.meshFn->m_positions[static_cast<std::size_t>(feather.rootIndex)];
        float const diagonal = feather.worldBox.isEmpty() ? 0.0f : feather.worldBox.size().length();
        float& value = largest.local();
        value = std::max(value, diagonal);
    });
    float D = 0.0f;
    for (float value : largest)
        D = std::max(D, value);

    ZK::KDTree<float> tree;
    // Feathers without a mesh stay in the tree with the origin as root, so that tree indices
    // remain feather indices; the meshFn test on the results drops them.
    if (n > 0)
        tree.generate(roots);
    // With a search radius of 0.5 and a largest diagonal of 3 the roots are searched within 4.
    // This only gathers candidates, which the box test then narrows down.
    float const R = 2.0f * searchRadius + D;
    // Reads the boxes and meshes of other feathers, so it cannot be merged into the loop that
    // builds them. The neighbours are found once, from the starting positions, and kept for all
    // iterations as plain pointers owned by feathers.
    forEachFeather(n, [&](std::size_t i) {
        zkQuorFeather& feather = *feathers[i];
        if (!feather.meshFn)
            return;
        std::vector<ZK::TDistancedIndex<float>> found;
        tree.radiusQuery(roots[i], R, found);
        // In the order the tree gives them, which its build fixes.
        for (auto const& entry : found)
            if (entry.index != i && feathers[entry.index]->meshFn &&
                boxesOverlap(feather.worldBox, feathers[entry.index]->worldBox))
                feather.neighbours.push_back(feathers[entry.index].get());
    });

    for (int iteration = 0; iteration < iterations; ++iteration)
    {
        // First half of an iteration: every feather reads the others' positions and none changes
        // them.
        forEachFeather(n, [&](std::size_t i) {
            zkQuorFeather& feather = *feathers[i];
            feather.prepare();
            feather.computeDisplacement(distanceOffset, searchRadius);
            if (collisionMesh)
                feather.collide(collisionMesh, collisionOffset);
        });
        // Second half: each feather moves only its own vertices. Joining the two loops would let
        // feathers see neighbours that are already half moved, and the result would then depend on
        // scheduling.
        forEachFeather(n, [&](std::size_t i) {
            zkQuorFeather& feather = *feathers[i];
            feather.applyDisplacement(falloff, falloffPower);
            feather.relax(relaxIterations);
            feather.rebuildTopology();
        });
    }

    for (auto const& feather : feathers)
        feather->propagateChanges();
}
