// Walks the vertices of a mesh: all of them, or those of a vertex component.
#pragma once

#include <vector>

#include "MColorArray.h"
#include "MDagPath.h"
#include "MObject.h"
#include "MStatus.h"
#include "MString.h"

class MItMeshVertex
{
public:
    // Fails for a node that is not a mesh and for a component that holds no vertices.
    MItMeshVertex(MObject const& polyObject, MStatus* status = nullptr);
    MItMeshVertex(MDagPath const& polyObject, MObject const& component = MObject::kNullObj,
                  MStatus* status = nullptr);

    bool isDone(MStatus* status = nullptr) const;
    MStatus next();
    MStatus reset();
    int count(MStatus* status = nullptr) const;
    int index(MStatus* status = nullptr) const;
    // The colours of the vertex in a colour set (the current one when none
    // is named), one per face-vertex of the vertex in face order; a
    // face-vertex without a colour reports (-1, -1, -1, -1). Fails when the
    // mesh has no such colour set.
    MStatus getColors(MColorArray& colors, MString const* colorSetName = nullptr);

private:
    MObject m_mesh;
    std::vector<int> m_vertices;
    std::size_t m_position = 0;
};
