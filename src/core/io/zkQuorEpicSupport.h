#pragma once

// The groom layout of an Alembic export that Unreal Engine's groom import
// reads: per-curve root uvs, ids, group ids and guide flags and per-vertex
// colours on fibres objects, and the groom version on every group.

#include "io/zkAlembicExtension.h"

namespace ZK
{

class AlembicEpicArbParamExporter : public AlembicDefaultArbParamExporter
{
public:
    AlembicEpicArbParamExporter();
    ~AlembicEpicArbParamExporter() override;

    // Every other attribute as the default exporter writes it, then on
    // fibres objects "groom_root_uv" (from "s" and "t"), "groom_id" ("id"),
    // "groom_group_id", "groom_guide" and "groom_color" ("diffuseColor").
    void exportArbParams(Alembic::Abc::OCompoundProperty const& compound,
                         std::shared_ptr<GeoObject> const& object) override;
    // "groom_version_major" 1, "groom_version_minor" 4, "groom_tool" "quor".
    void exportGroupUserProperties(Alembic::Abc::OCompoundProperty const& compound,
                                   std::string const& name) override;

    std::shared_ptr<Alembic::Abc::OInt16Property> m_versionMajor;
    std::shared_ptr<Alembic::Abc::OInt16Property> m_versionMinor;
    std::shared_ptr<Alembic::Abc::OStringProperty> m_tool;
    std::shared_ptr<Alembic::AbcGeom::OV3fGeomParam> m_color;
    std::shared_ptr<Alembic::AbcGeom::OV2fGeomParam> m_rootUV;
    std::shared_ptr<Alembic::AbcGeom::OInt32GeomParam> m_id;
    std::shared_ptr<Alembic::AbcGeom::OInt32GeomParam> m_groupId;
    std::shared_ptr<Alembic::AbcGeom::OInt32GeomParam> m_guide;
};

} // namespace ZK
