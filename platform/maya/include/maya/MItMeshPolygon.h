// Walks the faces of a mesh: all of them, or those of a face component.
#pragma once

#include <vector>

#include "MDagPath.h"
#include "MObject.h"
#include "MStatus.h"

class MItMeshPolygon
{
public:
    // Fails for a node that is not a mesh and for a component that holds no faces.
    MItMeshPolygon(MObject const& polyObject, MStatus* status = nullptr);
    MItMeshPolygon(MDagPath const& polyObject, MObject const& component = MObject::kNullObj,
                   MStatus* status = nullptr);

    bool isDone(MStatus* status = nullptr) const;
    MStatus next();
    MStatus reset();
    int count(MStatus* status = nullptr) const;
    // The face index of the current face.
    int index(MStatus* status = nullptr) const;
    unsigned int polygonVertexCount(MStatus* status = nullptr) const;

private:
    MObject m_mesh;
    std::vector<int> m_faces;
    std::size_t m_position = 0;
};
