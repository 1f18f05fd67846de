#pragma once

// What a translator library of the V-Ray host integration is written
// against: the translation parameters with their export services, the
// geometry translator base and the translator registry.
#include <string>

#include <maya/MFnDependencyNode.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>

#include "vrayplugins.h"

#define VRAYMAYA_API __attribute__((visibility("default")))

namespace VRayMaya
{

// A plug-in instance of the exported scene.
class VRAYMAYA_API PluginInstance
{
public:
    virtual ~PluginInstance();
    virtual char const* type() const = 0;
    virtual char const* name() const = 0;
};

// A reference-counted plug-in name.
class VRAYMAYA_API PluginName
{
public:
    virtual ~PluginName();
    virtual char const* text() const = 0;
    virtual void release() = 0;
};

// The services of one export, as translators use them.
class VRAYMAYA_API ExportServices
{
public:
    virtual ~ExportServices();
    // The name of the plug-in of a node, with a suffix and a number (-1: none).
    virtual PluginName* pluginName(MFnDependencyNode const& node, char const* suffix, int number) = 0;
    // A plug-in of a type under a name (null: no name); existed tells whether
    // the scene already held it; shared is 0 or 1.
    virtual PluginInstance* newPlugin(char const* type, PluginName* name, bool& existed, int shared) = 0;
    // A parameter holding the plug's value under the name; null when none
    // can be made. kind: 3 integer or boolean, 7 text, 19 float.
    virtual VUtils::VRayPluginParameter* newParameterFromPlug(MPlug plug, char const* name, int kind, int, int) = 0;
    // The plug-in takes the parameter under its name.
    virtual bool setParameter(PluginInstance* plugin, VUtils::VRayPluginParameter* parameter) = 0;
    // A parameter of a kind (0 integer, 16 vector), set afterwards through
    // its VRaySettableParamInterface; null when none can be made.
    virtual VUtils::VRayPluginParameter* newParameter(char const* name, int const* kind) = 0;
    // The exporter keys the parameter at the times it exports.
    virtual void registerAnimatedParameter(VUtils::VRayPluginParameter* parameter) = 0;
};

} // namespace VRayMaya

namespace VRay4MayaPluginInfo
{

struct Params
{
    MObject node;
    // Bit 2: the plug-in is shared between instances.
    unsigned char flags = 0;
    VRayMaya::ExportServices* services = nullptr;

    struct OutFlags
    {
        // Bit 0: the plug-in existed before.
        unsigned char bits[4] = {0, 0, 0, 0};
    };
};

} // namespace VRay4MayaPluginInfo

namespace VRayMaya
{

template <typename Derived>
class TranslatorBase
{
public:
    virtual ~TranslatorBase() = default;
};

class VRAYMAYA_API GeometryTranslator : public TranslatorBase<GeometryTranslator>
{
public:
    ~GeometryTranslator() override;
    virtual PluginInstance* translateGeometry(VRay4MayaPluginInfo::Params& params, int unused,
                                              VRay4MayaPluginInfo::Params::OutFlags& outFlags) = 0;
};

typedef GeometryTranslator* (*GeometryTranslatorCreator)();
typedef void (*GeometryTranslatorDeleter)(GeometryTranslator* translator);

class VRAYMAYA_API TranslatorRegistry
{
public:
    virtual ~TranslatorRegistry();
    virtual bool registerGeometryTranslator(char const* nodeType, GeometryTranslatorCreator creator,
                                            GeometryTranslatorDeleter deleter) = 0;
    virtual bool unregisterGeometryTranslator(char const* nodeType) = 0;
};

} // namespace VRayMaya
