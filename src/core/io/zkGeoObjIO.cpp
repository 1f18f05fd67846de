/*
 * Turns the meshes of a container into OBJ text with world-space positions and index numbers that
 * run on from one mesh to the next. Both public write functions pass through writeContainer, which
 * has writeMesh build each mesh in a buffer of its own and copies the buffer to the output only on
 * success. One Offsets value travels through the whole pass and moves forward only for meshes that
 * were written, so a mesh left out causes no gap in the numbering. The stream version writes
 * straight to the caller's stream, while the path version fills a temporary file and then decides
 * whether it replaces the target.
 */
#include "foundation/zkFileReplace.h"
#include "io/zkGeoObjIO.h"

#include "foundation/zkLog.h"
#include "foundation/zkUtils.h"
#include "geometry/zkGeoContainer.h"

#include <Imath/ImathMatrixAlgo.h>
#include <Imath/ImathQuat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

namespace ZK
{

namespace
{

// The number that the next mesh's first point, texture coordinate and normal will have. OBJ counts
// from 1 across the whole file and keeps a separate count for each kind: after a first mesh with 8
// points and no normals, point is 9 and normal is still 1.
struct Offsets
{
    std::uint64_t point = 1;
    std::uint64_t texture = 1;
    std::uint64_t normal = 1;
};

// Gives the values at the attribute's current time, or null when the object has no attribute of
// this name and element type. An attribute that exists but holds no values still gives a non-null
// pointer, so callers test for emptiness themselves.
template <typename T>
std::vector<T> const* readValues(GeoObject const& object, char const* name)
{
    auto attribute = object.getAttributeAs<T>(name);
    return attribute ? &attribute->readable(attribute->time()) : nullptr;
}

// One mesh as a group; false (nothing written) when its topology is missing
// or does not fit its points.
bool writeMesh(GeoObject const& object, std::ostream& text, Offsets& offsets, bool wantTextures, bool wantNormals)
{
    auto const* P = readValues<Imath::V3f>(object, GeoObject::kPositions);
    auto const* counts = readValues<int>(object, GeoObject::kNumFaceVertices);
    auto const* vertexId = readValues<int>(object, GeoObject::kVertexId);
    if (!P || !counts || !vertexId)
    {
        ZK_LOG_ERROR("OBJ export: mesh " + object.getName() +
                     " lacks \"P\", \"numFaceVertices\" or \"vertexId\"; left out");
        return false;
    }
    // Counts of zero or less add no corners here, and the face loop below runs no corner for them
    // either, so corner stays below this sum. Counts of 4 and 3 need 7 entries in vertexId;
    // surplus entries are accepted and ignored.
    std::size_t corners = 0;
    for (int c : *counts)
        corners += c > 0 ? static_cast<std::size_t>(c) : 0;
    bool fits = corners <= vertexId->size();
    for (std::size_t j = 0; fits && j < corners; ++j)
        fits = (*vertexId)[j] >= 0 && static_cast<std::size_t>((*vertexId)[j]) < P->size();
    if (!fits)
    {
        ZK_LOG_ERROR("OBJ export: mesh " + object.getName() + " has point indices that do not fit; left out");
        return false;
    }

    // Normals are one per point, texture coordinates one per face-vertex; a
    // mesh without a complete set is written without them.
    auto const* N = wantNormals ? readValues<Imath::V3f>(object, "N") : nullptr;
    // Faces use the point index for the normal too, so the two arrays must have the same length.
    bool const normals = N && !N->empty() && N->size() == P->size();
    auto const* u = wantTextures ? readValues<float>(object, "u") : nullptr;
    auto const* v = wantTextures ? readValues<float>(object, "v") : nullptr;
    bool const textures = u && v && !u->empty() && u->size() >= corners && v->size() >= corners;

    Imath::M44f const ws = object.xform();
    text << "g " << object.getName() << "\n";
    for (Imath::V3f const& p : *P)
    {
        Imath::V3f w;
        ws.multVecMatrix(p, w);
        text << "v " << double(w.x) << " " << double(w.y) << " " << double(w.z) << "\n";
    }
    // Normals are directions: they are turned by the rotation taken from the matrix, as q * n *
    // conj, and so don't pick up the translation that the positions get.
    if (normals)
    {
        Imath::Quatf const q = Imath::extractQuat(ws);
        Imath::Quatf const conj(q.r, -q.v);
        for (Imath::V3f const& n : *N)
        {
            Imath::V3f const r = (q * Imath::Quatf(0.0f, n) * conj).v;
            text << "vn " << double(r.x) << " " << double(r.y) << " " << double(r.z) << "\n";
        }
    }
    if (textures)
        for (std::size_t i = 0; i < corners; ++i)
            text << "vt " << double((*u)[i]) << " " << double((*v)[i]) << "\n";

    // Runs over the corners of all faces without restarting, because vertexId and the texture
    // coordinates are flat lists in face order.
    std::size_t corner = 0;
    for (int c : *counts)
    {
        text << "f";
        for (int k = 0; k < c; ++k, ++corner)
        {
            // A corner comes out as p, p/t, p//n or p/t/n. With offsets.point at 9, point index 0
            // of this mesh is written as 9.
            std::uint64_t const p = static_cast<std::uint64_t>((*vertexId)[corner]);
            text << " " << offsets.point + p;
            if (textures)
                text << "/" << offsets.texture + corner;
            if (normals)
                text << (textures ? "/" : "//") << offsets.normal + p;
        }
        text << "\n";
    }
    // Must move by exactly the number of lines written above, or every later mesh would point at
    // the wrong elements. Texture moves by corners and not by u->size(), since surplus values were
    // not written.
    offsets.point += P->size();
    if (textures)
        offsets.texture += corners;
    if (normals)
        offsets.normal += N->size();
    return true;
}

// What one pass over the container wrote.
struct WriteOutcome
{
    bool streamGood = false;
    int written = 0;
    int leftOut = 0;
};

// A null container, or one without meshes, is no failure: both counts stay 0. Objects that are not
// meshes are passed over and not counted as left out.
WriteOutcome writeContainer(std::shared_ptr<GeoContainer> const& container, std::ostream& out,
                            std::string const& objectName, bool writeTextureCoordinates, bool writeNormals)
{
    WriteOutcome outcome;
    if (!objectName.empty())
        out << "o " << objectName << "\n";
    Offsets offsets;
    if (container)
    {
        for (std::shared_ptr<GeoObject> const& object : container->objects())
        {
            if (!object || object->getGeometryType() != GeometryType::Mesh)
                continue;
            std::ostringstream text;
            if (writeMesh(*object, text, offsets, writeTextureCoordinates, writeNormals))
            {
                out << text.str();
                ++outcome.written;
            }
            else
            {
                ++outcome.leftOut;
            }
        }
    }
    // Flushed before the state is tested, so that a write error still waiting in the buffer shows
    // up in streamGood.
    out.flush();
    outcome.streamGood = static_cast<bool>(out);
    if (!outcome.streamGood)
        ZK_LOG_ERROR("OBJ export: writing failed");
    return outcome;
}

} // namespace

bool GeoObjIO::write(std::shared_ptr<GeoContainer> container, std::basic_ofstream<char>& out, std::string objectName,
                     bool writeTextureCoordinates, bool writeNormals)
{
    if (!out.is_open() || !out)
    {
        ZK_LOG_ERROR("OBJ export: the output file is not open for writing");
        return false;
    }
    WriteOutcome const outcome = writeContainer(container, out, objectName, writeTextureCoordinates, writeNormals);
    return outcome.streamGood && outcome.leftOut == 0;
}

bool GeoObjIO::write(std::shared_ptr<GeoContainer> container, std::string const& path, std::string objectName,
                     bool writeTextureCoordinates, bool writeNormals)
{
    // Written beside the target and moved into place when complete, so a
    // failed export leaves an existing file alone. A mesh left out (already
    // reported) does not stop the others from being written; only when every
    // mesh was left out does the existing file stay, since the new one would
    // hold none of them.
    std::string const partial = ZK::FileReplace::temporaryFor(path);
    // Cleared so that the reason logged below can't be left over from an earlier call.
    errno = 0;
    std::ofstream out(partial, std::ios::out | std::ios::trunc);
    if (!out.is_open())
    {
        ZK_LOG_ERROR("OBJ export: cannot open " + path + " for writing: " + ZK::systemReason(errno));
        return false;
    }
    WriteOutcome const outcome = writeContainer(container, out, objectName, writeTextureCoordinates, writeNormals);
    // Closing writes out what is still buffered and can itself fail, so it comes before the fail()
    // test and before the file is moved.
    out.close();
    // With 2 meshes written and 1 left out the file is kept but the result is false; with 0
    // written and 3 left out it is discarded; with 0 and 0 it is kept and the result is true.
    bool keep = outcome.streamGood && (outcome.written > 0 || outcome.leftOut == 0);
    if (keep && out.fail())
    {
        ZK_LOG_ERROR("OBJ export: writing " + path + " failed");
        keep = false;
    }
    std::string problem;
    if (keep && !ZK::FileReplace::commit(partial, path, problem))
    {
        ZK_LOG_ERROR("OBJ export: cannot move the file into place at " + path + ": " + problem);
        keep = false;
    }
    if (!keep)
        ZK::FileReplace::discard(partial);
    else if (outcome.leftOut > 0)
        ZK_LOG_ERROR("OBJ export: " + path + " holds " + std::to_string(outcome.written) + " of " +
                     std::to_string(outcome.written + outcome.leftOut) + " meshes; the others were left out");
    return keep && outcome.leftOut == 0;
}

} // namespace ZK
