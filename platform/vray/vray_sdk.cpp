/*
 * Stands in for the renderer side of the plug-in interface and keeps a record of what a plug-in
 * does to it. Parameters are declared in a description, set as text by name, and copied into the
 * plug-in's own variables when a frame begins. The plug-ins created through the renderer's manager
 * are recorders: they keep the parameters handed to them and log the calls they get. Manager,
 * recorders, instances and progress callback write to one shared log, which Renderer exposes,
 * while describe() turns a recorded plug-in into text. Caches and values therefore have to be set
 * before frameBegin, and describe() has to run while the recorded parameters still exist.
 */
#include <cstring>
// The base classes of the plug-in interface stand-in and its recording
// renderer.
#include "vray_standin.h"
#include "vrayplugins.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>

namespace VUtils
{

PluginInterface::~PluginInterface() = default;
PluginBase::~PluginBase() = default;
// The end of the lookup chain: VRayStaticGeomSource passes an id it does not know to VRayPlugin,
// which passes it here, so an unsupported interface comes out as null.
PluginInterface* PluginBase::newInterface(InterfaceID) { return nullptr; }
ProgressCallback::~ProgressCallback() = default;
VRayAssetManager::~VRayAssetManager() = default;
VRayRenderer::~VRayRenderer() = default;
VRayPluginParameter::~VRayPluginParameter() = default;
VRayStaticGeometry::~VRayStaticGeometry() = default;
GeometryGenerator::~GeometryGenerator() = default;
VRayPluginManager::~VRayPluginManager() = default;
PluginDesc::~PluginDesc() = default;
LibDesc::~LibDesc() = default;

VRayAssetManager* getVRayAssetManager(VRayRenderer* renderer)
{
    return renderer ? renderer->getAssetManager() : nullptr;
}

void VRayPluginInterface::renderBegin(VRayRenderer*) {}
void VRayPluginInterface::renderEnd(VRayRenderer*) {}
void VRayPluginInterface::frameBegin(VRayRenderer*) {}
void VRayPluginInterface::frameEnd(VRayRenderer*) {}

// Fallbacks for a parameter that does not hold the kind of value asked for: the caller gets zero
// or an empty list, not a failure.
int VRayPluginParameter::getInt(int, double) { return 0; }
float VRayPluginParameter::getFloat(int, double) { return 0.0f; }
IntRefList VRayPluginParameter::getIntList(double) { return {}; }
FloatRefList VRayPluginParameter::getFloatList(double) { return {}; }
VectorRefList VRayPluginParameter::getVectorList(double) { return {}; }
ColorRefList VRayPluginParameter::getColorList(double) { return {}; }
std::vector<CharString> VRayPluginParameter::getStringList(double) { return {}; }
CharString VRayPluginParameter::getString(int, double) { return {}; }
PluginInterface* VRayPluginParameter::newInterface(InterfaceID) { return nullptr; }

// Keeps a private copy of the value, so the caller's text may go away afterwards. Null is stored
// as an empty text, which leaves m_text a terminated array in either case; the extra byte is the
// terminator.
DefStringParam::DefStringParam(char const* name, char const* value) : m_name(name)
{
    std::string const text = value ? value : "";
    m_text = new char[text.size() + 1];
    std::memcpy(m_text, text.c_str(), text.size() + 1);
}

DefStringParam::~DefStringParam() { delete[] m_text; }

DefHairMapChannelsParam::Keyframe& DefHairMapChannelsParam::keyframe(double time)
{
    for (Keyframe& key : keyframes)
        if (std::fabs(key.time - time) <= 1e-6)
            return key;
    keyframes.push_back(Keyframe{time, {}});
    return keyframes.back();
}

namespace
{

// Fills what all parameter types have in common. Each addParam function then sets the one default
// that belongs to its type on the entry it has just appended.
VRayParameterListDesc::Entry entry(char const* name, VRayParameterType type, int count, char const* uiText)
{
    VRayParameterListDesc::Entry e;
    e.name = name;
    e.type = type;
    e.count = count;
    e.uiText = uiText ? uiText : "";
    return e;
}

// Accepts a text only if the whole of it is a number: "1.5" passes, "1.5x" stops at the x and
// fails. The empty text needs its own test because strtof leaves end on the terminator there too.
// The value is overwritten even on failure, so use it only after a true result.
bool readFloat(CharString const& text, float& value)
{
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

} // namespace

// A count of 0 declares a list; setValueText then takes the text unchecked. Duplicate names are
// not refused here, and find() answers with the first.
void VRayParameterListDesc::addParamFloat(char const* name, float value, int count, char const* uiText)
{
    entries.push_back(entry(name, paramtype_float, count, uiText));
    entries.back().floatDefault = value;
}

void VRayParameterListDesc::addParamInt(char const* name, int value, int count, char const* uiText)
{
    entries.push_back(entry(name, paramtype_int, count, uiText));
    entries.back().intDefault = value;
}

// The default goes into intDefault as 0 or 1, because a bool parameter is delivered through an int
// cache.
void VRayParameterListDesc::addParamBool(char const* name, bool value, int count, char const* uiText)
{
    entries.push_back(entry(name, paramtype_bool, count, uiText));
    entries.back().intDefault = value ? 1 : 0;
}

void VRayParameterListDesc::addParamString(char const* name, char const* value, int count, char const* uiText)
{
    entries.push_back(entry(name, paramtype_string, count, uiText));
    entries.back().stringDefault = value ? value : "";
}

void VRayParameterListDesc::addParamVector(char const* name, Vector const& value, int count, char const* uiText)
{
    entries.push_back(entry(name, paramtype_vector, count, uiText));
    entries.back().vectorDefault = value;
}

// Null when the name is null or was not declared, which is how the callers detect an unknown
// parameter.
VRayParameterListDesc::Entry const* VRayParameterListDesc::find(char const* name) const
{
    for (Entry const& e : entries)
        if (name && e.name == name)
            return &e;
    return nullptr;
}

VRayParameterList::VRayParameterList(VRayParameterListDesc const& desc) : m_desc(desc) {}

// Registers the variable that fillCaches() will write for a parameter. Only the address is kept,
// so the variable must live as long as caches are filled. Nothing is written yet. The name must be
// declared already, otherwise the result is false. The type of the variable is not compared with
// the declared type, and a second registration with the same name and variable type replaces the
// first.
#define QUOR_VRAY_CACHE(Type, field)                                                                            \
    bool VRayParameterList::setParamCache(char const* name, Type* cache)                                        \
    {                                                                                                           \
        if (!m_desc.find(name) || !cache)                                                                       \
            return false;                                                                                       \
        m_caches[name].field = cache;                                                                           \
        return true;                                                                                            \
    }
QUOR_VRAY_CACHE(float, f)
QUOR_VRAY_CACHE(int, i)
QUOR_VRAY_CACHE(CharString, s)
QUOR_VRAY_CACHE(Vector, v)
#undef QUOR_VRAY_CACHE

void VRayParameterList::fillCaches()
{
    for (auto const& [name, cache] : m_caches)
    {
        // Not tested for null: setParamCache registers a name only after finding it in the
        // description.
        VRayParameterListDesc::Entry const* e = m_desc.find(name.c_str());
        auto const set = m_values.find(name);
        bool const given = set != m_values.end();
        float number = 0.0f;
        // readFloat runs before number is read, so a text that is no single number falls back to
        // the default. The list text "1,2" is such a case: setValueText takes it for a list, but a
        // float cache receives the default.
        if (cache.f)
            *cache.f = given && readFloat(set->second, number) ? number : e->floatDefault;
        // Integers are parsed as floats and cut toward zero, so "2.9" gives 2 and "-2.9" gives -2.
        if (cache.i)
            *cache.i = given && readFloat(set->second, number) ? static_cast<int>(number) : e->intDefault;
        if (cache.s)
            *cache.s = given ? set->second : e->stringDefault;
        if (cache.v)
        {
            *cache.v = e->vectorDefault;
            // Left unset on purpose of the order: they are read only once sscanf has filled all
            // three. With fewer numbers the default assigned above stays.
            float x, y, z;
            if (given && std::sscanf(set->second.c_str(), "%f,%f,%f", &x, &y, &z) == 3)
                *cache.v = Vector(x, y, z);
        }
    }
}

// Checks the text against the declared type before storing it, so a refused text leaves the
// earlier value in place. The plug-in's variables do not change until the next fillCaches(). Types
// without a case of their own, strings among them, are stored unchecked.
bool VRayParameterList::setValueText(char const* name, CharString const& text)
{
    VRayParameterListDesc::Entry const* e = m_desc.find(name);
    if (!e)
        return false;
    float number = 0.0f;
    float x, y, z;
    char tail = 0;
    switch (e->type)
    {
    case paramtype_float:
        if (e->count == 0)
            break;   // lists are taken as they are
        [[fallthrough]];
    // A bool has to be written as a number: "1" is taken, "true" is refused.
    case paramtype_int:
    case paramtype_bool:
        if (!readFloat(text, number))
            return false;
        break;
    case paramtype_vector:
        // The final %c catches anything after the third number. "1,2,3" converts 3 items and
        // passes, "1,2,3x" converts 4 and "1,2" only 2, so both are refused. A trailing space
        // counts as a fourth item too.
        if (std::sscanf(text.c_str(), "%f,%f,%f%c", &x, &y, &z, &tail) != 3)
            return false;
        break;
    default: break;
    }
    m_values[name] = text;
    return true;
}

VRayPlugin::VRayPlugin(VRayParameterListDesc const& desc) : m_paramList(desc) {}
VRayPlugin::~VRayPlugin() = default;

// The cast selects which base the returned pointer refers to; a caller gets back to the wanted
// interface with dynamic_cast.
PluginInterface* VRayPlugin::newInterface(InterfaceID id)
{
    if (id == EXT_VRAY_PLUGIN)
        return static_cast<VRayPluginInterface*>(this);
    return PluginBase::newInterface(id);
}

// The point where values reach the plug-in's variables, once per frame. An override has to call
// this version to have its caches filled, and in renderBegin of the first frame they are not
// filled yet.
void VRayPlugin::frameBegin(VRayRenderer*)
{
    m_paramList.fillCaches();
}

PluginInterface* VRayStaticGeomSource::newInterface(InterfaceID id)
{
    if (id == EXT_STATIC_GEOM_SOURCE)
        return static_cast<StaticGeomSourceInterface*>(this);
    return VRayPlugin::newInterface(id);
}

// Gives equal texts the same id. Ids are positions in m_strings, so the first new text gets 0, the
// next 1, and repeating the first gives 0 again. Null is treated as the empty text.
int StringManager::getStringID(char const* text)
{
    CharString const key = text ? text : "";
    auto const found = m_ids.find(key);
    if (found != m_ids.end())
        return found->second;
    m_strings.push_back(key);
    return m_ids[key] = static_cast<int>(m_strings.size()) - 1;
}

// An id that was not handed out, negative or too large, gives an empty string.
CharString StringManager::getString(int id) const
{
    return id >= 0 && id < static_cast<int>(m_strings.size()) ? m_strings[static_cast<std::size_t>(id)] : CharString();
}

void* VRayStaticGeometry::getShadeData(void*) { return nullptr; }
void* VRayStaticGeometry::getShadeInstance(void*) { return nullptr; }

// Has to run before compileGeometry, which reads the attributes and the string manager. Both are
// kept as pointers, so the caller's objects must outlive the instance.
void BaseInstance::init(NewInstanceParameters const& parameters)
{
    m_renderID = parameters.renderID;
    m_visibilityFlags = parameters.visibilityFlags;
    m_userAttributes = parameters.userAttributes;
    m_stringManager = parameters.stringManager;
    m_objectID = parameters.objectID;
}

void BaseInstance::compileGeometry(VRayRenderer*, RayServerInterface*, Transform const* transforms, double const*,
                                   int count)
{
    // Copies the transforms, so the caller's array is needed only during the call. A null array or
    // a count of 0 or less makes an empty range and clears what was stored before.
    m_transforms.assign(transforms, transforms + (transforms && count > 0 ? count : 0));
}

void BaseInstance::clearGeometry(VRayRenderer*, RayServerInterface*) {}

} // namespace VUtils

// --- The recording renderer

namespace VRayStandIn
{

using namespace VUtils;

namespace
{

// Both lists are only appended to, so a reader can remember how far it got and continue from that
// index. Everything that records holds a reference to this one object, which keeps events from
// different plug-ins in the order they happened.
struct Log
{
    std::vector<std::string> events;
    std::vector<std::string> progress;
};

// What a renderer's plug-in compiles for one instance.
class RecordedGeometry : public BaseInstance
{
public:
    RecordedGeometry(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void compileGeometry(VRayRenderer* renderer, RayServerInterface* rayServer, Transform const* transforms,
                         double const* times, int count) override
    {
        BaseInstance::compileGeometry(renderer, rayServer, transforms, times, count);
        // One compile makes one event, with only the offset of each transform. Two motion times at
        // the origin for a plug-in named "hair" give "compile hair transforms 2 [0 0 0] [0 0 0]".
        std::ostringstream text;
        text << "compile " << m_name << " transforms " << count;
        for (int i = 0; i < count; ++i)
            text << " [" << transforms[i].offs.x << ' ' << transforms[i].offs.y << ' ' << transforms[i].offs.z
                 << "]";
        if (m_userAttributes)
        {
            // Attributes are keyed by string id; without a string manager the bare id is printed
            // in place of the name.
            text << " user attributes";
            for (auto const& [id, value] : *m_userAttributes)
                text << ' ' << (m_stringManager ? m_stringManager->getString(id) : std::to_string(id)) << '('
                     << value.components[0] << ' ' << value.components[1] << ' ' << value.components[2] << ' '
                     << value.components[3] << ')';
        }
        m_log.events.push_back(text.str());
    }
    void clearGeometry(VRayRenderer*, RayServerInterface*) override { m_log.events.push_back("clear " + m_name); }
    void updateMaterial(MaterialInterface*, BSDFInterface*, int, VolumetricInterface*, LightList*, int) override
    {
        m_log.events.push_back("updateMaterial " + m_name);
    }

private:
    Log& m_log;
    std::string m_name;
};

// Plays the part of a renderer plug-in without making geometry. It does not own its parameters:
// the pointers are stored and not deleted here, so whoever sets them must keep them alive until
// they have been described or looked up.
class RecordingPlugin : public Plugin, public StaticGeomSourceInterface
{
public:
    RecordingPlugin(Log& log, std::string type, std::string name)
        : type(std::move(type)), name(std::move(name)), m_log(log)
    {
    }
    PluginInterface* newInterface(InterfaceID id) override
    {
        if (id == EXT_STATIC_GEOM_SOURCE)
            return static_cast<StaticGeomSourceInterface*>(this);
        if (id == EXT_VRAY_PLUGIN)
            return static_cast<VRayPluginInterface*>(this);
        return nullptr;
    }
    PluginBase* getPlugin() override { return this; }
    bool setParameter(VRayPluginParameter* parameter) override
    {
        if (!parameter)
            return false;
        // A parameter with a known name takes over the old one's place, so each name is listed
        // once, in the order of first setting. The replaced object is dropped, not deleted.
        for (VRayPluginParameter*& p : parameters)
            if (std::string(p->getName()) == parameter->getName())
            {
                p = parameter;
                return true;
            }
        parameters.push_back(parameter);
        return true;
    }
    VRayPluginParameter* getParameter(char const* wanted) override
    {
        for (VRayPluginParameter* p : parameters)
            if (std::string(p->getName()) == wanted)
                return p;
        return nullptr;
    }
    void frameBegin(VRayRenderer*) override { m_log.events.push_back("frameBegin " + name); }
    void frameEnd(VRayRenderer*) override { m_log.events.push_back("frameEnd " + name); }
    VRayStaticGeometry* newInstance(NewInstanceParameters const& parameters) override
    {
        m_log.events.push_back("newInstance " + name);
        auto* geometry = new RecordedGeometry(m_log, name);
        // Attributes and ids are handed over before the caller sees the instance, so it can be
        // compiled at once. The caller gives it back through deleteInstance.
        geometry->init(parameters);
        return geometry;
    }
    void deleteInstance(VRayStaticGeometry* geometry) override
    {
        m_log.events.push_back("deleteInstance " + name);
        delete geometry;
    }

    std::string type;
    std::string name;
    std::vector<VRayPluginParameter*> parameters;

private:
    Log& m_log;
};

// Creates and owns the recorded plug-ins. A plug-in lives until deletePlugin or until the renderer
// is destroyed.
class Manager : public VRayPluginManager, public PluginManagerInterface
{
public:
    explicit Manager(Log& log) : m_log(log) {}
    Plugin* newPlugin(char const* type, char const* name) override
    {
        std::string const t = type ? type : "";
        // Only these two types can be made. Any other is logged and answered with null, which the
        // calling plug-in has to handle.
        if (t != "GeomMayaHair" && t != "GeomStaticMesh")
        {
            m_log.events.push_back("refused plug-in type " + t);
            return nullptr;
        }
        // The counter moves only for plug-ins without a name and is shared by both types: an
        // unnamed GeomStaticMesh becomes "GeomStaticMesh@1" and an unnamed GeomMayaHair after it
        // "GeomMayaHair@2". Deleting does not give numbers back. Names passed in are not checked
        // for duplicates.
        std::string const n = name && *name ? name : t + "@" + std::to_string(++m_made);
        plugins.push_back(std::make_unique<RecordingPlugin>(m_log, t, n));
        m_log.events.push_back("create " + t + " " + n);
        // The pointer stays valid while the vector grows, because the vector moves the unique_ptrs
        // and not the plug-ins.
        return plugins.back().get();
    }
    void deletePlugin(Plugin* plugin) override
    {
        // Searches by address, so a pointer that is not in the list is logged and not freed. The
        // event is written before erase because the name dies with the plug-in.
        for (auto it = plugins.begin(); it != plugins.end(); ++it)
            if (it->get() == plugin)
            {
                m_log.events.push_back("delete " + (*it)->name);
                plugins.erase(it);
                return;
            }
        m_log.events.push_back("delete of an unknown plug-in");
    }
    VRayPluginManager* getPluginManager() override { return this; }
    PluginBase* getPlugin() override { return nullptr; }

    std::vector<std::unique_ptr<RecordingPlugin>> plugins;

private:
    Log& m_log;
    int m_made = 0;
};

class Progress : public ProgressCallback
{
public:
    explicit Progress(Log& log) : m_log(log) {}
    void info(char const* format, ...) override
    {
        va_list args;
        va_start(args, format);
        add("info: ", format, args);
        va_end(args);
    }
    void error(char const* format, ...) override
    {
        va_list args;
        va_start(args, format);
        // The prefix is more than decoration: the command-line tool finds errors by messages that
        // start with "error: " and sets its exit status by them.
        add("error: ", format, args);
        va_end(args);
    }

private:
    // Takes a va_list because variable arguments cannot be passed on directly. Messages longer
    // than 8191 characters are cut to fit the buffer. Each is both stored and shown at once on
    // standard error.
    void add(char const* kind, char const* format, va_list args)
    {
        char buffer[8192];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        m_log.progress.push_back(std::string(kind) + buffer);
        std::cerr << "[vray] " << kind << buffer << std::endl;
    }
    Log& m_log;
};

// Paths are read as they are; a relative path is taken from the current folder.
class Assets : public VRayAssetManager
{
public:
    CharString resolvePath(char const* path, ProgressCallback*) override { return path ? path : ""; }
};

// Prints the number of values at one time and then the first of them. The type is taken from
// element 0; types other than int, float and vector print nothing.
void printValues(std::ostream& out, VRayPluginParameter& p, double time, std::size_t maxValues)
{
    VRayParameterType const type = p.getType(0, time);
    // A maximum of 0 means no limit. With 20 values and a maximum of 8, eight are printed and tail
    // adds ", ..."; with 5 values all are printed and tail adds nothing.
    auto limit = [maxValues](long count) {
        return maxValues == 0 ? count : std::min<long>(count, static_cast<long>(maxValues));
    };
    auto tail = [&out](long shown, long count) {
        if (shown < count)
            out << ", ...";
    };
    if (type == paramtype_int)
    {
        IntRefList const list = p.getIntList(time);
        out << " (" << list.count() << ")";
        for (long i = 0; i < limit(list.count()); ++i)
            out << (i ? ", " : " ") << list[i];
        tail(limit(list.count()), list.count());
    }
    else if (type == paramtype_float)
    {
        FloatRefList const list = p.getFloatList(time);
        out << " (" << list.count() << ")";
        for (long i = 0; i < limit(list.count()); ++i)
            out << (i ? ", " : " ") << list[i];
        tail(limit(list.count()), list.count());
    }
    else if (type == paramtype_vector)
    {
        VectorRefList const list = p.getVectorList(time);
        out << " (" << list.count() << ")";
        for (long i = 0; i < limit(list.count()); ++i)
            out << (i ? ", " : " ") << list[i].x << ' ' << list[i].y << ' ' << list[i].z;
        tail(limit(list.count()), list.count());
    }
}

} // namespace

struct Renderer::State
{
    // Must stay the first member: manager and progress take a reference to it when they are
    // constructed, and since members are destroyed in reverse order it also outlives the plug-ins
    // the manager owns.
    Log log;
    Manager manager{log};
    Progress progress{log};
    Assets assets;
    bool withProgress = true;
    bool withManager = true;
};

Renderer::Renderer(bool withProgress, bool withManager) : m_state(new State)
{
    m_state->withProgress = withProgress;
    m_state->withManager = withManager;
}

// Also destroys the recorded plug-ins still held by the manager, so pointers obtained from
// plugins() end here.
Renderer::~Renderer() { delete m_state; }

// Null when the renderer was built without progress, so that a plug-in can be run against a
// renderer that offers no callback.
ProgressCallback* Renderer::getProgressCallback() const
{
    return m_state->withProgress ? &m_state->progress : nullptr;
}

VRayAssetManager* Renderer::getAssetManager() const { return &m_state->assets; }

PluginInterface* Renderer::newInterface(InterfaceID id)
{
    // The manager is the only interface offered; switched off, it looks to the plug-in like any
    // unknown id.
    return id == EXT_PLUGIN_MANAGER && m_state->withManager ? &m_state->manager : nullptr;
}

// References to the live lists, not copies: entries added later show up through them, so a loop
// should ask for the size again each time.
std::vector<std::string> const& Renderer::events() const { return m_state->log.events; }
std::vector<std::string> const& Renderer::progressMessages() const { return m_state->log.progress; }

// A snapshot in order of creation. The list itself does not change later, but its pointers are
// valid only until the plug-in is deleted.
std::vector<Plugin*> Renderer::plugins() const
{
    std::vector<Plugin*> out;
    for (auto const& p : m_state->manager.plugins)
        out.push_back(p.get());
    return out;
}

std::string const& Renderer::pluginType(Plugin* plugin) const
{
    // Unchecked cast: the plug-in must come from this renderer's manager, as those returned by
    // plugins() do. The same holds for pluginName and describe.
    return static_cast<RecordingPlugin*>(plugin)->type;
}

std::string const& Renderer::pluginName(Plugin* plugin) const
{
    return static_cast<RecordingPlugin*>(plugin)->name;
}

std::string Renderer::describe(Plugin* plugin, std::vector<double> const& times, std::size_t maxValues) const
{
    auto* recorded = static_cast<RecordingPlugin*>(plugin);
    std::ostringstream out;
    out << "plugin " << recorded->type << " \"" << recorded->name << "\"\n";
    for (VRayPluginParameter* p : recorded->parameters)
    {
        out << "  " << p->getName();
        // Count and type in the heading come from the first motion time, or from time 0 when no
        // times are given. In the latter case a list prints its heading without values.
        int const count = p->getCount(times.empty() ? 0.0 : times.front());
        VRayParameterType const type = p->getType(0, times.empty() ? 0.0 : times.front());
        // The parameter classes with a layout of their own are tried first, since the count and
        // value getters below would not show their channels or texts.
        if (auto* channels = dynamic_cast<DefMapChannelsParam*>(p))
        {
            out << " map channels " << channels->channels.size();
            for (auto const& c : channels->channels)
                out << " [" << c.index << ": faces " << c.faces.size() << " vertices " << c.verts.size() << "]";
        }
        else if (auto* hair = dynamic_cast<DefHairMapChannelsParam*>(p))
        {
            out << " hair map channels, keyframes " << hair->keyframes.size();
            for (auto const& key : hair->keyframes)
                for (auto const& c : key.channels)
                    out << " [" << c.index << " " << c.name << ": counts " << c.counts.size() << " values "
                        << c.verts.size() << "]";
        }
        else if (auto* strings = dynamic_cast<DefStringListParam*>(p))
        {
            out << " strings";
            for (CharString const& s : strings->strings)
                out << " \"" << s << "\"";
        }
        else if (count < 0)
        {
            // A negative count marks a single value, in contrast to a list, which may have 0
            // elements. It is read once at time 0 and not for each motion time.
            if (type == paramtype_int)
                out << " int " << p->getInt(0, 0.0);
            else
                out << " float " << p->getFloat(0, 0.0);
        }
        else
        {
            out << " list type " << int(type) << " count " << count;
            for (double t : times)
            {
                // Each time gets its own line with its own count, so a list whose length changes
                // during the motion can be seen even though the heading shows only the first
                // count.
                out << "\n    time " << t << ":";
                printValues(out, *p, t, maxValues);
            }
        }
        out << "\n";
    }
    return out.str();
}

} // namespace VRayStandIn
