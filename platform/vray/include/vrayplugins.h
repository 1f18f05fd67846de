#pragma once

// The plug-in interface the V-Ray plug-in library is written against:
// library and plug-in descriptors, parameter lists with caches, plug-in
// interfaces found by numeric identifier, static geometry sources and their
// instances, the renderer's plug-in manager, parameter objects, user
// attributes, the asset manager and the progress callback.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#define VRAY_API __attribute__((visibility("default")))
#define VRAY_EXPORT extern "C" __attribute__((visibility("default")))

namespace VUtils
{

typedef std::uint32_t InterfaceID;
typedef int PluginID;

constexpr InterfaceID EXT_VRAY_PLUGIN = 0x7776FFFF;
constexpr InterfaceID EXT_STATIC_GEOM_SOURCE = 0x77770003;
constexpr InterfaceID EXT_PLUGIN_MANAGER = 0x77C07202;
constexpr InterfaceID EXT_SCENE_MODIFIER = 0x77C07203;
constexpr InterfaceID EXT_ANIMATED_PARAM = 0x77C07204;
constexpr InterfaceID EXT_SETTABLE_PARAM = 0x77C07205;

struct Vector
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    Vector() = default;
    Vector(float a, float b, float c) : x(a), y(b), z(c) {}
};

struct Color
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
    Color() = default;
    Color(float x, float y, float z) : r(x), g(y), b(z) {}
};

// Columns f[0..2]; p' = m * p.
struct Matrix
{
    Vector f[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
};

struct Transform
{
    Matrix m;
    Vector offs;
};

typedef std::string CharString;

class VRayRenderer;
class RayServerInterface;
class MaterialInterface;
class BSDFInterface;
class VolumetricInterface;
class LightList;
class PluginBase;
class PluginHost;

// --- Interfaces and plug-ins

class VRAY_API PluginInterface
{
public:
    virtual ~PluginInterface();
    virtual PluginBase* getPlugin() = 0;
};

class VRAY_API PluginBase
{
public:
    virtual ~PluginBase();
    // The part of the plug-in that offers an interface; null when it has none.
    virtual PluginInterface* newInterface(InterfaceID id);
};

class VRAY_API ProgressCallback
{
public:
    virtual ~ProgressCallback();
    virtual void info(char const* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void error(char const* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class VRAY_API VRayAssetManager
{
public:
    virtual ~VRayAssetManager();
    // The path a scene names, resolved to the file to read.
    virtual CharString resolvePath(char const* path, ProgressCallback* progress) = 0;
};

// The renderer as plug-ins see it.
class VRAY_API VRayRenderer
{
public:
    virtual ~VRayRenderer();
    virtual int getCurrentFrame() const = 0;
    virtual ProgressCallback* getProgressCallback() const = 0;
    virtual VRayAssetManager* getAssetManager() const = 0;
    // The renderer's own interfaces (EXT_PLUGIN_MANAGER); null when absent.
    virtual PluginInterface* newInterface(InterfaceID id) = 0;
};

VRAY_API VRayAssetManager* getVRayAssetManager(VRayRenderer* renderer);

// Frame and render callbacks of a plug-in.
class VRAY_API VRayPluginInterface : public PluginInterface
{
public:
    virtual void renderBegin(VRayRenderer* renderer);
    virtual void renderEnd(VRayRenderer* renderer);
    virtual void frameBegin(VRayRenderer* renderer);
    virtual void frameEnd(VRayRenderer* renderer);
};

class VRAY_API VRaySceneModifierInterface : public PluginInterface
{
public:
    virtual void preRenderBegin(VRayRenderer* renderer) = 0;
    virtual void postRenderEnd(VRayRenderer* renderer) = 0;
};

// --- Parameters

enum VRayParameterType
{
    paramtype_int = 0,
    paramtype_float = 1,
    paramtype_bool = 3,
    paramtype_vector = 4,
    paramtype_color = 5,
    paramtype_string = 9,
    paramtype_list = 20,
    paramtype_map_channels = 30,
    paramtype_unspecified = 10000
};

// A list handed to the renderer: either a view of elements owned elsewhere
// or a reference-counted list of its own.
template <typename T>
class RefList
{
public:
    RefList() = default;
    RefList(T const* data, long count) : m_data(data), m_count(count) {}
    explicit RefList(std::shared_ptr<std::vector<T>> owned)
        : m_data(owned->data()), m_count(static_cast<long>(owned->size())), m_owned(std::move(owned))
    {
    }
    T const* data() const { return m_data; }
    long count() const { return m_count; }
    bool owned() const { return m_owned != nullptr; }
    T const& operator[](long i) const { return m_data[i]; }

private:
    T const* m_data = nullptr;
    long m_count = 0;
    std::shared_ptr<std::vector<T>> m_owned;
};

typedef RefList<int> IntRefList;
typedef RefList<float> FloatRefList;
typedef RefList<Vector> VectorRefList;
typedef RefList<Color> ColorRefList;

// One parameter a plug-in reads, possibly animated (read at a time).
class VRAY_API VRayPluginParameter
{
public:
    virtual ~VRayPluginParameter();
    virtual char const* getName() = 0;
    virtual VRayParameterType getType(int index, double time) = 0;
    // Elements of a list; -1 for a single value.
    virtual int getCount(double time) = 0;
    virtual int getInt(int index, double time);
    virtual float getFloat(int index, double time);
    virtual IntRefList getIntList(double time);
    virtual FloatRefList getFloatList(double time);
    virtual VectorRefList getVectorList(double time);
    virtual ColorRefList getColorList(double time);
    virtual std::vector<CharString> getStringList(double time);
    // A single text; index -1 for the parameter's own value.
    virtual CharString getString(int index, double time);
    // The part of the parameter that offers an interface; null when it has none.
    virtual PluginInterface* newInterface(InterfaceID id);
};

// Parameters whose value the exporter keys over time: it creates and clears
// their key frames at the times it exports.
class VRAY_API AnimatedParameterInterface : public PluginInterface
{
public:
    PluginBase* getPlugin() override { return nullptr; }
    virtual void createKeyFrame(double time, int flag) = 0;
    virtual void clearKeyFrames(double time, int flag) = 0;
    virtual int numKeyframesPerFrame() { return 0; }
};

// Parameters whose value is set after they are made.
class VRAY_API VRaySettableParamInterface : public PluginInterface
{
public:
    PluginBase* getPlugin() override { return nullptr; }
    virtual void setInt(int value, int index, double time) = 0;
    virtual void setFloat(float value, int index, double time) = 0;
    virtual void setVector(Vector const& value, int index, double time) = 0;
};

class VRAY_API DefFloatListParam : public VRayPluginParameter
{
public:
    DefFloatListParam(char const* name, std::vector<float> values = {}) : m_name(name), floats(std::move(values)) {}
    char const* getName() override { return m_name; }
    VRayParameterType getType(int, double) override { return paramtype_float; }
    int getCount(double time) override { return static_cast<int>(getFloatList(time).count()); }
    FloatRefList getFloatList(double) override { return FloatRefList(floats.data(), static_cast<long>(floats.size())); }

private:
    char const* m_name;

public:
    std::vector<float> floats;
};

// A text parameter: the text lives in a buffer of its own, which derived
// classes may replace (freeing the old one with delete[]).
class VRAY_API DefStringParam : public VRayPluginParameter
{
public:
    DefStringParam(char const* name, char const* value);
    ~DefStringParam() override;
    DefStringParam(DefStringParam const&) = delete;
    DefStringParam& operator=(DefStringParam const&) = delete;
    char const* getName() override { return m_name; }
    VRayParameterType getType(int, double) override { return paramtype_string; }
    int getCount(double) override { return -1; }
    CharString getString(int, double) override { return m_text ? m_text : ""; }

protected:
    char const* m_name;
    char* m_text = nullptr;
};

class VRAY_API DefIntParam : public VRayPluginParameter
{
public:
    DefIntParam(char const* name, int value) : m_name(name), m_value(value) {}
    char const* getName() override { return m_name; }
    VRayParameterType getType(int, double) override { return paramtype_int; }
    int getCount(double) override { return -1; }
    int getInt(int, double) override { return m_value; }
    void setInt(int value) { m_value = value; }

private:
    char const* m_name;
    int m_value;
};

class VRAY_API DefFloatParam : public VRayPluginParameter
{
public:
    DefFloatParam(char const* name, float value) : m_name(name), m_value(value) {}
    char const* getName() override { return m_name; }
    VRayParameterType getType(int, double) override { return paramtype_float; }
    int getCount(double) override { return -1; }
    float getFloat(int, double) override { return m_value; }

private:
    char const* m_name;
    float m_value;
};

class VRAY_API DefIntListParam : public VRayPluginParameter
{
public:
    explicit DefIntListParam(char const* name) : m_name(name) {}
    char const* getName() override { return m_name; }
    VRayParameterType getType(int, double) override { return paramtype_int; }
    int getCount(double) override { return static_cast<int>(ints.size()); }
    IntRefList getIntList(double) override { return IntRefList(ints.data(), static_cast<long>(ints.size())); }
    std::vector<int> ints;

private:
    char const* m_name;
};

class VRAY_API DefStringListParam : public VRayPluginParameter
{
public:
    explicit DefStringListParam(char const* name) : m_name(name) {}
    char const* getName() override { return m_name; }
    VRayParameterType getType(int, double) override { return paramtype_string; }
    int getCount(double) override { return static_cast<int>(strings.size()); }
    std::vector<CharString> getStringList(double) override { return strings; }
    std::vector<CharString> strings;

private:
    char const* m_name;
};

// Mesh map channels: per channel, its index, faces (three corner indices per
// triangle) and vertices.
class VRAY_API DefMapChannelsParam : public VRayPluginParameter
{
public:
    struct MapChannel
    {
        int index = 0;
        std::vector<int> faces;
        std::vector<Vector> verts;
    };
    explicit DefMapChannelsParam(char const* name) : m_name(name) {}
    char const* getName() override { return m_name; }
    VRayParameterType getType(int, double) override { return paramtype_map_channels; }
    int getCount(double) override { return static_cast<int>(channels.size()); }
    std::vector<MapChannel> channels;

private:
    char const* m_name;
};

// Hair map channels, per keyframe: per channel, its index, name, one count
// per strand and the values.
class VRAY_API DefHairMapChannelsParam : public VRayPluginParameter
{
public:
    struct HairChannel
    {
        int index = 0;
        CharString name;
        std::vector<int> counts;
        std::vector<Vector> verts;
    };
    struct Keyframe
    {
        double time = 0.0;
        std::vector<HairChannel> channels;
    };
    explicit DefHairMapChannelsParam(char const* name) : m_name(name) {}
    char const* getName() override { return m_name; }
    VRayParameterType getType(int, double) override { return paramtype_map_channels; }
    int getCount(double) override { return static_cast<int>(keyframes.size()); }
    // The keyframe within 1e-6 of the time, made when missing.
    Keyframe& keyframe(double time);
    std::vector<Keyframe> keyframes;

private:
    char const* m_name;
};

// --- Parameter lists of a plug-in type and their caches

class VRAY_API VRayParameterListDesc
{
public:
    struct Entry
    {
        CharString name;
        VRayParameterType type = paramtype_unspecified;
        int count = -1;   // -1 one value, 0 a list of any length
        float floatDefault = 0.0f;
        int intDefault = 0;
        CharString stringDefault;
        Vector vectorDefault;
        CharString uiText;
    };
    void addParamFloat(char const* name, float value, int count = -1, char const* uiText = nullptr);
    void addParamInt(char const* name, int value, int count = -1, char const* uiText = nullptr);
    void addParamBool(char const* name, bool value, int count = -1, char const* uiText = nullptr);
    void addParamString(char const* name, char const* value, int count = -1, char const* uiText = nullptr);
    void addParamVector(char const* name, Vector const& value, int count = -1, char const* uiText = nullptr);
    Entry const* find(char const* name) const;
    std::vector<Entry> entries;
};

// The values of one plug-in's parameters, as the scene sets them, and the
// caches that frameBegin fills from them.
class VRAY_API VRayParameterList
{
public:
    explicit VRayParameterList(VRayParameterListDesc const& desc);
    VRayParameterListDesc const& desc() const { return m_desc; }
    // Caches: filled by fillCaches (the plug-in's frameBegin). Unknown names
    // are refused.
    bool setParamCache(char const* name, float* cache);
    bool setParamCache(char const* name, int* cache);
    bool setParamCache(char const* name, CharString* cache);
    bool setParamCache(char const* name, Vector* cache);
    void fillCaches();
    // What the scene sets; false for an unknown name or a text that does not
    // read as the parameter's type. Lists take values separated by ",".
    bool setValueText(char const* name, CharString const& text);
    bool isSet(char const* name) const { return m_values.count(name) != 0; }

private:
    struct Cache
    {
        float* f = nullptr;
        int* i = nullptr;
        CharString* s = nullptr;
        Vector* v = nullptr;
    };
    VRayParameterListDesc const& m_desc;
    std::map<CharString, CharString> m_values;
    std::map<CharString, Cache> m_caches;
};

// A plug-in written against the SDK: its parameter list comes from its
// descriptor's parameter description.
class VRAY_API VRayPlugin : public PluginBase, public VRayPluginInterface
{
public:
    explicit VRayPlugin(VRayParameterListDesc const& desc);
    ~VRayPlugin() override;
    PluginInterface* newInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }
    // Fills the parameter caches with the frame's values.
    void frameBegin(VRayRenderer* renderer) override;
    VRayParameterList& paramList() { return m_paramList; }

protected:
    VRayParameterList m_paramList;
};

// --- Instances and geometry

class VRAY_API StringManager
{
public:
    int getStringID(char const* text);
    CharString getString(int id) const;

private:
    std::map<CharString, int> m_ids;
    std::vector<CharString> m_strings;
};

struct UserAttributeValue
{
    enum Type
    {
        type_int = 0,
        type_float = 1,
        type_color = 2,
        type_string = 3
    } type = type_float;
    float components[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    UserAttributeValue() = default;
    UserAttributeValue(float v) : type(type_float), components{v, v, v, 1.0f} {}
    UserAttributeValue(Color const& c) : type(type_color), components{c.r, c.g, c.b, 1.0f} {}
};

// User attributes by string identifier.
typedef std::map<int, UserAttributeValue> VRayUserAttributes;

// What the renderer hands a geometry source for each instance it makes.
struct NewInstanceParameters
{
    int renderID = 0;
    int visibilityFlags = 0;
    VRayUserAttributes* userAttributes = nullptr;
    StringManager* stringManager = nullptr;
    int objectID = 0;
};

class VRAY_API VRayStaticGeometry
{
public:
    virtual ~VRayStaticGeometry();
    virtual void compileGeometry(VRayRenderer* renderer, RayServerInterface* rayServer, Transform const* transforms,
                                 double const* times, int count) = 0;
    virtual void clearGeometry(VRayRenderer* renderer, RayServerInterface* rayServer) = 0;
    virtual void updateMaterial(MaterialInterface* material, BSDFInterface* bsdf, int renderID,
                                VolumetricInterface* volume, LightList* lights, int objectID) = 0;
    virtual void* getShadeData(void* context);
    virtual void* getShadeInstance(void* context);
    virtual bool supportsCompileGeometryMT() const { return false; }
};

// The base instance: the new-instance parameters it was made with and the
// transforms of its last compile.
class VRAY_API BaseInstance : public VRayStaticGeometry
{
public:
    void init(NewInstanceParameters const& parameters);
    void compileGeometry(VRayRenderer* renderer, RayServerInterface* rayServer, Transform const* transforms,
                         double const* times, int count) override;
    void clearGeometry(VRayRenderer* renderer, RayServerInterface* rayServer) override;
    void updateMaterial(MaterialInterface*, BSDFInterface*, int, VolumetricInterface*, LightList*, int) override {}
    int getRenderID() const { return m_renderID; }
    int getVisibilityFlags() const { return m_visibilityFlags; }
    VRayUserAttributes const* getUserAttributes() const { return m_userAttributes; }
    std::vector<Transform> const& getTransforms() const { return m_transforms; }

protected:
    int m_renderID = 0;
    int m_visibilityFlags = 0;
    int m_objectID = 0;
    VRayUserAttributes* m_userAttributes = nullptr;
    StringManager* m_stringManager = nullptr;
    std::vector<Transform> m_transforms;
};

class VRAY_API GeometryGenerator
{
public:
    virtual ~GeometryGenerator();
};

class VRAY_API StaticGeomSourceInterface : public PluginInterface
{
public:
    virtual VRayStaticGeometry* newInstance(NewInstanceParameters const& parameters) = 0;
    virtual void deleteInstance(VRayStaticGeometry* geometry) = 0;
};

// A plug-in that is a static geometry source.
class VRAY_API VRayStaticGeomSource : public VRayPlugin, public StaticGeomSourceInterface
{
public:
    using VRayPlugin::VRayPlugin;
    PluginInterface* newInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }
};

// --- The renderer's own plug-ins

// A plug-in of the renderer ("GeomMayaHair", "GeomStaticMesh"): parameter
// objects are attached to it by pointer and read when it needs them.
class VRAY_API Plugin : public PluginBase, public VRayPluginInterface
{
public:
    virtual bool setParameter(VRayPluginParameter* parameter) = 0;
    virtual VRayPluginParameter* getParameter(char const* name) = 0;
};

class VRAY_API VRayPluginManager
{
public:
    virtual ~VRayPluginManager();
    virtual Plugin* newPlugin(char const* type, char const* name) = 0;
    virtual void deletePlugin(Plugin* plugin) = 0;
};

class VRAY_API PluginManagerInterface : public PluginInterface
{
public:
    virtual VRayPluginManager* getPluginManager() = 0;
};

// --- Descriptors

class VRAY_API PluginDesc
{
public:
    virtual ~PluginDesc();
    virtual PluginID getPluginID() = 0;
    virtual char const* getName() = 0;
    virtual PluginBase* newPlugin(PluginHost* host) = 0;
    virtual void deletePlugin(PluginBase* plugin) = 0;
    virtual bool supportsInterface(InterfaceID id) = 0;
    virtual char const* getDescription() = 0;
    virtual char const* getDeprecation() = 0;
    virtual char const* getAliases() = 0;
    virtual char const* getCategory() = 0;
};

typedef void (*EnumPluginDescCallback)(PluginDesc* desc, void* userData);

class VRAY_API LibDesc
{
public:
    virtual ~LibDesc();
    virtual char const* getName() = 0;
    virtual char const* getText() = 0;
    virtual int enumPluginDescs(EnumPluginDescCallback callback, void* userData) = 0;
    virtual int getAPIMajorVersion() = 0;
    virtual PluginBase* getPlugin() = 0;
};

typedef LibDesc* (*GetLibDescFunc)();

} // namespace VUtils
