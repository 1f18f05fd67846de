/*
 * Turns the points and faces of a geometry object into linked triangle, edge and vertex records,
 * and answers closest-point and ray queries on them. Construction checks the topology, fans faces
 * into triangles and links the records either on many threads through index tables or one corner
 * at a time. The records point into each other's arrays and into m_positions, so those arrays must
 * not reallocate once linking has begun. The KD-tree and the rest-to-current rotations are built
 * on first use, each behind a mutex and a flag stored last. Queries gather triangles around the
 * nearest vertices into per-thread buffers and keep the best one.
 */
#include "geometry/zkGeoTriMeshFn.h"

#include "foundation/zkLog.h"
#include "foundation/zkParallel.h"
#include "foundation/zkPrefault.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"

#include <Imath/ImathQuat.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>

namespace ZK
{

namespace
{

using Vec3f = Imath::V3f;

Vec3f const kZero(0.0f, 0.0f, 0.0f);

void reportMeshError(std::shared_ptr<GeoObject> const& mesh, std::string const& what)
{
    ZK_LOG_ERROR("Triangle mesh \"" + (mesh ? mesh->getName() : std::string()) + "\": " + what);
}

// The first of the two names that holds a Vec3 attribute on the object.
std::shared_ptr<Attribute<Vec3f>> vec3Attribute(GeoObject const& mesh, std::string const& name,
                                                char const* fallback)
{
    std::shared_ptr<Attribute<Vec3f>> attribute;
    if (!name.empty())
        attribute = mesh.getAttributeAs<Vec3f>(name);
    if (!attribute)
        attribute = mesh.getAttributeAs<Vec3f>(fallback);
    return attribute;
}

template <typename T>
std::vector<T> const& valuesOf(std::shared_ptr<Attribute<T>> const& attribute)
{
    // The shared empty vector lets callers hold a reference and treat a missing attribute as one
    // with no values. Otherwise the reference belongs to the attribute, which has to outlive it.
    static std::vector<T> const none;
    return attribute ? attribute->readable(attribute->time()) : none;
}

// Unit diagonal dP/du + dP/dv of a vertex on the given pose: the sums of the
// unit derivatives of its triangles, each normalised, added and normalised.
Vec3f deformedDiagonal(TriVertex const& vertex, std::vector<Vec3f> const& P)
{
    Vec3f du(0.0f), dv(0.0f);
    for (Triangle const* t : vertex.m_triangles)
    {
        Vec3f tu, tv;
        t->dPdUV(P, tu, tv);
        du += tu;
        dv += tv;
    }
    // Normalising du and dv before adding gives both directions equal weight. Imath normalises a
    // zero vector to zero, so a vertex without triangles yields a zero diagonal rather than NaN.
    return (du.normalized() + dv.normalized()).normalized();
}

// The rotation at a corner of the vertex from the rest frame (the vertex's
// unit derivatives, the rest normal Nr) to the current frame (the unit
// diagonal Dd, the current normal Nd).
Imath::M33f restToCurrent(TriVertex const& vertex, Vec3f const& Dd, Vec3f const& Nd, Vec3f const& Nr)
{
    Vec3f const Dr = (vertex.m_dPdu + vertex.m_dPdv).normalized();
    // Cross products turn each diagonal and normal into perpendicular axes; Y is the direction of
    // the diagonal with its part along the normal removed. With diagonal (1, 0, 0) and normal (0,
    // 0, 1), X is (0, -1, 0) and Y is (1, 0, 0).
    Vec3f const Xd = Dd.cross(Nd).normalized();
    Vec3f const Yd = Nd.cross(Xd).normalized();
    Vec3f const Xr = Dr.cross(Nr).normalized();
    Vec3f const Yr = Nr.cross(Xr).normalized();

    Imath::Quatf q1, q2, q3;
    // The rotation is composed in three steps: q1 brings the normals together, q2 turns the
    // already rotated rest Y onto the current Y, and q3 removes what is left between the X axes.
    // Each step works on an axis as moved by the earlier ones, so the order is fixed; in Imath q2
    // * q1 applies q1 first.
    q1.setRotation(Nr, Nd);
    q2.setRotation(Yr * q1.toMatrix33(), Yd);
    Imath::Quatf const q21 = q2 * q1;
    q3.setRotation(Xr * q21.toMatrix33(), Xd);
    return (q3 * q21).toMatrix33();
}

// The candidate buffers of the surface queries, kept per thread so that a
// query allocates nothing once a thread has warmed up.
struct QueryScratch
{
    std::vector<std::size_t> nearest;
    std::vector<float> distances;
    std::vector<Triangle const*> triangles;
};

QueryScratch& queryScratch()
{
    // The next query on this thread overwrites these buffers, so candidates have to be consumed
    // before another query starts.
    thread_local QueryScratch scratch;
    return scratch;
}

// Constructs count records in a vector reserved for them, its fresh pages
// mapped on several threads first: a mesh's records run to tens of
// megabytes, built again whenever the mesh deforms, and the serial
// construction would otherwise take every page fault itself (on a single
// thread it does: mapping them first gains nothing there). Large pages are
// not asked for: on a first build their compaction stalls the faults for
// longer than the small pages take.
template <typename T>
void constructFresh(std::vector<T>& records, std::size_t count)
{
    if (tbb::this_task_arena::max_concurrency() > 1)
        prefaultPages(records.data(), count * sizeof(T));
    // The capacity must already be count or more. Then resize constructs in place and the address
    // from data() stays the same, which the code linking records by address at the same time
    // depends on.
    records.resize(count);
}

} // namespace

GeoTriMeshFn::GeoTriMeshFn(std::shared_ptr<GeoObject> mesh, std::string positionName, std::string normalName)
    : m_object(std::move(mesh))
{
    m_bounds.makeEmpty();
    m_valid = buildTables(positionName, normalName);
    // A failed build leaves the tables empty, so later queries find no vertices and return false
    // instead of reading half-built records.
    if (!m_valid)
        clearTables();
}

GeoTriMeshFn::~GeoTriMeshFn()
{
    // A large mesh's vertex lists are many small blocks: they are handed
    // back on several threads (a deforming mesh is built and dropped every
    // frame).
    if (m_vertices.size() >= 4096)
        parallelForWhole(tbb::blocked_range<std::size_t>(0, m_vertices.size(), 1024),
                         [this](tbb::blocked_range<std::size_t> const& r) {
                             for (std::size_t i = r.begin(); i != r.end(); ++i)
                             {
                                 // Swapping with an empty temporary releases the storage, which
                                 // clear() would keep.
                                 std::vector<Triangle*>().swap(m_vertices[i].m_triangles);
                                 std::vector<TriEdge*>().swap(m_vertices[i].m_edges);
                             }
                         });
}

void GeoTriMeshFn::clearTables()
{
    m_triangles.clear();
    m_edges.clear();
    m_vertices.clear();
    m_positions.clear();
    m_bounds.makeEmpty();
}

// Validation comes first and returns before a table is sized; the passes after it use the indices
// unchecked. The records are then allocated, numbered and linked in an order where each pass waits
// for the records it writes.
bool GeoTriMeshFn::buildTables(std::string const& positionName, std::string const& normalName)
{
    if (!m_object)
    {
        ZK_LOG_ERROR("Triangle mesh: no mesh object given");
        return false;
    }
    GeoObject const& mesh = *m_object;

    auto const positionAttribute = vec3Attribute(mesh, positionName, "P");
    if (!positionAttribute)
    {
        reportMeshError(m_object, "no position attribute \"" + positionName + "\" or \"P\"");
        return false;
    }
    auto const normalAttribute = vec3Attribute(mesh, normalName, "N");
    auto const faceCountAttribute = mesh.getAttributeAs<int>(GeoObject::kNumFaceVertices);
    auto const vertexIdAttribute = mesh.getAttributeAs<int>(GeoObject::kVertexId);
    if (!faceCountAttribute || !vertexIdAttribute)
    {
        reportMeshError(m_object, "no face topology (\"numFaceVertices\" and \"vertexId\")");
        return false;
    }

    std::vector<Vec3f> const& positions = valuesOf(positionAttribute);
    std::vector<Vec3f> const& normals = valuesOf(normalAttribute);
    std::vector<int> const& faceCounts = valuesOf(faceCountAttribute);
    std::vector<int> const& vertexIds = valuesOf(vertexIdAttribute);
    std::vector<float> const& us = valuesOf(mesh.getAttributeAs<float>("u"));
    std::vector<float> const& vs = valuesOf(mesh.getAttributeAs<float>("v"));
    auto const faceIndexAttribute = mesh.getAttributeAs<int>("faceIndex");
    std::vector<int> const& faceIndices = valuesOf(faceIndexAttribute);

    std::size_t const vertexCount = positions.size();
    if (normalAttribute && normals.size() != vertexCount)
    {
        std::ostringstream text;
        text << "the normal attribute holds " << normals.size() << " values for " << vertexCount << " points";
        reportMeshError(m_object, text.str());
        return false;
    }
    if (faceIndexAttribute && faceIndices.size() < faceCounts.size())
    {
        std::ostringstream text;
        text << "\"faceIndex\" holds " << faceIndices.size() << " values for " << faceCounts.size() << " faces";
        reportMeshError(m_object, text.str());
        return false;
    }

    // Check the topology before anything is sized from it.
    std::uint64_t faceVertexCount = 0;
    // Summed in 64 bits so that large counts do not overflow an int. A face with n corners gives n
    // - 2 triangles and one with fewer than 3 gives none: counts 4, 3, 2 use 9 face-vertices and
    // make 2 + 1 + 0 = 3 triangles.
    std::uint64_t triangleCount = 0;
    for (std::size_t f = 0; f < faceCounts.size(); ++f)
    {
        int const n = faceCounts[f];
        if (n < 0)
        {
            std::ostringstream text;
            text << "face " << f << " has a negative vertex count " << n;
            reportMeshError(m_object, text.str());
            return false;
        }
        faceVertexCount += static_cast<std::uint64_t>(n);
        if (n >= 3)
            triangleCount += static_cast<std::uint64_t>(n - 2);
    }
    // "vertexId" may be longer than the faces need; the surplus is neither checked nor read.
    if (faceVertexCount > vertexIds.size())
    {
        std::ostringstream text;
        text << "the faces use " << faceVertexCount << " face-vertices but \"vertexId\" holds " << vertexIds.size();
        reportMeshError(m_object, text.str());
        return false;
    }
    for (std::size_t i = 0; i < faceVertexCount; ++i)
    {
        int const id = vertexIds[i];
        if (id < 0 || static_cast<std::size_t>(id) >= vertexCount)
        {
            std::ostringstream text;
            text << "vertex index " << id << " at face-vertex " << i << " is outside the " << vertexCount
                 << " points";
            reportMeshError(m_object, text.str());
            return false;
        }
    }

    std::size_t const faceCount = faceCounts.size();
    std::size_t const triangles = static_cast<std::size_t>(triangleCount);

    // The records are constructed one by one, a serial write of tens of
    // megabytes for a large mesh: it runs beside the work on the corners,
    // which only needs the addresses the records will have.
    m_triangles.reserve(triangles);
    // Both reservations have to precede the tasks: they fix the addresses that the linking code
    // computes while the records are still being constructed.
    m_vertices.reserve(vertexCount);
    // Isolated contexts keep a cancellation in a surrounding task group from reaching these tasks
    // and leaving records unconstructed.
    tbb::task_group_context triangleContext(tbb::task_group_context::isolated);
    tbb::task_group_context vertexContext(tbb::task_group_context::isolated);
    tbb::task_group triangleRecords(triangleContext);
    tbb::task_group vertexRecords(vertexContext);
    triangleRecords.run([this, triangles] { constructFresh(m_triangles, triangles); });
    vertexRecords.run([this, vertexCount] { constructFresh(m_vertices, vertexCount); });

    // The mesh works on its own copy, and each vertex record points into it; a later change to the
    // attribute does not move these points.
    m_positions = positions;
    for (Vec3f const& p : m_positions)
        m_bounds.extendBy(p);

    // Each face's first face-vertex and first triangle, so that faces can be
    // fanned independently.
    std::vector<std::size_t> faceStarts(faceCount + 1);
    std::vector<std::size_t> triangleStarts(faceCount + 1);
    // Running sums with one extra entry, so face f owns the range from [f] to [f + 1]. Counts 4,
    // 2, 3 give face starts 0, 4, 6, 9 and triangle starts 0, 2, 2, 3; the face with two corners
    // has an empty triangle range.
    faceStarts[0] = triangleStarts[0] = 0;
    for (std::size_t f = 0; f < faceCount; ++f)
    {
        std::size_t const n = static_cast<std::size_t>(faceCounts[f]);
        faceStarts[f + 1] = faceStarts[f] + n;
        triangleStarts[f + 1] = triangleStarts[f] + (n >= 3 ? n - 2 : 0);
    }
    // Calls body for each triangle with its face, its index and its three face-vertex positions.
    // Faces are spread over threads, so body may write to its own triangle's entries without
    // locks, but shared data needs care.
    auto const forEachTriangle = [&](auto const& body) {
        parallelForWhole(tbb::blocked_range<std::size_t>(0, faceCount, 256),
                         [&](tbb::blocked_range<std::size_t> const& r) {
                             for (std::size_t f = r.begin(); f != r.end(); ++f)
                             {
                                 std::size_t const offset = faceStarts[f];
                                 std::size_t t = triangleStarts[f];
                                 for (std::size_t j = 1; t < triangleStarts[f + 1]; ++j, ++t)
                                 {
                                     // A fan around the face's first corner: a quad starting at
                                     // face-vertex 4 gives (4, 5, 6) and (4, 6, 7), both wound the
                                     // way the face is.
                                     std::size_t const corners[3] = {offset, offset + j, offset + j + 1};
                                     body(f, t, corners);
                                 }
                             }
                         });
    };

    // On a single thread the corner-by-corner walk costs less than the
    // counting, and triangles joining a vertex to itself make edges of their
    // own: those meshes are linked one corner after the other.
    bool const manyThreads = tbb::this_task_arena::max_concurrency() > 1;
    CornerLinks links(vertexCount, manyThreads ? triangles : 0);
    std::atomic<bool> repeatsVertex{false};
    if (manyThreads)
        forEachTriangle([&](std::size_t, std::size_t t, std::size_t const* corners) {
            int const a = vertexIds[corners[0]], b = vertexIds[corners[1]], c = vertexIds[corners[2]];
            links.ids[3 * t] = static_cast<CornerLinks::Index>(a);
            links.ids[3 * t + 1] = static_cast<CornerLinks::Index>(b);
            links.ids[3 * t + 2] = static_cast<CornerLinks::Index>(c);
            if (a == b || b == c || c == a)
                repeatsVertex.store(true, std::memory_order_relaxed);
        });
    // The vertex ids were narrowed to CornerLinks::Index before their range was known; indexable()
    // decides here whether they may be used. If one condition fails, linkTrianglesInOrder does the
    // linking.
    bool const inParallel = manyThreads && !repeatsVertex.load() && links.indexable();
    tbb::task_group_context edgeContext(tbb::task_group_context::isolated);
    tbb::task_group edgeRecords(edgeContext);
    if (inParallel)
    {
        links.findEdges();
        // Reserved before the task starts, because linkVertices computes addresses in this array
        // while buildEdges is still constructing it.
        m_edges.reserve(links.edgeCount());
        edgeRecords.run([this, &links] { buildEdges(links); });
    }

    // From here the vertex records are written, so their construction must be complete; triangles
    // and edges may still be in progress.
    vertexRecords.wait();
    parallelForWhole(tbb::blocked_range<std::size_t>(0, vertexCount, 1024),
                     [&](tbb::blocked_range<std::size_t> const& r) {
                         for (std::size_t i = r.begin(); i != r.end(); ++i)
                         {
                             TriVertex& vertex = m_vertices[i];
                             vertex.m_index = i;
                             vertex.m_position = &m_positions[i];
                             vertex.m_normal = normalAttribute ? normals[i] : kZero;
                         }
                         if (inParallel)
                             linkVertices(links, r.begin(), r.end());
                     });

    // The next loop writes the triangle records and completes them with their edges, so both
    // groups are joined here. The edge task also reads links, a local of this function, and must
    // end before it goes away.
    edgeRecords.wait();
    triangleRecords.wait();
    forEachTriangle([&](std::size_t f, std::size_t t, std::size_t const* corners) {
        Triangle& triangle = m_triangles[t];
        for (int k = 0; k < 3; ++k)
        {
            triangle.m_vertexIds[k] = vertexIds[corners[k]];
            // u and v are looked up by face-vertex, so one point can carry different coordinates
            // in neighbouring faces. Short or missing lists give 0.
            triangle.m_u[k] = corners[k] < us.size() ? us[corners[k]] : 0.0f;
            triangle.m_v[k] = corners[k] < vs.size() ? vs[corners[k]] : 0.0f;
        }
        triangle.m_index = static_cast<std::int64_t>(t);
        triangle.m_faceIndex = faceIndexAttribute ? faceIndices[f] : static_cast<std::int64_t>(f);
        if (!inParallel)
            return;
        // Edge k runs from corner k to the next corner. Its number is reached through the corner
        // that creates it, because edgeAt is filled at creating corners only.
        for (std::size_t k = 0; k < 3; ++k)
            triangle.m_edges[k] = &m_edges[links.edgeAt[links.creator[3 * t + k]]];
        triangle.complete(m_positions);
    });
    if (!inParallel)
        linkTrianglesInOrder();

    if (!normalAttribute)
        recomputeNormals();
    return true;
}

// Walks the triangles by index and their corners in order. The first triangle to use a pair of
// vertices creates the edge, and a later one finds it through the vertex's edge list, so triangles
// (0, 1, 2) and (2, 1, 3) share one edge and produce five in all.
void GeoTriMeshFn::linkTrianglesInOrder()
{
    // Three edges per triangle is the upper limit. Without this reserve, emplace_back could move
    // the edges and break the pointers already stored in vertices and triangles.
    m_edges.reserve(m_triangles.size() * 3);
    for (Triangle& triangle : m_triangles)
    {
        for (int k = 0; k < 3; ++k)
        {
            TriVertex& vertex = m_vertices[static_cast<std::size_t>(triangle.m_vertexIds[k])];
            TriVertex& following = m_vertices[static_cast<std::size_t>(triangle.m_vertexIds[(k + 1) % 3])];
            vertex.m_triangles.push_back(&triangle);

            TriEdge* edge = vertex.findConnectedEdgeWithVertexAtIndex(following.m_index);
            if (edge)
            {
                // With more than two triangles along an edge, the second slot ends up with the
                // last one; findEdges applies the same rule through lastUser.
                edge->m_triangles[1] = &triangle;
            }
            else
            {
                m_edges.emplace_back();
                edge = &m_edges.back();
                edge->m_vertices[0] = &vertex;
                edge->m_vertices[1] = &following;
                edge->m_triangles[0] = &triangle;
                vertex.m_edges.push_back(edge);
                following.m_edges.push_back(edge);
            }
            triangle.m_edges[k] = edge;
        }
        triangle.complete(m_positions);
    }
}

GeoTriMeshFn::CornerLinks::CornerLinks(std::size_t vertices, std::size_t triangles)
    : vertexCount(vertices), triangleCount(triangles), ids(new Index[3 * triangles])
{
}

bool GeoTriMeshFn::CornerLinks::indexable() const
{
    // none marks an absent entry, so corner and vertex numbers must stay below it.
    return 3 * triangleCount < none && vertexCount < none;
}

// Finds the edges without locks by working out for each corner which corner creates the edge
// starting there. The steps build on each other: the triangles of each vertex, then creator and
// lastUser, then the edge numbers. For triangles (0, 1, 2) and (2, 1, 3), corners 1 and 3 start
// the same edge; corner 1 creates it, and edges 0 to 4 belong to corners 0, 1, 2, 4 and 5.
void GeoTriMeshFn::CornerLinks::findEdges()
{
    std::size_t const cornerCount = 3 * triangleCount;

    // The triangles of each vertex, by ascending index: counted, placed in
    // any order, then sorted.
    firstUse.assign(vertexCount + 1, 0);
    users.reset(new Index[cornerCount]);
    {
        // Used twice: first as the number of corners at each vertex, then, after the running sum,
        // as the next free slot of that vertex in users.
        std::vector<std::atomic<Index>> cursor(vertexCount);
        parallelForWhole(tbb::blocked_range<std::size_t>(0, cornerCount, 8192),
                         [&](tbb::blocked_range<std::size_t> const& r) {
                             for (std::size_t c = r.begin(); c != r.end(); ++c)
                                 cursor[ids[c]].fetch_add(1, std::memory_order_relaxed);
                         });
        Index sum = 0;
        for (std::size_t v = 0; v < vertexCount; ++v)
        {
            // For triangles (0, 1, 2) and (2, 1, 3) the counts 1, 2, 2, 1 become starts 0, 1, 3,
            // 5, and the total 6 is stored behind the last vertex.
            firstUse[v] = sum;
            sum += cursor[v].load(std::memory_order_relaxed);
            cursor[v].store(firstUse[v], std::memory_order_relaxed);
        }
        firstUse[vertexCount] = sum;
        parallelForWhole(tbb::blocked_range<std::size_t>(0, cornerCount, 8192),
                         [&](tbb::blocked_range<std::size_t> const& r) {
                             // fetch_add hands each corner a slot of its own. Which thread comes
                             // first is open, so the order within a vertex varies until the sort
                             // below; c / 3 is the triangle of corner c.
                             for (std::size_t c = r.begin(); c != r.end(); ++c)
                                 users[cursor[ids[c]].fetch_add(1, std::memory_order_relaxed)] =
                                     static_cast<Index>(c / 3);
                         });
    }
    parallelForWhole(tbb::blocked_range<std::size_t>(0, vertexCount, 1024),
                     [&](tbb::blocked_range<std::size_t> const& r) {
                         // Ascending order makes the result independent of thread timing, and the
                         // first match found in a list is then the lowest triangle along the edge.
                         for (std::size_t v = r.begin(); v != r.end(); ++v)
                             std::sort(&users[firstUse[v]], &users[firstUse[v + 1]]);
                     });

    // For each corner the corner creating its edge and, for a creating
    // corner, the last other triangle along the edge. Every triangle using
    // the edge uses its first vertex, so that vertex's list holds them all
    // in order.
    auto edgeCorner = [this](std::size_t t, Index a, Index b) -> int {
        // Returns the corner of triangle t where the edge between a and b starts, in either
        // direction, or -1 if t does not have that edge.
        Index const* c = &ids[3 * t];
        for (int k = 0; k < 3; ++k)
        {
            Index const p = c[k], q = c[k == 2 ? 0 : k + 1];
            if ((p == a && q == b) || (p == b && q == a))
                return k;
        }
        return -1;
    };
    creator.reset(new Index[cornerCount]);
    lastUser.reset(new Index[cornerCount]);
    // Rounded up, so a last partial block counts too. Each block stores its count one place
    // further on, leaving entry 0 at zero for the running sum.
    std::size_t const blockCount = (triangleCount + kBlock - 1) / kBlock;
    blockEdges.assign(blockCount + 1, 0);
    parallelForWhole(0, blockCount, [&](std::size_t block) {
        Index created = 0;
        std::size_t const end = std::min(triangleCount, (block + 1) * kBlock);
        for (std::size_t t = block * kBlock; t < end; ++t)
        {
            for (int k = 0; k < 3; ++k)
            {
                std::size_t const c = 3 * t + static_cast<std::size_t>(k);
                Index const a = ids[c];
                Index const b = ids[k == 2 ? c - 2 : c + 1];
                Index first = none, last = none;
                int firstK = 0;
                for (Index u = firstUse[a]; u < firstUse[a + 1]; ++u)
                {
                    int const at = edgeCorner(users[u], a, b);
                    if (at < 0)
                        continue;
                    if (first == none)
                    {
                        first = users[u];
                        firstK = at;
                    }
                    last = users[u];
                }
                // Triangle t is itself in the list of vertex a, so the loop has found at least one
                // match and first is set.
                creator[c] = 3 * first + static_cast<Index>(firstK);
                // Read at creating corners, where first is t: last is then another triangle or, on
                // a border edge, t itself, which becomes none.
                lastUser[c] = last != t ? last : none;
                if (first == t)
                    ++created;
            }
        }
        blockEdges[block + 1] = created;
    });
    // Turns counts into first edge numbers: blocks that create 5 and 3 edges give 0, 5, 8, so the
    // second block can number its edges from 5 without waiting for the first.
    for (std::size_t block = 0; block < blockCount; ++block)
        blockEdges[block + 1] += blockEdges[block];

    // The edges, numbered by creating corner.
    edgeAt.reset(new Index[cornerCount]);
    parallelForWhole(0, blockCount, [&](std::size_t block) {
        Index next = blockEdges[block];
        std::size_t const end = std::min(cornerCount, (block + 1) * kBlock * 3);
        for (std::size_t c = block * kBlock * 3; c < end; ++c)
        {
            // Entries at other corners stay unset, so readers go through creator first. The blocks
            // must match those of the counting pass, or the numbers of two blocks would overlap.
            if (creator[c] == c)
                edgeAt[c] = next++;
        }
    });
}

// Runs as a task beside linkVertices. It constructs the edge records and fills them from the
// links, using vertices and triangles by address alone, so it does not matter whether those are
// constructed yet.
void GeoTriMeshFn::buildEdges(CornerLinks const& links)
{
    using Index = CornerLinks::Index;
    std::size_t const cornerCount = 3 * links.triangleCount;
    std::size_t const blockCount = links.blockEdges.size() - 1;
    // The records' final addresses: their arrays are reserved, and may still
    // be under construction.
    TriVertex* const vertices = m_vertices.data();
    Triangle* const triangles = m_triangles.data();

    constructFresh(m_edges, links.edgeCount());
    parallelForWhole(0, blockCount, [&](std::size_t block) {
        std::size_t const end = std::min(cornerCount, (block + 1) * CornerLinks::kBlock * 3);
        for (std::size_t c = block * CornerLinks::kBlock * 3; c < end; ++c)
        {
            // Each edge has one creating corner, so no two threads write the same record.
            if (links.creator[c] != c)
                continue;
            TriEdge& edge = m_edges[links.edgeAt[c]];
            Index const other = links.lastUser[c];
            edge.m_vertices[0] = vertices + links.ids[c];
            edge.m_vertices[1] = vertices + links.ids[c % 3 == 2 ? c - 2 : c + 1];
            edge.m_triangles[0] = triangles + c / 3;
            edge.m_triangles[1] = other == CornerLinks::none ? nullptr : triangles + other;
        }
    });
}

// Fills the triangle and edge lists of vertices [first, last), which must be constructed already.
// Concurrent calls get separate ranges, and the triangle and edge arrays serve for addresses
// alone, so no lock is needed.
void GeoTriMeshFn::linkVertices(CornerLinks const& links, std::size_t first, std::size_t last)
{
    using Index = CornerLinks::Index;
    Index const* ids = links.ids.get();
    Index const* creator = links.creator.get();
    Index const* edgeAt = links.edgeAt.get();
    Triangle* const triangles = m_triangles.data();
    TriEdge* const edgeRecords = m_edges.data(); // reserved, maybe under construction
    // Each vertex's triangles, and its edges by creation order: the two
    // edges at its corner of each of its triangles.
    std::vector<Index> edges;
    for (std::size_t v = first; v < last; ++v)
    {
        TriVertex& vertex = m_vertices[v];
        Index const from = links.firstUse[v], to = links.firstUse[v + 1];
        vertex.m_triangles.resize(to - from);
        edges.clear();
        for (Index u = from; u < to; ++u)
        {
            std::size_t const t = links.users[u];
            vertex.m_triangles[u - from] = triangles + t;
            // Finds v among the three corners; the answer is unique because meshes with a repeated
            // vertex in a triangle took the serial path.
            std::size_t const k = ids[3 * t] == v ? 0 : ids[3 * t + 1] == v ? 1 : 2;
            edges.push_back(edgeAt[creator[3 * t + k]]);
            edges.push_back(edgeAt[creator[3 * t + (k == 0 ? 2 : k - 1)]]);
        }
        // Neighbouring triangles both contribute the edge they share, so duplicates are removed.
        // For triangles (0, 1, 2) and (2, 1, 3), vertex 1 collects 1, 0, 3, 1 and keeps 0, 1, 3.
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        vertex.m_edges.resize(edges.size());
        for (std::size_t e = 0; e < edges.size(); ++e)
            vertex.m_edges[e] = edgeRecords + edges[e];
    }
}

TriVertex* GeoTriMeshFn::getVertexPtr(std::size_t i)
{
    return i < m_vertices.size() ? &m_vertices[i] : nullptr;
}

TriVertex const* GeoTriMeshFn::getVertexPtr(std::size_t i) const
{
    return i < m_vertices.size() ? &m_vertices[i] : nullptr;
}

// Each triangle adds its cross product, whose length is twice its area, to its three vertices, so
// large triangles weigh more. A vertex without triangles keeps a zero sum, and Imath leaves that
// at zero when normalising.
void GeoTriMeshFn::recomputeNormals()
{
    std::vector<Vec3f> sums(m_vertices.size(), kZero);
    for (Triangle const& t : m_triangles)
    {
        Vec3f const& p0 = *t.getVertex(0)->m_position;
        Vec3f const& p1 = *t.getVertex(1)->m_position;
        Vec3f const& p2 = *t.getVertex(2)->m_position;
        Vec3f const n = (p1 - p0).cross(p2 - p0);
        for (std::int32_t id : t.m_vertexIds)
            sums[static_cast<std::size_t>(id)] += n;
    }
    for (std::size_t i = 0; i < m_vertices.size(); ++i)
        m_vertices[i].m_normal = sums[i].normalized();
    // The bound behind surelyAbove depends on the normals, so an existing one is recomputed.
    // Before the tree is built there is nothing to refresh, since getKdTree computes the bound.
    if (m_kdTreeBuilt.load(std::memory_order_acquire))
        buildAboveBound();
}

void GeoTriMeshFn::buildVertexDerivatives(tbb::blocked_range<std::size_t> const& r)
{
    std::size_t const end = std::min(r.end(), m_vertices.size());
    for (std::size_t i = r.begin(); i < end; ++i)
    {
        TriVertex& vertex = m_vertices[i];
        Vec3f du(0.0f), dv(0.0f);
        for (Triangle const* t : vertex.m_triangles)
        {
            Vec3f tu, tv;
            t->dPdUV(m_positions, tu, tv);
            du += tu;
            dv += tv;
        }
        vertex.m_dPdu = du.normalized();
        vertex.m_dPdv = dv.normalized();
    }
}

// Does its work once and returns the stored result afterwards. A mesh without a rest pose gets
// zero translations and still returns true; an attribute with the wrong number of values makes it
// false. The vertex pass must come before the triangle pass, which copies its rotations.
bool GeoTriMeshFn::buildTransforms()
{
    // The acquire load pairs with the release store at the end, so a thread that sees the flag
    // also sees the tables and m_transformsOk. The second check, under the lock, stops a waiting
    // thread from building again.
    if (m_transformsBuilt.load(std::memory_order_acquire))
        return m_transformsOk;
    std::lock_guard<std::mutex> lock(m_transformsMutex);
    if (m_transformsBuilt.load(std::memory_order_relaxed))
        return m_transformsOk;

    bool ok = true;
    std::size_t const vertexCount = m_vertices.size();
    m_vertexTranslations.clear();

    if (m_valid)
    {
        GeoObject const& mesh = *m_object;
        auto const P = mesh.getAttributeAs<Vec3f>("P");
        auto const N = mesh.getAttributeAs<Vec3f>("N");
        auto Pundef = mesh.getAttributeAs<Vec3f>("Pundef");
        auto Nundef = mesh.getAttributeAs<Vec3f>("Nundef");
        bool const restPose = Pundef && Nundef;

        if (P && N && restPose)
        {
            struct Named
            {
                char const* name;
                std::shared_ptr<Attribute<Vec3f>> const& attribute;
            };
            // Goes through all four attributes before giving up, so one run reports each mismatch.
            for (Named const& pose : {Named{"P", P}, Named{"N", N}, Named{"Pundef", Pundef}, Named{"Nundef", Nundef}})
            {
                std::size_t const count = valuesOf(pose.attribute).size();
                if (count != vertexCount)
                {
                    std::ostringstream text;
                    text << "\"" << pose.name << "\" holds " << count << " values for " << vertexCount
                         << " points; the mesh is left undeformed";
                    reportMeshError(m_object, text.str());
                    ok = false;
                }
            }
            if (ok)
            {
                // The translations, the diagonals and the rotations of
                // every vertex are written by the vertex pass, on many
                // threads: they are sized without a fill (an Imath vector
                // starts unset), which would otherwise be one thread's
                // write over a few megabytes of fresh pages.
                m_vertexTranslations.resize(vertexCount);
                m_deformedDiagonals.resize(vertexCount);
                // Raw floats, nine for each 3x3 matrix, because an array of M33f would be filled
                // with identities by the allocating thread.
                m_vertexRotations.reset(new float[9 * vertexCount]);
                m_vertexRotationCount = vertexCount;
                // Each triangle's derivatives on the rest pose (m_positions)
                // and on the current pose, for the sums of its three vertices.
                std::vector<Vec3f> const& current = valuesOf(P);
                // Four vectors per triangle: the u and v derivatives on m_positions, then those on
                // the current points. Computing them once spares the vertex pass from repeating
                // the work at each of a triangle's corners.
                m_triangleDerivatives.reset(new Vec3f[4 * m_triangles.size()]);
                parallelForWhole(tbb::blocked_range<std::size_t>(0, m_triangles.size(), 512),
                                 [&](tbb::blocked_range<std::size_t> const& r) {
                                     for (std::size_t t = r.begin(); t != r.end(); ++t)
                                     {
                                         Vec3f* d = &m_triangleDerivatives[4 * t];
                                         m_triangles[t].dPdUV(m_positions, d[0], d[1]);
                                         m_triangles[t].dPdUV(current, d[2], d[3]);
                                     }
                                 });
                parallelForWhole(tbb::blocked_range<std::size_t>(0, vertexCount, 1),
                                 [&](tbb::blocked_range<std::size_t> const& r) {
                                     buildTransformForVertex(r, P, Pundef, N, Nundef);
                                 });
                parallelForWhole(tbb::blocked_range<std::size_t>(0, m_triangles.size(), 1),
                                  [&](tbb::blocked_range<std::size_t> const& r) {
                                      buildTransformForTriangle(r, P, Pundef, N, Nundef);
                                  });
                std::vector<Vec3f>().swap(m_deformedDiagonals);
                m_vertexRotations.reset();
                m_vertexRotationCount = 0;
                m_triangleDerivatives.reset();
            }
        }
    }
    // Without a usable rest pose the mesh stays where it is.
    if (m_vertexTranslations.size() != vertexCount)
        m_vertexTranslations.assign(vertexCount, kZero);

    // Builds the tree now, so the first query does not have to. This takes m_kdTreeMutex while
    // m_transformsMutex is held; code that needs both must lock in the same order.
    getKdTree();
    m_transformsOk = ok;
    m_transformsBuilt.store(true, std::memory_order_release);
    return ok;
}

// Writes the entries of the vertices in r alone, so ranges can run at the same time. The order
// inside matters: the vertex derivatives and the diagonal are written before restToCurrent reads
// them.
void GeoTriMeshFn::buildTransformForVertex(tbb::blocked_range<std::size_t> const& r, Vec3Attribute P,
                                           Vec3Attribute Pundef, Vec3Attribute N, Vec3Attribute Nundef)
{
    std::vector<Vec3f> const& current = valuesOf(P);
    std::vector<Vec3f> const& rest = valuesOf(Pundef);
    std::size_t const end = std::min({r.end(), m_vertices.size(), m_vertexTranslations.size(), current.size(),
                                      rest.size()});
    if (r.begin() >= end)
        return;
    // The translation leads from rest to current: a point moved from (0, 1, 0) to (0, 3, 0) stores
    // (0, 2, 0).
    for (std::size_t i = r.begin(); i < end; ++i)
        m_vertexTranslations[i] = current[i] - rest[i];
    if (m_triangleDerivatives && m_deformedDiagonals.size() >= end)
    {
        // The sums of buildVertexDerivatives and deformedDiagonal, in the
        // same order, over the derivatives of each triangle worked out once.
        Triangle const* const triangles = m_triangles.data();
        for (std::size_t i = r.begin(); i < end; ++i)
        {
            TriVertex& vertex = m_vertices[i];
            Vec3f du(0.0f), dv(0.0f), currentU(0.0f), currentV(0.0f);
            for (Triangle const* t : vertex.m_triangles)
            {
                // The triangles lie in one array, so subtracting its start from the pointer gives
                // the triangle's index; its four vectors start at four times that.
                Vec3f const* d = &m_triangleDerivatives[4 * static_cast<std::size_t>(t - triangles)];
                du += d[0];
                dv += d[1];
                currentU += d[2];
                currentV += d[3];
            }
            vertex.m_dPdu = du.normalized();
            vertex.m_dPdv = dv.normalized();
            m_deformedDiagonals[i] = (currentU.normalized() + currentV.normalized()).normalized();
        }
    }
    else
    {
        // Without the per-triangle table, the same sums are formed by evaluating the derivatives
        // again at each vertex.
        buildVertexDerivatives(tbb::blocked_range<std::size_t>(r.begin(), end));
        if (m_deformedDiagonals.size() >= end)
        {
            for (std::size_t i = r.begin(); i < end; ++i)
                m_deformedDiagonals[i] = deformedDiagonal(m_vertices[i], current);
        }
    }
    if (m_deformedDiagonals.size() >= end)
    {
        // A corner's rotation depends on its vertex alone: once per vertex.
        std::vector<Vec3f> const& normals = valuesOf(N);
        std::vector<Vec3f> const& restNormals = valuesOf(Nundef);
        if (m_vertexRotationCount >= end && normals.size() >= end && restNormals.size() >= end)
        {
            for (std::size_t i = r.begin(); i < end; ++i)
            {
                Imath::M33f const rotation =
                    restToCurrent(m_vertices[i], m_deformedDiagonals[i], normals[i], restNormals[i]);
                std::memcpy(&m_vertexRotations[9 * i], rotation.getValue(), sizeof(rotation.x));
            }
        }
    }
}

// Gives each corner the rotation of its vertex, copied from the table of the vertex pass when
// there is one. Otherwise it is computed here from the vertex derivatives, which must have been
// built already.
void GeoTriMeshFn::buildTransformForTriangle(tbb::blocked_range<std::size_t> const& r, Vec3Attribute P,
                                             Vec3Attribute, Vec3Attribute N, Vec3Attribute Nundef)
{
    std::vector<Vec3f> const& current = valuesOf(P);
    std::vector<Vec3f> const& normals = valuesOf(N);
    std::vector<Vec3f> const& restNormals = valuesOf(Nundef);
    std::size_t const vertexCount = m_vertices.size();
    if (current.size() < vertexCount || normals.size() < vertexCount || restNormals.size() < vertexCount)
        return;
    bool const diagonalsKept = m_deformedDiagonals.size() == vertexCount;
    bool const rotationsKept = m_vertexRotations && m_vertexRotationCount == vertexCount;

    std::size_t const end = std::min(r.end(), m_triangles.size());
    for (std::size_t i = r.begin(); i < end; ++i)
    {
        Triangle& triangle = m_triangles[i];
        for (int k = 0; k < 3; ++k)
        {
            TriVertex const& vertex = *triangle.getVertex(static_cast<std::size_t>(k));
            std::size_t const id = static_cast<std::size_t>(triangle.m_vertexIds[k]);

            if (rotationsKept)
            {
                std::memcpy(triangle.m_cornerRotations[k].getValue(), &m_vertexRotations[9 * id],
                            sizeof(triangle.m_cornerRotations[k].x));
                continue;
            }
            Vec3f const Dd = diagonalsKept ? m_deformedDiagonals[vertex.m_index] : deformedDiagonal(vertex, current);
            triangle.m_cornerRotations[k] = restToCurrent(vertex, Dd, normals[id], restNormals[id]);
        }
    }
}

// Returns shared ownership of the tree, building it on the first call. Threads that arrive during
// the build wait at the mutex and find the flag set on the second check.
std::shared_ptr<KDTree<float>> GeoTriMeshFn::getKdTree()
{
    if (!m_kdTreeBuilt.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> lock(m_kdTreeMutex);
        if (!m_kdTreeBuilt.load(std::memory_order_relaxed))
        {
            auto tree = std::make_shared<KDTree<float>>();
            tree->generate(m_positions);
            m_kdTree = tree;
            // Has to precede the flag: surelyAbove checks the flag and then reads the bound
            // without a lock.
            buildAboveBound();
            m_kdTreeBuilt.store(true, std::memory_order_release);
        }
    }
    return m_kdTree;
}

void GeoTriMeshFn::rebuildKdTree()
{
    // Builds anew even when a tree exists. The mutex orders builders among themselves, while
    // queries read m_kdTree without it, so a rebuild must not overlap a query.
    std::lock_guard<std::mutex> lock(m_kdTreeMutex);
    auto tree = std::make_shared<KDTree<float>>();
    tree->generate(m_positions);
    m_kdTree = tree;
    buildAboveBound();
    m_kdTreeBuilt.store(true, std::memory_order_release);
}

bool GeoTriMeshFn::candidateTriangles(Vec3f const& p, std::size_t k, Vec3f const* direction,
                                        std::vector<Triangle const*>& out)
{
    out.clear();
    // A request for more neighbours than there are vertices is cut down; k = 0, from an empty mesh
    // or from the caller, finds nothing.
    k = std::min(k, m_vertices.size());
    if (k == 0)
        return false;
    // Built once, then only read: the tree is used through the member, so
    // that queries from many threads do not all count references on the
    // same shared pointer.
    if (!m_kdTreeBuilt.load(std::memory_order_acquire))
        getKdTree();
    KDTree<float> const* tree = m_kdTree.get();
    if (!tree)
        return false;

    // The k nearest vertices, nearest first.
    auto const* index = tree->index();
    if (!index)
        return false;
    QueryScratch& scratch = queryScratch();
    scratch.nearest.resize(k);
    scratch.distances.resize(k);
    nanoflann::KNNResultSet<float, std::size_t, std::size_t> nearest(k);
    nearest.init(scratch.nearest.data(), scratch.distances.data());
    index->findNeighbors(nearest, p.getValue(), nanoflann::SearchParams());
    std::size_t const found = nearest.size();

    for (std::size_t n = 0; n < found; ++n)
    {
        std::size_t const vertex = scratch.nearest[n];
        if (vertex >= m_vertices.size())
            continue;
        for (Triangle const* t : m_vertices[vertex].m_triangles)
        {
            // Drops triangles facing against the direction; one at a right angle to it has a dot
            // product of 0 and stays.
            if (direction && t->m_normal.dot(*direction) < 0.0f)
                continue;
            out.push_back(t);
        }
    }
    // The triangles live in one array in index order, so their addresses
    // sort as their indices do (without touching the records).
    std::sort(out.begin(), out.end(), std::less<Triangle const*>());
    // Triangles around neighbouring vertices are collected several times and reduced to one here,
    // so the caller tests each once. The sorted order also settles ties: both callers compare with
    // <, so the lowest index wins.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return !out.empty();
}

Imath::V3f GeoTriMeshFn::blendedNormal(Triangle const& t, Vec3f const& bary) const
{
    // Blends the vertex normals rather than using the triangle's own, so the result changes
    // smoothly across shared edges. Weights (1, 0, 0) give the normal of the first vertex.
    Vec3f n(0.0f);
    for (int k = 0; k < 3; ++k)
        n += m_vertices[static_cast<std::size_t>(t.m_vertexIds[k])].m_normal * bary[k];
    return n.normalized();
}

// Computes what surelyAbove compares with: an average normal axis, the largest deviation of a
// vertex normal from it, the greatest height of a point along it and the box of the points. Each
// early return leaves m_aboveBound false, which turns the shortcut off.
void GeoTriMeshFn::buildAboveBound()
{
    m_aboveBound = false;
    if (m_vertices.empty() || m_positions.empty())
        return;
    std::size_t const vertexCount = m_vertices.size();
    // The normals side by side for the sum, which runs in vertex order (the
    // order fixes its rounding). The largest values below are taken on many
    // threads: a maximum, the first of equal values kept, does not depend on
    // how the vertices are split.
    std::unique_ptr<Vec3f[]> normals(new Vec3f[vertexCount]);
    parallelForWhole(tbb::blocked_range<std::size_t>(0, vertexCount, 4096),
                     [&](tbb::blocked_range<std::size_t> const& r) {
                         for (std::size_t i = r.begin(); i != r.end(); ++i)
                             normals[i] = m_vertices[i].m_normal;
                     });
    Imath::V3d sum(0.0);
    for (std::size_t i = 0; i < vertexCount; ++i)
        sum += Imath::V3d(normals[i]);
    double const length = sum.length();
    // Opposite normals, as on a closed surface, can cancel to zero and leave no axis. The negated
    // comparison also rejects NaN.
    if (!(length > 0.0) || !std::isfinite(length))
        return;
    Imath::V3d const axis = sum / length;
    tbb::task_group_context whole(tbb::task_group_context::isolated);
    double const spread = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, vertexCount, 4096), 0.0,
        [&](tbb::blocked_range<std::size_t> const& r, double largest) {
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                largest = std::max(largest, (Imath::V3d(normals[i]) - axis).length());
            return largest;
        },
        [](double a, double b) { return std::max(a, b); }, whole);
    // Over every position (the bounds of the function set may predate a
    // move of m_positions).
    struct Reach
    {
        // The starting values are neutral for maximum and union, as parallel_reduce may begin from
        // them in several ranges.
        double height = -DBL_MAX;
        Imath::Box3d box;
    };
    Reach const reach = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, m_positions.size(), 4096), Reach(),
        [&](tbb::blocked_range<std::size_t> const& r, Reach sofar) {
            for (std::size_t i = r.begin(); i != r.end(); ++i)
            {
                Imath::V3d const q(m_positions[i]);
                sofar.height = std::max(sofar.height, q.dot(axis));
                sofar.box.extendBy(q);
            }
            return sofar;
        },
        [](Reach a, Reach const& b) {
            a.height = std::max(a.height, b.height);
            a.box.extendBy(b.box);
            return a;
        },
        whole);
    double const height = reach.height;
    Imath::Box3d const& box = reach.box;
    if (!std::isfinite(spread) || !std::isfinite(height) || !std::isfinite(box.min.length()) ||
        !std::isfinite(box.max.length()))
        return;
    m_aboveBox = box;
    // An upper limit for the size of a coordinate in the box, plus 1 so that the margin in
    // surelyAbove does not vanish for a tiny mesh at the origin.
    m_boundsScale = std::max(box.min.length(), box.max.length()) + 1.0;
    m_normalAxis = axis;
    m_normalSpread = spread;
    m_heightAlongAxis = height;
    m_aboveBound = true;
}

// A quick test that can answer true without a search; false means undecided, not below. For a flat
// unit square at z = 0 with normals +z, the point (0.5, 0.5, 1) has clearance 1, reach 2, spread 0
// and a margin near 0.000044, so the answer is true.
bool GeoTriMeshFn::surelyAbove(Vec3f const& p) const
{
    // Any answer c of closestPoint lies in the bounds, and its normal is a
    // normalised blend, with non-negative weights, of vertex normals n_k.
    // With a the axis and r the spread, (c - p) . n_k <= (c - p) . a +
    // |c - p| r; when that is negative for every c in the bounds, so is
    // (c - p) . normal. The margin covers the rounding of the query.
    if (!m_aboveBound || !m_kdTreeBuilt.load(std::memory_order_acquire))
        return false;
    Imath::V3d const q(p);
    Imath::V3d const& lo = m_aboveBox.min;
    Imath::V3d const& hi = m_aboveBox.max;
    // The sum of the components bounds the distance to the farthest corner
    // of the bounds from above, without a square root.
    double reach = 0.0;
    for (int k = 0; k < 3; ++k)
        reach += std::max(std::abs(q[k] - lo[k]), std::abs(q[k] - hi[k]));
    // Height of p above the highest point of the mesh, measured along the axis; negative when p
    // lies below it.
    double const clearance = q.dot(m_normalAxis) - m_heightAlongAxis;
    return clearance > m_normalSpread * reach + 1e-5 * (reach + m_boundsScale);
}

// Looks at the triangles around the six vertices nearest to p and keeps the one with the nearest
// point. direction, if given, leaves out triangles facing against it. The outputs are written on
// success alone, so after false they hold what the caller put there.
bool GeoTriMeshFn::closestPoint(Vec3f const& p, Vec3f& point, Vec3f& normal, Vec3f& bary, int& triangle,
                                Vec3f* direction)
{
    std::vector<Triangle const*>& candidates = queryScratch().triangles;
    if (!candidateTriangles(p, 6, direction, candidates))
        return false;

    float best = FLT_MAX;
    Triangle const* chosen = nullptr;
    Vec3f bestPoint(0.0f), bestBary(0.0f);
    for (Triangle const* t : candidates)
    {
        Vec3f candidate, weights;
        Triangle::closestPoint(corner(*t, 0), corner(*t, 1), corner(*t, 2), p, candidate, weights);
        // All three weights must lie between 0 and 1: (0.2, 0.3, 0.5) is accepted, while (-0.1,
        // 0.6, 0.5) is skipped.
        bool const inside = weights.x >= 0.0f && weights.x <= 1.0f && weights.y >= 0.0f && weights.y <= 1.0f &&
                            weights.z >= 0.0f && weights.z <= 1.0f;
        if (!inside)
            continue;
        float const d = (p - candidate).length2();
        if (d < best)
        {
            best = d;
            chosen = t;
            bestPoint = candidate;
            bestBary = weights;
        }
    }
    if (!chosen)
        return false;

    point = bestPoint;
    bary = bestBary;
    triangle = static_cast<int>(chosen->m_index);
    normal = blendedNormal(*chosen, bestBary);
    return true;
}

// Gathers candidates around b, not a, then keeps the hit with the smallest param. A negative
// maxVertices admits all vertices, 0 gives no candidates and so no hit, and a small value limits
// the search to triangles near b.
bool GeoTriMeshFn::intersects(Vec3f const& a, Vec3f const& b, Vec3f& hit, Vec3f& normal, Vec3f& bary,
                              int& triangle, Vec3f* direction, int maxVertices)
{
    std::size_t const k =
        maxVertices < 0 ? m_vertices.size() : std::min(m_vertices.size(), static_cast<std::size_t>(maxVertices));
    std::vector<Triangle const*>& candidates = queryScratch().triangles;
    if (!candidateTriangles(b, k, direction, candidates))
        return false;

    double best = FLT_MAX;
    Triangle const* chosen = nullptr;
    Vec3f bestHit(0.0f), bestBary(0.0f);
    for (Triangle const* t : candidates)
    {
        Vec3f candidate, weights;
        double param = 0.0;
        if (!Triangle::intersects(corner(*t, 0), corner(*t, 1), corner(*t, 2), a, b, candidate, param, weights))
            continue;
        if (param < best)
        {
            best = param;
            chosen = t;
            bestHit = candidate;
            bestBary = weights;
        }
    }
    if (!chosen)
        return false;

    // As in closestPoint, the outputs are assigned once a hit is certain, so a miss leaves them
    // unchanged.
    hit = bestHit;
    bary = bestBary;
    triangle = static_cast<int>(chosen->m_index);
    normal = blendedNormal(*chosen, bestBary);
    return true;
}

} // namespace ZK
