#pragma once

#include <memory>
#include <string>

#include "framework/zkQuorDeclaredNode.h"

// The source node that brings the host's objects into a graph: the meshes,
// feathers, braids or interactive-groom splines of the graph's input
// container whose names match a wildcard, as copies, or a groom or guide
// strand system built from the first matching strands object. It has no
// input and does all its work in pre.
class zkQuorImport : public zkQuorDeclaredNode<zkQuorImport>
{
public:
    enum ImportType
    {
        kGeometry = 0,
        kGroom = 1,
        kGuides = 2,
        kFeather = 3,
        kBraid = 4,
        kXGenInteractiveGroom = 5
    };

    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();
    static char const* const importTypeENUM[];

    zkQuorImport();
    ~zkQuorImport() override;

    bool pre() override;

private:
    // Each answers whether the object was imported.
    bool importMesh(std::shared_ptr<ZK::GeoObject> const& object, float time);
    // A strands object passed over for the settings it holds adds why to
    // passedOver, when that is still empty.
    bool importStrandSystem(std::shared_ptr<ZK::GeoObject> const& object, int wantedSystemType,
                              std::string& passedOver);
    bool importCopy(std::shared_ptr<ZK::GeoObject> const& object, float time, ZK::GeometryType mappedType);

};
