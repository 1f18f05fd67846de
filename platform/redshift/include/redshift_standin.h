// What the stand-in adds for its tests: the renderer's recorded state
// (materials, lookups, live objects, memory, log) and the integration's
// part: loading an extension library and rendering frames through it in the
// integration's order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "redshift_maya.h"

namespace RSStandIn
{

// The API version the renderer answers (202502 unless set).
RS_API void setAPIVersion(int version);
// Adds a material that RS_Material_Get finds under its name.
RS_API RSMaterial* addMaterial(std::string const& name, std::vector<std::string> const& unusedChannels = {});
// The names RS_Material_Get was asked for, in order.
RS_API std::vector<std::string> const& materialLookups();
// Hair and polygon meshes made and not yet deleted.
RS_API int liveMeshes();
// RSAlloc blocks not yet freed.
RS_API int liveAllocations();
// Warnings written to the render log.
RS_API std::vector<std::string> const& warnings();
// Forgets materials, lookups and warnings (live counts stay).
RS_API void reset();

} // namespace RSStandIn

namespace RSMayaStandIn
{

// A loaded extension library with its six entry points. The library stays
// loaded to the end of the process, as the integration keeps it.
class RS_API Extension
{
public:
    explicit Extension(std::string const& path);
    bool loaded() const { return m_error.empty(); }
    std::string const& error() const { return m_error; }

    // Asks the extension for the node types it serves (names and numbers).
    void registerTypes();
    MStringArray const& typeNames() const { return m_names; }
    MUintArray const& typeNumbers() const { return m_numbers; }
    void create(RSScene* scene) const;
    // One record per instance of every node of a served type, in scene
    // order; each gets host values of its own.
    std::vector<RSMayaShapeInstance> instances() const;
    // One frame: for each step time in order the host's current time is set
    // to it, beforeStep runs, Eval gets every instance and ExportNode each
    // one. The scene's list of meshes is cleared first.
    void renderFrame(RSScene& scene, std::vector<double> const& stepTimes,
                     std::function<void(int step)> const& beforeStep = {}) const;
    MObjectArray queryMaterials(std::vector<RSMayaShapeInstance> const& instances) const;
    void purgeAll() const;

    RSMayaEvalFunction eval = nullptr;
    RSMayaExportNodeFunction exportNode = nullptr;

private:
    std::string m_error;
    RSMayaRegisterFunction m_register = nullptr;
    RSMayaCreateFunction m_create = nullptr;
    RSMayaQueryMaterialsFunction m_queryMaterials = nullptr;
    RSMayaPurgeAllFunction m_purgeAll = nullptr;
    MStringArray m_names;
    MUintArray m_numbers;
};

} // namespace RSMayaStandIn
