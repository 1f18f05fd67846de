#pragma once

// Exporters of what an Alembic export writes beyond fixed geometry: an
// object's remaining attributes as arbitrary geometry parameters, and user
// properties of objects and group transforms.

#include "geometry/zkAttribute.h"

#include <alembic/AbcGeom.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ZK
{

class GeoObject;

class AlembicArbParamExporter
{
public:
    virtual ~AlembicArbParamExporter();
    virtual void exportArbParams(Alembic::Abc::OCompoundProperty const& compound,
                                 std::shared_ptr<GeoObject> const& object) = 0;
    virtual void exportGroupArbParams(Alembic::Abc::OCompoundProperty const& compound, std::string const& name) = 0;
    virtual void exportUserProperties(Alembic::Abc::OCompoundProperty const& compound,
                                      std::shared_ptr<GeoObject> const& object) = 0;
    virtual void exportGroupUserProperties(Alembic::Abc::OCompoundProperty const& compound,
                                           std::string const& name) = 0;

    // Set by the object writer before each exportArbParams: the sampling of
    // the object's schema and the index of the sample being written. A
    // parameter lives on that sampling and holds one sample per slot.
    void setSampleSlot(Alembic::Abc::TimeSamplingPtr const& timeSampling, std::size_t slot);

protected:
    // Sets the parameter's sample for the current slot: slots it missed are
    // filled first (the previous sample repeated, or these values for slots
    // before its first appearance).
    template <class PARAM>
    void setSlotSample(PARAM& param, typename PARAM::Sample const& sample) const
    {
        while (param.getNumSamples() < m_slot)
        {
            if (param.getNumSamples() == 0)
                param.set(sample);
            else
                param.setFromPrevious();
        }
        param.set(sample);
    }
    // Repeats the previous sample of a parameter that got none in this slot.
    template <class PARAM>
    void holdSlotSample(PARAM& param) const
    {
        while (param.valid() && param.getNumSamples() > 0 && param.getNumSamples() < m_slot + 1)
            param.setFromPrevious();
    }

    Alembic::Abc::TimeSamplingPtr m_timeSampling;
    std::size_t m_slot = 0;
};

// The Alembic geometry scope of a detail type (constant 0, uniform 1,
// vertex 3, face-varying 4).
int alembicScopeFromDetailType(AttributeTypes::DetailType detail);

// The attributes the mesh and curves writers write themselves, which the
// exporters leave out.
std::set<std::string> const& alembicMeshWriterNames();
std::set<std::string> const& alembicCurvesWriterNames();

// How many elements each scope has on an exported object: points, faces
// and face-vertices of a mesh, points and curves of fibres.
struct AlembicElementCounts
{
    bool mesh = false;
    std::size_t points = 0;
    std::size_t faces = 0;    // meshes
    std::size_t corners = 0;  // meshes: face-vertices
    std::size_t curves = 0;   // fibres
};
AlembicElementCounts alembicElementCounts(GeoObject const& object);

// The scope under which other tools read `count` values of an attribute of
// the given detail type: the one the detail type names when the count fits
// it, else the one the count fits (points, then face-vertices, faces or
// curves, then one for all); -1 when the count fits no scope.
int alembicScopeFor(AttributeTypes::DetailType detail, std::size_t count, AlembicElementCounts const& counts);
// The number of values a scope holds on the object (0 for a scope it lacks).
std::size_t alembicScopeSize(int scope, AlembicElementCounts const& counts);
// Whether `count` values of the named attribute of object may be written
// under scope: the count fits the scope, and a parameter already made for
// the name (recorded in made) has that scope. Logs why not.
bool alembicScopeAccepted(std::map<std::string, int>& made, std::string const& name, GeoObject const& object,
                          int scope, std::size_t count, AlembicElementCounts const& counts);

// Mesh corners are stored with each face's corners reversed (the winding
// flips); values given per face-vertex follow them. False, leaving the
// values alone, when the face counts do not cover them exactly.
template <typename T>
bool alembicReverseFaceCorners(std::vector<int> const& faceCounts, std::vector<T>& values)
{
    std::size_t total = 0;
    for (int n : faceCounts)
    {
        if (n < 0)
            return false;
        total += static_cast<std::size_t>(n);
    }
    if (total != values.size())
        return false;
    auto it = values.begin();
    for (int n : faceCounts)
    {
        std::reverse(it, it + n);
        it += n;
    }
    return true;
}

// Writes every int, float, Vec3f and Color3f attribute that is neither hidden
// nor excluded as an arbitrary geometry parameter of its name, one per
// attribute, with one sample per write.
class AlembicDefaultArbParamExporter : public AlembicArbParamExporter
{
public:
    explicit AlembicDefaultArbParamExporter(std::set<std::string> const& excluded);
    ~AlembicDefaultArbParamExporter() override;

    void exportArbParams(Alembic::Abc::OCompoundProperty const& compound,
                         std::shared_ptr<GeoObject> const& object) override;
    void exportGroupArbParams(Alembic::Abc::OCompoundProperty const& compound, std::string const& name) override;
    void exportUserProperties(Alembic::Abc::OCompoundProperty const& compound,
                              std::shared_ptr<GeoObject> const& object) override;
    void exportGroupUserProperties(Alembic::Abc::OCompoundProperty const& compound,
                                   std::string const& name) override;

    std::set<std::string> m_excluded;
    std::map<std::string, std::shared_ptr<Alembic::AbcGeom::OInt32GeomParam>> m_intParams;
    std::map<std::string, std::shared_ptr<Alembic::AbcGeom::OFloatGeomParam>> m_floatParams;
    std::map<std::string, std::shared_ptr<Alembic::AbcGeom::OV3fGeomParam>> m_vec3Params;
    std::map<std::string, std::shared_ptr<Alembic::AbcGeom::OC3fGeomParam>> m_colorParams;

protected:
    // alembicScopeAccepted over the parameters of this exporter.
    bool scopeAccepted(std::string const& name, GeoObject const& object, int scope, std::size_t count,
                       AlembicElementCounts const& counts)
    {
        return alembicScopeAccepted(m_scopes, name, object, scope, count, counts);
    }

    // The scope each parameter was made with.
    std::map<std::string, int> m_scopes;

    // Creates the named parameter on the writer's sampling at its first use.
    template <class PARAM>
    std::shared_ptr<PARAM> makeParam(Alembic::Abc::OCompoundProperty const& compound, std::string const& name,
                                     int scope) const
    {
        return std::make_shared<PARAM>(compound, name, false, static_cast<Alembic::AbcGeom::GeometryScope>(scope),
                                       1, Alembic::Abc::Argument(m_timeSampling));
    }

private:
    template <typename T, class PARAM>
    void exportAttribute(Alembic::Abc::OCompoundProperty const& compound, std::string const& name,
                  std::shared_ptr<AttributeBase> const& attribute, GeoObject const& object,
                  AlembicElementCounts const& counts, std::map<std::string, std::shared_ptr<PARAM>>& cache,
                  std::set<std::string>& written);
    template <class PARAM>
    void hold(std::map<std::string, std::shared_ptr<PARAM>>& cache, std::set<std::string> const& written) const;
};

} // namespace ZK
