#pragma once

// Exporters of what an Alembic export writes beyond fixed geometry: an
// object's remaining attributes as arbitrary geometry parameters, and user
// properties of objects and group transforms.

#include "geometry/zkAttribute.h"

#include <alembic/AbcGeom.h>

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>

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
    void m_export(Alembic::Abc::OCompoundProperty const& compound, std::string const& name,
                  std::shared_ptr<AttributeBase> const& attribute, GeoObject const& object,
                  std::map<std::string, std::shared_ptr<PARAM>>& cache, std::set<std::string>& written);
    template <class PARAM>
    void m_hold(std::map<std::string, std::shared_ptr<PARAM>>& cache, std::set<std::string> const& written) const;
};

} // namespace ZK
