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
class MPxComponentConverter;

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

    // Component converters turn picks on a render item of the given name
    // into components; fails when the name has one already (or none to remove).
    typedef MPxComponentConverter* (*ComponentConverterCreator)();
    static MStatus registerComponentConverter(MString const& renderItemName, ComponentConverterCreator creator);
    static MStatus deregisterComponentConverter(MString const& renderItemName);
};

} // namespace MHWRender
