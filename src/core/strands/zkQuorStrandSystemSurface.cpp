// Binding strands to a surface mesh, the deformed surface, and keeping
// strands on it.
#include "strands/zkQuorStrandSystem.h"

#include "foundation/zkParallel.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"

#include <algorithm>

using Vec3f = zkQuorStrandSystem::Vec3f;

namespace
{
// A strand for which no surface point was found keeps face -1, so this range check also serves as
// the test for whether a strand is bound.
bool validTriangle(ZK::GeoTriMeshFn const& mesh, int face)
{
    return face >= 0 && static_cast<std::size_t>(face) < mesh.m_triangles.size();
}

bool validVertex(ZK::GeoTriMeshFn const& mesh, std::int32_t id)
{
    return id >= 0 && static_cast<std::size_t>(id) < mesh.m_vertices.size();
}

// Calls f(strand, triangle) for every strand of the range bound to a triangle of mesh.
template <typename F>
void forEachBoundStrand(std::vector<zkQuorStrand>& strands, zkQuorStrandSystem::Range const& range,
                        ZK::GeoTriMeshFn const& mesh, F&& f)
{
    for (unsigned long i = range.begin(); i != range.end() && i < strands.size(); ++i)
    {
        zkQuorStrand& strand = strands[i];
        if (validTriangle(mesh, strand.face))
            f(strand, mesh.m_triangles[static_cast<std::size_t>(strand.face)]);
    }
}
} // namespace

// Takes over a new mesh or keeps the current one, then binds the strands again either way. The
// mesh arrives by value because updateSurface passes the member surface itself: the copy keeps
// that mesh alive when force resets the member.
void zkQuorStrandSystem::setSurface(std::shared_ptr<ZK::GeoTriMeshFn> mesh, bool force)
{
    if (!mesh)
        return;
    if (force)
        surface.reset();

    bool keep = false;
    if (surface)
    {
        std::shared_ptr<ZK::GeoObject> const& current = surface->m_object;
        std::shared_ptr<ZK::GeoObject> const& offered = mesh->m_object;
        // Surfaces count as the same when both have an object and the names match. The held mesh
        // then stays in use, the offered one is dropped, and the root trees survive.
        keep = current && offered && current->getName() == offered->getName();
    }
    if (!keep)
    {
        // Trees first: they refer to the point arrays.
        releaseRootTrees();
        deformedSurfaceKdTree.reset();
        rootPoints.clear();
        deformedRootPoints.clear();
        if (mesh->numVertices() == 0)
            return;
        surface = mesh;
        // Stored atomically because getDeformedObject reads this pointer without taking its lock.
        // Its next call finds null and builds a deformed mesh from the new surface.
        std::atomic_store(&deformedSurface, std::shared_ptr<ZK::GeoTriMeshFn>());
    }

    if (strands.empty())
        return;
    // Built here so that the workers only read it. The binding is kept for
    // later work (root trees, deformation), so it is made for every strand
    // even while the evaluation around it is being cancelled.
    surface->getKdTree();
    // The order within a range matters. The first step sets the face and barycentric coordinates
    // that the other two read, and it assigns placementTranslation afresh before the last step
    // adds the displacement to it.
    ZK::parallelForWhole(Range(0, strands.size(), 1), [this](Range const& range) {
        setSurfaceForRange(range);
        updateStaticSurfaceData(range);
        updateDynamicSurfaceData(range);
    });
}

// Without force, a surface that has an object matches itself, so the strands are bound again and
// the root trees stay. With force, the same mesh is installed anew and the trees are released.
void zkQuorStrandSystem::updateSurface(bool force)
{
    setSurface(surface, force);
}

void zkQuorStrandSystem::setSurfaceForRange(Range const& range)
{
    if (!surface)
        return;
    ZK::GeoTriMeshFn& mesh = *surface;
    bool const guideSet = systemType == 1;
    for (unsigned long i = range.begin(); i != range.end() && i < strands.size(); ++i)
    {
        zkQuorStrand& strand = strands[i];
        // Cleared before the query, so a strand that finds no surface point ends up unbound and
        // the later steps pass over it. Its earlier offsets are left as they were.
        strand.face = -1;
        Vec3f closest = strand.root;
        Vec3f normal(0.0f);
        mesh.closestPoint(strand.root, closest, normal, strand.barycentric, strand.face, &strand.normal);
        if (strand.face < 0)
            continue;
        // The offset moves the root onto the surface. For a root at (0, 2, 0) whose closest point
        // is (0, 0, 0), both vectors become (0, -2, 0).
        strand.placementTranslation = closest - strand.root;
        strand.staticOffset = closest - strand.root;
        if (guideSet)
        {
            // Strands of this system type keep a zero rest offset, so their rest tree is built
            // from the roots themselves. The normal stored here is what the weight queries compare
            // with the normal of the queried point.
            strand.staticOffset = Vec3f(0.0f);
            strand.surfaceNormal = normal;
        }
    }
}

void zkQuorStrandSystem::updateStaticSurfaceData(Range const& range)
{
    if (!surface)
        return;
    ZK::GeoTriMeshFn const& mesh = *surface;
    forEachBoundStrand(strands, range, mesh, [&mesh](zkQuorStrand& strand, ZK::Triangle const& triangle) {
        Vec3f const& b = strand.barycentric;
        // Barycentric blend of the corner coordinates. With b = (0.5, 0.25, 0.25) and corner u
        // values 0, 1, 0, s becomes 0.25.
        strand.s = b[0] * triangle.m_u[0] + b[1] * triangle.m_u[1] + b[2] * triangle.m_u[2];
        strand.t = b[0] * triangle.m_v[0] + b[1] * triangle.m_v[1] + b[2] * triangle.m_v[2];
        Vec3f du(0.0f), dv(0.0f);
        for (int k = 0; k < 3; ++k)
        {
            std::int32_t const id = triangle.m_vertexIds[k];
            if (!validVertex(mesh, id))
                continue;
            ZK::TriVertex const& vertex = mesh.m_vertices[static_cast<std::size_t>(id)];
            du += vertex.m_dPdu * b[k];
            dv += vertex.m_dPdv * b[k];
        }
        // The blend gives a direction whose length carries no meaning, so it is brought to unit
        // length.
        strand.tangentU = du.normalized();
        strand.tangentV = dv.normalized();
    });
}

// Adds the deformation to bound strands. It accumulates into placementTranslation, so it must run
// once after setSurfaceForRange: a second run without binding again would add the displacement
// twice.
void zkQuorStrandSystem::updateDynamicSurfaceData(Range const& range)
{
    if (!surface)
        return;
    ZK::GeoTriMeshFn const& mesh = *surface;
    std::vector<Vec3f> const* normals = nullptr;
    if (mesh.m_object)
    {
        if (auto N = mesh.m_object->getAttributeAs<Vec3f>("N"))
            normals = &N->readable(N->time());
    }
    std::vector<Vec3f> const& displacements = mesh.m_vertexTranslations;
    forEachBoundStrand(strands, range, mesh, [&](zkQuorStrand& strand, ZK::Triangle const& triangle) {
        Vec3f const& b = strand.barycentric;
        Vec3f displacement(0.0f);
        Vec3f normal(0.0f);
        Imath::M33f frame(0.0f);
        for (int k = 0; k < 3; ++k)
        {
            std::size_t const id = static_cast<std::size_t>(std::max(triangle.m_vertexIds[k], 0));
            // Missing deformation data reads as no displacement.
            if (id < displacements.size())
                displacement += displacements[id] * b[k];
            if (normals && id < normals->size())
                normal += (*normals)[id] * b[k];
            Imath::M33f const& corner = triangle.m_cornerRotations[k];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    frame[r][c] += corner[r][c] * b[k];
        }
        strand.placementTranslation += displacement;
        strand.placementRotation = frame;
        // A weighted sum of rotation matrices is in general not a rotation itself, so the
        // transpose would not do and a full inverse is computed. It is stored beside the frame,
        // and the two must change together.
        strand.inversePlacement = frame.inverse();
        // Without an "N" attribute the earlier normal stays. The blended normal is stored as
        // summed, not brought to unit length.
        if (normals)
            strand.deformedNormal = normal;
    });
}

// Creates the deformed mesh on first use. Once it exists, callers get it through the atomic load
// without locking. The result is null while there is no surface.
std::shared_ptr<ZK::GeoTriMeshFn> zkQuorStrandSystem::getDeformedObject()
{
    std::shared_ptr<ZK::GeoTriMeshFn> deformed = std::atomic_load(&deformedSurface);
    if (deformed || !surface)
        return deformed;
    std::lock_guard<std::mutex> lock(deformedSurfaceLock);
    // Another thread may have built the mesh while this one waited for the lock, so the pointer is
    // read again to avoid making a second one.
    deformed = std::atomic_load(&deformedSurface);
    if (!deformed)
    {
        deformed = std::make_shared<ZK::GeoTriMeshFn>(surface->m_object, "P", "N");
        std::atomic_store(&deformedSurface, deformed);
    }
    return deformed;
}

// Without a surface, point comes back equal to p and the other outputs keep the caller's values,
// so callers should initialise them.
void zkQuorStrandSystem::closestPointOnSurface(Vec3f const& p, Vec3f& point, Vec3f& normal, Vec3f& barycentric,
                                               int& face, Vec3f* facing)
{
    point = p;
    if (surface)
        surface->closestPoint(p, point, normal, barycentric, face, facing);
}

void zkQuorStrand::keepOnSurface(int iterations, int start)
{
    // The local shared pointer keeps the mesh alive for the whole call, even if setSurface clears
    // the system's pointer meanwhile. A strand without an owner passes null, which skips the
    // projection.
    std::shared_ptr<ZK::GeoTriMeshFn> const mesh = owner ? owner->getDeformedObject() : nullptr;
    keepOnSurface(iterations, start, mesh.get());
}

void zkQuorStrand::keepOnSurface(int iterations, int start, ZK::GeoTriMeshFn* mesh)
{
    if (mesh)
    {
        unsigned long const first = static_cast<unsigned long>(std::max(start, 0));
        for (int it = 0; it < iterations; ++it)
        {
            for (unsigned long i = first; i < positions.size(); ++i)
            {
                Vec3f const w = getDeformedPosition(i);
                // Most vertices stand clear above the surface: no query can
                // push them.
                if (mesh->surelyAbove(w))
                    continue;
                Vec3f closest(0.0f), normal(0.0f), bary(0.0f);
                int triangle = -1;
                if (!mesh->closestPoint(w, closest, normal, bary, triangle, nullptr))
                    continue;
                // A positive dot product means the vertex lies behind the surface. With normal (0,
                // 1, 0) and closest point at the origin, w = (0, -1, 0) gives 1 and is moved,
                // while (0, 2, 0) gives -2 and stays.
                if ((closest - w).dot(normal) > 0.0f)
                    setDeformedPosition(i, closest);
            }
            // Moving vertices changes the lengths between them, so lengths are handled after the
            // sweep and before the next iteration tests the vertices again.
            maintainLength(start);
        }
    }
    // Positions may have changed, so the prepared curve is marked stale. This also happens when
    // there was no mesh.
    curvePrepared = false;
}
