#include "nodes/zkQuorImport.h"

#include <Imath/ImathMatrix.h>

#include "execution/zkQuorGraphExecution.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "graph/zkQuorGraph.h"
#include "nodes/zkQuorNodeSupport.h"
#include "strands/zkQuorStrandSystem.h"

std::shared_ptr<ZK::QuorTypeFactory> zkQuorImport::factory = ZK::QuorTypeFactory::create<zkQuorImport>();

char const* const zkQuorImport::importTypeENUM[] = {
    "Geometry", "Groom", "Guides", "Feather", "Braid", "XGen Interactive Groom", nullptr};

namespace
{

// The kind of container object each import type takes.
ZK::GeometryType sourceTypeOf(int importType)
{
    switch (importType)
    {
    case zkQuorImport::kGeometry: return ZK::GeometryType::Mesh;
    case zkQuorImport::kGroom:
    case zkQuorImport::kGuides: return ZK::GeometryType::Strands;
    case zkQuorImport::kFeather: return ZK::GeometryType::Feather;
    case zkQuorImport::kBraid: return ZK::GeometryType::Braid;
    default: return ZK::GeometryType::Fibres;
    }
}

// The node type, declared once.
struct ImportParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<std::string> geometry = addString("geometry", "Selection", "*").ui(ZK::kUIObjectList);
    ZK::DeclaredParameter<int> type = addInt("type", "Type", zkQuorImport::kGeometry).options(zkQuorImport::importTypeENUM);
};

} // namespace

ZK::NodeDeclaration const& zkQuorImport::declaration()
{
    static ZK::NodeDeclaration const declaration{"import", "Import", 0, 0, true, {},
                                                ZK::Accepts::Everything, ZK::declared<ImportParameters>(), ZK::TypeInfo::kSourceNode};
    return declaration;
}

zkQuorImport::zkQuorImport() = default;
zkQuorImport::~zkQuorImport() = default;

bool zkQuorImport::pre()
{
    std::string const selection = parameter(ZK::declared<ImportParameters>().geometry)->asString();
    int const importType = parameter(ZK::declared<ImportParameters>().type)->asInt();
    auto const owner = graph();
    int imported = 0;
    if (owner && output() && importType >= kGeometry && importType <= kXGenInteractiveGroom)
    {
        float const time = owner->getSampleTime();
        ZK::GeometryType const wanted = sourceTypeOf(importType);
        for (int index = 0; index < static_cast<int>(owner->numObjects()); ++index)
        {
            std::shared_ptr<ZK::GeoObject> const object = owner->getObject(index);
            if (!object || object->getGeometryType() != wanted ||
                !matchwild(selection.c_str(), object->getName().c_str()))
                continue;
            if (importType == kGroom || importType == kGuides)
            {
                if (m_importStrandSystem(object, importType == kGroom ? 0 : 1))
                {
                    ++imported;
                    break;
                }
                continue;
            }
            bool const done = importType == kGeometry ? m_importMesh(object, time)
                                                      : m_importCopy(object, time, importType == kXGenInteractiveGroom
                                                                                       ? ZK::GeometryType::Fibres
                                                                                       : wanted);
            if (done)
                ++imported;
        }
    }
    if (imported == 0)
        error("No input objects match requested geometry (" + selection + ")");
    return false;
}

bool zkQuorImport::m_importMesh(std::shared_ptr<ZK::GeoObject> const& object, float time)
{
    std::shared_ptr<ZK::GeoTriMeshFn> const functionSet =
        zkQuorGraphExecution::buildMesh(object, graph()->getContext(), false);
    if (!functionSet || !functionSet->m_object)
        return false;
    output()->addMeshFunctionSet(object->getName(), functionSet);

    std::shared_ptr<ZK::GeoObject> const copy = functionSet->m_object->deepCopy();
    copy->setSampleTime(time);
    copy->setXform(Imath::M44f());
    output()->addObject(copy);
    ZK::mapImportedAttributes(*output(), copy->getGeometryType());
    return true;
}

bool zkQuorImport::m_importStrandSystem(std::shared_ptr<ZK::GeoObject> const& object, int wantedSystemType)
{
    auto system = std::make_shared<zkQuorStrandSystem>(object);
    if (system->systemType != wantedSystemType)
        return false;
    output()->strandSystem = system;
    return true;
}

bool zkQuorImport::m_importCopy(std::shared_ptr<ZK::GeoObject> const& object, float time,
                                ZK::GeometryType mappedType)
{
    std::shared_ptr<ZK::GeoObject> const copy = object->deepCopy();
    copy->setSampleTime(time);
    output()->addObject(copy);
    ZK::mapImportedAttributes(*output(), mappedType);
    return true;
}
