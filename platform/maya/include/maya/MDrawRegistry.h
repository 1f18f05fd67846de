// Where plug-ins register the drawing of their node types by draw
// classification ("drawdb/subscene/..." for sub-scene overrides).
#pragma once

#include "MObject.h"
#include "MStatus.h"
#include "MString.h"

namespace MHWRender
{

class MPxSubSceneOverride;
class MPxGeometryOverride;

class MDrawRegistry
{
public:
    typedef MPxSubSceneOverride* (*SubSceneOverrideCreator)(MObject const& object);
    typedef MPxGeometryOverride* (*GeometryOverrideCreator)(MObject const& object);

    // Fails when the classification already has a creator.
    static MStatus registerSubSceneOverrideCreator(MString const& drawClassification, MString const& registrantId,
                                                   SubSceneOverrideCreator creator);
    // Destroys the overrides the creator made; fails when the classification
    // has no creator of that registrant.
    static MStatus deregisterSubSceneOverrideCreator(MString const& drawClassification,
                                                     MString const& registrantId);
    // The same for geometry overrides ("drawdb/geometry/...").
    static MStatus registerGeometryOverrideCreator(MString const& drawClassification, MString const& registrantId,
                                                   GeometryOverrideCreator creator);
    static MStatus deregisterGeometryOverrideCreator(MString const& drawClassification,
                                                     MString const& registrantId);
};

} // namespace MHWRender
