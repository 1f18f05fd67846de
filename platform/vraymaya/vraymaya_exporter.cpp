// The stand-in integration's export services and exporter.
#include "vraymaya_standin.h"

#include <dlfcn.h>

#include <algorithm>
#include <sstream>

#include <maya/MSelectionList.h>
#include <maya/MString.h>

namespace VRayMaya
{
// These definitions are out of line, so the vtables of the interfaces are emitted with this file
// and translator libraries link to them here.
PluginInstance::~PluginInstance() = default;
PluginName::~PluginName() = default;
ExportServices::~ExportServices() = default;
GeometryTranslator::~GeometryTranslator() = default;
TranslatorRegistry::~TranslatorRegistry() = default;
} // namespace VRayMaya

namespace
{

// Lives on the heap only and starts with one reference, held by whoever received it from
// pluginName. The release that brings the count to zero deletes the object, so the pointer
// returned by text() must not be used after that.
class Name : public VRayMaya::PluginName
{
public:
    explicit Name(std::string text) : m_text(std::move(text)) {}
    char const* text() const override { return m_text.c_str(); }
    void release() override
    {
        if (--m_references == 0)
            delete this;
    }

private:
    std::string m_text;
    int m_references = 1;
};

// Parameters the services make: they keep their own name.
class ValueParam : public VUtils::VRayPluginParameter, public VUtils::VRaySettableParamInterface
{
public:
    ValueParam(char const* name, VUtils::VRayParameterType type) : m_name(name), m_type(type) {}
    char const* getName() override { return m_name.c_str(); }
    VUtils::VRayParameterType getType(int, double) override { return m_type; }
    // A negative count marks a single value rather than a list; valueText relies on this to choose
    // getFloat over getFloatList.
    int getCount(double) override { return -1; }
    int getInt(int, double) override { return m_int; }
    float getFloat(int, double) override { return m_float; }
    VUtils::CharString getString(int, double) override { return m_text; }
    // The vector is handed out as a list of one element, the form in which valueText reads
    // vectors.
    VUtils::VectorRefList getVectorList(double) override { return VUtils::VectorRefList(&m_vector, 1); }
    VUtils::PluginInterface* newInterface(VUtils::InterfaceID id) override
    {
        // The cast picks the settable base before the pointer is returned, because with two bases
        // its address can differ from that of the parameter. Other ids give null, including
        // EXT_ANIMATED_PARAM, so exportNode and endExport skip these parameters.
        return id == VUtils::EXT_SETTABLE_PARAM ? static_cast<VUtils::VRaySettableParamInterface*>(this) : nullptr;
    }
    // Index and time are ignored by the setters and getters: one value holds for the whole export.
    void setInt(int value, int, double) override { m_int = value; }
    void setFloat(float value, int, double) override { m_float = value; }
    void setVector(VUtils::Vector const& value, int, double) override { m_vector = value; }
    void setText(std::string const& text) { m_text = text; }

private:
    std::string m_name;
    VUtils::VRayParameterType m_type;
    int m_int = 0;
    float m_float = 0.0f;
    std::string m_text;
    VUtils::Vector m_vector;
};

} // namespace

namespace VRayMayaStandIn
{

struct Exporter::Instance : VRayMaya::PluginInstance
{
    std::string typeName;
    std::string pluginName;
    // Not owned: setParameter makes sure m_owned holds each parameter listed here.
    std::vector<VUtils::VRayPluginParameter*> parameters;
    char const* type() const override { return typeName.c_str(); }
    char const* name() const override { return pluginName.c_str(); }
};

Exporter::Exporter() = default;

// Parameters adopted from the library may have their destructors in its code, so they are
// destroyed before unload closes it.
Exporter::~Exporter()
{
    m_instances.clear();
    m_animated.clear();
    m_owned.clear();
    unload();
}

bool Exporter::load(std::string const& path)
{
    // One library is held at a time. The previous one is gone even if loading the new one fails.
    unload();
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call, and RTLD_LOCAL
    // keeps the library's symbols out of the lookup of libraries loaded afterwards.
    m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library)
    {
        char const* const reason = dlerror();
        m_error = reason ? reason : "cannot load " + path;
        return false;
    }
    typedef void (*Entry)(VRayMaya::TranslatorRegistry*);
    auto const init = reinterpret_cast<Entry>(dlsym(m_library, "initializeTranslators"));
    // Both entry points are checked before either runs, so a library that is turned away has
    // registered nothing.
    if (!init || !dlsym(m_library, "uninitializeTranslators"))
    {
        m_error = path + " is not a translator library (initializeTranslators and uninitializeTranslators are needed)";
        dlclose(m_library);
        m_library = nullptr;
        return false;
    }
    // The library calls back into registerGeometryTranslator from here, which fills m_translators.
    init(this);
    return true;
}

void Exporter::unload()
{
    if (!m_library)
        return;
    typedef void (*Entry)(VRayMaya::TranslatorRegistry*);
    if (auto const uninit = reinterpret_cast<Entry>(dlsym(m_library, "uninitializeTranslators")))
        uninit(this);
    // Everything that may point into the library goes before dlclose. Plug-in and parameter
    // pointers handed out earlier are invalid from here on.
    m_instances.clear();
    m_animated.clear();
    m_owned.clear();
    dlclose(m_library);
    m_library = nullptr;
}

VRayMaya::PluginInstance* Exporter::exportNode(std::string const& nodeName, std::vector<double> const& keyTimes,
                                               unsigned char& outFlags)
{
    MSelectionList list;
    MObject node;
    if (!list.add(nodeName.c_str()) || !list.getDependNode(0, node))
        return nullptr;
    // The lookup uses the node's exact type name; a node of a derived type needs its own
    // registration.
    auto const found = m_translators.find(MFnDependencyNode(node).typeName().asChar());
    if (found == m_translators.end())
        return nullptr;
    VRayMaya::GeometryTranslator* const translator = found->second.creator();
    VRay4MayaPluginInfo::Params params;
    params.node = node;
    params.services = this;
    VRay4MayaPluginInfo::Params::OutFlags flags;
    // Remembers where this node's parameters start. With 3 registered before and 2 added by the
    // translator, the loop below keys indices 3 and 4 only.
    std::size_t const animatedBefore = m_animated.size();
    VRayMaya::PluginInstance* const plugin = translator->translateGeometry(params, 0, flags);
    // The translator is freed by the library that created it. The plug-in and its parameters
    // belong to the exporter and outlive it.
    found->second.deleter(translator);
    outFlags = flags.bits[0];
    for (std::size_t i = animatedBefore; i < m_animated.size(); ++i)
    {
        auto* const keyed =
            static_cast<VUtils::AnimatedParameterInterface*>(m_animated[i]->newInterface(VUtils::EXT_ANIMATED_PARAM));
        if (!keyed)
            continue;
        // Old keys must go before the new ones are made. For times 1.0 and 1.5, keys are cleared
        // up to 1.0 and then created at both; with no times, existing keys stay as they are.
        if (!keyTimes.empty())
            keyed->clearKeyFrames(keyTimes.front(), 0);
        for (double time : keyTimes)
            keyed->createKeyFrame(time, 0);
    }
    return plugin;
}

void Exporter::endExport()
{
    for (VUtils::VRayPluginParameter* parameter : m_animated)
        if (auto* const keyed = static_cast<VUtils::AnimatedParameterInterface*>(
                parameter->newInterface(VUtils::EXT_ANIMATED_PARAM)))
            keyed->clearKeyFrames(1e30, 0);
}

std::vector<VUtils::VRayPluginParameter*> Exporter::parameters(VRayMaya::PluginInstance* plugin) const
{
    // The pointer is only compared, never followed, so null or an unknown plug-in gives an empty
    // list.
    for (auto const& instance : m_instances)
        if (instance.get() == plugin)
            return instance->parameters;
    return {};
}

VUtils::VRayPluginParameter* Exporter::parameter(VRayMaya::PluginInstance* plugin, std::string const& name) const
{
    // If a name was attached more than once, the first one attached is returned.
    for (VUtils::VRayPluginParameter* parameter : parameters(plugin))
        if (name == parameter->getName())
            return parameter;
    return nullptr;
}

std::string Exporter::valueText(VUtils::VRayPluginParameter* parameter, double time)
{
    std::ostringstream out;
    switch (parameter->getType(-1, time))
    {
    case VUtils::paramtype_int:
    case VUtils::paramtype_bool: out << parameter->getInt(-1, time); break;
    case VUtils::paramtype_float:
        if (parameter->getCount(time) < 0)
        {
            out << parameter->getFloat(-1, time);
        }
        else
        {
            VUtils::FloatRefList const list = parameter->getFloatList(time);
            // The values 0.5, 1 and 2 become "0.5,1,2"; an empty list gives empty text.
            for (long i = 0; i < list.count(); ++i)
                out << (i ? "," : "") << list[i];
        }
        break;
    case VUtils::paramtype_vector:
    {
        VUtils::VectorRefList const list = parameter->getVectorList(time);
        // Only the first vector is written, and an empty list gives empty text.
        if (list.count() > 0)
            out << list[0].x << "," << list[0].y << "," << list[0].z;
        break;
    }
    case VUtils::paramtype_string: out << parameter->getString(0, time); break;
    default: break;
    }
    return out.str();
}

// Node "wave" with suffix "_geo" and number 2 gives "wave_geo2"; number -1 gives "wave_geo". A
// node without a name gives null. The caller owns the result and must release it.
VRayMaya::PluginName* Exporter::pluginName(MFnDependencyNode const& node, char const* suffix, int number)
{
    std::string name = node.name().asChar();
    if (name.empty())
        return nullptr;
    name += suffix ? suffix : "";
    if (number >= 0)
        name += std::to_string(number);
    return new Name(name);
}

VRayMaya::PluginInstance* Exporter::newPlugin(char const* type, VRayMaya::PluginName* name, bool& existed, int)
{
    // The text is copied, so the caller may release the name after this call. Without a name, the
    // current instance count makes one: with 2 instances held, "plugin2".
    std::string const text = name ? name->text() : "plugin" + std::to_string(m_instances.size());
    // A name already held returns the same instance, with the parameters attached so far.
    for (auto const& instance : m_instances)
        if (instance->pluginName == text)
        {
            existed = true;
            return instance.get();
        }
    auto instance = std::make_unique<Instance>();
    instance->typeName = type ? type : "";
    instance->pluginName = text;
    // Instances are held by pointer, so addresses already handed out stay valid when the vector
    // grows.
    m_instances.push_back(std::move(instance));
    existed = false;
    return m_instances.back().get();
}

VUtils::VRayPluginParameter* Exporter::newParameterFromPlug(MPlug plug, char const* name, int kind, int, int)
{
    if (plug.isNull() || !name)
        return nullptr;
    std::unique_ptr<ValueParam> parameter;
    switch (kind)
    {
    case 3:
    {
        int value = 0;
        if (!plug.getValue(value))
            return nullptr;
        parameter = std::make_unique<ValueParam>(name, VUtils::paramtype_int);
        parameter->setInt(value, -1, 0.0);
        break;
    }
    case 19:
    {
        double value = 0.0;
        if (!plug.getValue(value))
            return nullptr;
        parameter = std::make_unique<ValueParam>(name, VUtils::paramtype_float);
        // The plug is read as a double and narrowed to the float the parameter stores.
        parameter->setFloat(static_cast<float>(value), -1, 0.0);
        break;
    }
    case 7:
    {
        MString value;
        if (!plug.getValue(value))
            return nullptr;
        parameter = std::make_unique<ValueParam>(name, VUtils::paramtype_string);
        parameter->setText(value.asChar());
        break;
    }
    default: return nullptr;
    }
    // The exporter owns the parameter even if it is never attached to a plug-in; the pointer holds
    // until unload or destruction.
    m_owned.push_back(std::move(parameter));
    return m_owned.back().get();
}

bool Exporter::setParameter(VRayMaya::PluginInstance* plugin, VUtils::VRayPluginParameter* parameter)
{
    if (!plugin || !parameter)
        return false;
    // A parameter the translator created itself is adopted here and later deleted by the exporter,
    // so it must come from new. The search keeps one made by the services, or attached before,
    // from being owned and deleted twice.
    auto const owned = std::find_if(m_owned.begin(), m_owned.end(), [&](auto const& p) { return p.get() == parameter; });
    if (owned == m_owned.end())
        m_owned.emplace_back(parameter);
    // The cast relies on the plug-in having come from newPlugin.
    static_cast<Instance*>(plugin)->parameters.push_back(parameter);
    return true;
}

VUtils::VRayPluginParameter* Exporter::newParameter(char const* name, int const* kind)
{
    if (!name || !kind || (*kind != 0 && *kind != 16))
        return nullptr;
    m_owned.push_back(
        std::make_unique<ValueParam>(name, *kind == 0 ? VUtils::paramtype_int : VUtils::paramtype_vector));
    return m_owned.back().get();
}

// Records the pointer without taking ownership; setParameter does that. Keys are made once
// translateGeometry has returned, so the parameter must still exist then.
void Exporter::registerAnimatedParameter(VUtils::VRayPluginParameter* parameter)
{
    if (parameter)
        m_animated.push_back(parameter);
}

bool Exporter::registerGeometryTranslator(char const* nodeType, VRayMaya::GeometryTranslatorCreator creator,
                                          VRayMaya::GeometryTranslatorDeleter deleter)
{
    if (!nodeType || !creator || !deleter)
        return false;
    // Registering a type again replaces its earlier creator and deleter.
    m_translators[nodeType] = {creator, deleter};
    return true;
}

bool Exporter::unregisterGeometryTranslator(char const* nodeType)
{
    // False for null or for a type that was not registered.
    return nodeType && m_translators.erase(nodeType) != 0;
}

} // namespace VRayMayaStandIn
