// The stand-in integration: registration, the translator bases over the
// Arnold stand-in's universe, the attribute helpers and the export session.
#include "mtoa_standin.h"

#include <dlfcn.h>

#include <cctype>
#include <mutex>

#include <maya/MAnimControl.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MMatrix.h>
#include <maya/MPlugArray.h>
#include <maya/MSelectionList.h>
#include <maya/MTime.h>

namespace
{

// The raw parameter name is kept beside the derived attribute name because addMadeAttributes
// chooses the value type by it.
struct MadeAttribute
{
    std::string nodeType;
    std::string name;
    std::string parameter;
};

// Guards the list returned by made() and must be held for every access to it. Being
// function-local, both are built on first use, so helpers may run during static initialization.
std::mutex& madeLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<MadeAttribute>& made()
{
    static std::vector<MadeAttribute> attributes;
    return attributes;
}

// Gives the node the attributes the helpers made for its type, as the
// integration does for every node of an extended type.
void addMadeAttributes(MObject const& node)
{
    MFnDependencyNode fn(node);
    std::string const type = fn.typeName().asChar();
    std::vector<MadeAttribute> attributes;
    {
        std::lock_guard<std::mutex> guard(madeLock());
        // The list is copied so that the lock is free before any host call. The mutex is not
        // recursive, so a callback that reached MakeInput under the lock would deadlock.
        attributes = made();
    }
    for (MadeAttribute const& attribute : attributes)
    {
        // Skipping attributes that already exist lets the same node be exported repeatedly.
        if (attribute.nodeType != type || fn.hasAttribute(attribute.name.c_str()))
            continue;
        MFnNumericData::Type unit = MFnNumericData::kFloat;
        if (attribute.parameter == "mode")
            unit = MFnNumericData::kInt;
        else if (attribute.parameter == "disp_autobump")
            unit = MFnNumericData::kBoolean;
        else if (attribute.parameter == "disp_map")
            continue;   // a connection, not a value
        MFnNumericAttribute numeric;
        MObject const object = numeric.create(attribute.name.c_str(), attribute.name.c_str(), unit, 0.0);
        fn.addAttribute(object);
    }
}

} // namespace

// --- Attribute helpers

CBaseAttrHelper::CBaseAttrHelper(AtNodeEntry const* entry, char const* prefix)
    : m_entry(entry), m_prefix(prefix ? prefix : "")
{
}

// Each underscore is dropped and raises the next letter, as does the start of the name, so
// "disp_map" becomes "aiDispMap". A null or empty parameter gives just "ai".
std::string CBaseAttrHelper::attributeName(char const* parameter) const
{
    std::string name = "ai";
    bool upper = true;
    for (char const* c = parameter; c && *c; ++c)
    {
        if (*c == '_')
        {
            upper = true;
            continue;
        }
        // toupper is undefined for negative values, which a plain char may hold, hence the cast to
        // unsigned char.
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        upper = false;
    }
    return name;
}

void CBaseAttrHelper::MakeInput(char const*) {}

CExtensionAttrHelper::CExtensionAttrHelper(MString const& nodeType, AtNodeEntry const* entry, char const* prefix)
    : CBaseAttrHelper(entry, prefix), m_nodeType(nodeType)
{
}

void CExtensionAttrHelper::MakeInput(char const* parameter)
{
    if (!parameter)
        return;
    // The lock covers both the search and the append, so two threads cannot add the same attribute
    // twice.
    std::lock_guard<std::mutex> guard(madeLock());
    MadeAttribute const attribute{m_nodeType.asChar(), attributeName(parameter), parameter};
    // Duplicates are matched on the derived name, not the parameter, so the first parameter to
    // yield a name on a node type keeps it.
    for (MadeAttribute const& existing : made())
        if (existing.nodeType == attribute.nodeType && existing.name == attribute.name)
            return;
    made().push_back(attribute);
}

// --- Extension

MStatus CExtension::Requires(MString const& plugin)
{
    // The requirement is only recorded, in call order and with repeats kept; no plug-in is loaded
    // here.
    m_required.push_back(plugin.asChar());
    return MStatus::kSuccess;
}

MStatus CExtension::RegisterTranslator(MString const& mayaTypeName, MString const& translatorName,
                                       TCreatorFunction creator, TNodeInitFunction nodeInitializer)
{
    // A creator is mandatory because exportNode calls it without a test. The initializer may be
    // null, and initializeNodeTypes then passes over the entry.
    if (!creator)
        return MStatus::kInvalidParameter;
    m_translators.push_back({mayaTypeName.asChar(), translatorName.asChar(), creator, nodeInitializer});
    return MStatus::kSuccess;
}

// --- Translators

void CNodeTranslator::NodeChanged(MObject&, MPlug&) { ++m_baseChanges; }

// Names the Arnold node after the host node, with the tag after an "@": "shape1" with tag "disp"
// gives "shape1@disp". Nodes that were made are stored under their tag, the untagged one under an
// empty key, for GetArnoldNode to find.
AtNode* CNodeTranslator::AddArnoldNode(char const* type, char const* tag)
{
    std::string name = GetMayaNodeName().asChar();
    if (tag)
        name += std::string("@") + tag;
    AtNode* const node = AiNode(m_universe, AtString(type), AtString(name.c_str()), nullptr);
    if (node)
        m_nodes.emplace_back(tag ? tag : "", node);
    return node;
}

// The first node added under a tag wins, and null and "" mean the same tag.
AtNode* CNodeTranslator::GetArnoldNode(char const* tag) const
{
    std::string const key = tag ? tag : "";
    for (auto const& entry : m_nodes)
        if (entry.first == key)
            return entry.second;
    return nullptr;
}

MString CNodeTranslator::GetMayaNodeName() const { return MFnDependencyNode(m_object).name(); }

double const* CNodeTranslator::GetMotionFrames(unsigned int& count) const
{
    // The pointer leads into the translator's own vector, so it must not be kept beyond the
    // translator's life. exportNode sees to it that there is at least one frame.
    count = static_cast<unsigned int>(m_motionFrames.size());
    return m_motionFrames.data();
}

AtNode* CNodeTranslator::ExportConnectedNode(MPlug const& plug)
{
    if (plug.isNull())
        return nullptr;
    MPlugArray sources;
    plug.connectedTo(sources, true, false);
    if (sources.length() == 0)
        return nullptr;
    // Nothing in the stand-in translates shading networks.
    return nullptr;
}

MPlug CNodeTranslator::FindMayaPlug(MString const& name) const
{
    MFnDependencyNode fn(m_object);
    // Testing first turns an unknown name into a null plug that callers can check with isNull().
    if (!fn.hasAttribute(name))
        return MPlug();
    return fn.findPlug(name, true);
}

void CNodeTranslator::SetUpdateMode(int mode) { m_updateMode = mode; }

// Uses the host's world matrix at its current time, which exportNode sets before each step. Row
// and column order are unchanged.
AtMatrix CDagTranslator::GetMatrix()
{
    float values[4][4];
    m_dagPath.inclusiveMatrix().get(values);
    AtMatrix matrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix.data[r][c] = values[r][c];
    return matrix;
}

void CDagTranslator::ExportMatrix(AtNode*)
{
    // GetMatrix is virtual, so a translator that overrides it changes what is recorded here too.
    m_exportedMatrices.push_back(GetMatrix());
}

void CShapeTranslator::ProcessRenderFlags(AtNode*) {}

void CShapeTranslator::ExportLightLinking(AtNode*) {}

void CShapeTranslator::MakeCommonAttributes(CBaseAttrHelper&) {}

// Follows the instance's element of instObjGroups to its destinations and returns the first that
// sits on a shading engine. The plug returned therefore belongs to the shading engine, not to
// dagNode. A missing attribute, a failed lookup or no such connection gives a null plug.
MPlug CShapeTranslator::GetNodeShadingGroup(MObject const& dagNode, int instanceNumber)
{
    MStatus status;
    MFnDependencyNode fn(dagNode);
    if (!fn.hasAttribute("instObjGroups"))
        return MPlug();
    MPlug groups = fn.findPlug("instObjGroups", true, &status);
    if (!status)
        return MPlug();
    MPlug const element = groups.elementByLogicalIndex(static_cast<unsigned int>(instanceNumber), &status);
    if (!status)
        return MPlug();
    MPlugArray destinations;
    element.connectedTo(destinations, false, true);
    for (unsigned int i = 0; i < destinations.length(); ++i)
        if (destinations[i].node().hasFn(MFn::kShadingEngine))
            return destinations[i];
    return MPlug();
}

// --- Stand-in session

namespace MtoaStandIn
{

std::vector<std::string> madeAttributes()
{
    std::lock_guard<std::mutex> guard(madeLock());
    std::vector<std::string> names;
    for (MadeAttribute const& attribute : made())
        names.push_back(attribute.nodeType + "." + attribute.name);
    return names;
}

LoadedExtension::LoadedExtension(std::string const& path) : m_extension(path)
{
    // RTLD_NOW makes unresolved symbols fail here and not in the middle of an export; RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library)
    {
        // dlerror clears its message when read, so it is called once and the result kept.
        char const* const reason = dlerror();
        m_error = reason ? reason : "cannot load " + path;
        return;
    }
    auto const init = reinterpret_cast<ExtensionInitFunction>(dlsym(m_library, "initializeExtension"));
    // Both entry points are checked before either runs, so no library is initialized that could
    // not be shut down again.
    if (!init || !dlsym(m_library, "deinitializeExtension"))
    {
        m_error = path + " is not an extension (initializeExtension and deinitializeExtension are needed)";
        dlclose(m_library);
        // A null handle makes loaded() false and stops the destructor from closing the library
        // twice.
        m_library = nullptr;
        return;
    }
    init(m_extension);
}

LoadedExtension::~LoadedExtension()
{
    if (!m_library)
        return;
    // Deinitialization has to come before dlclose, which may unmap its code.
    if (auto const deinit = reinterpret_cast<ExtensionDeinitFunction>(dlsym(m_library, "deinitializeExtension")))
        deinit(m_extension);
    dlclose(m_library);
}

void LoadedExtension::initializeNodeTypes()
{
    for (CExtension::Translator const& translator : m_extension.translators())
        if (translator.initializer)
        {
            CAbTranslator context;
            context.name = translator.name.c_str();
            context.maya = translator.mayaType.c_str();
            context.provider = m_extension.file().c_str();
            translator.initializer(context);
        }
}

Session::Session(CExtension& extension, AtUniverse* universe) : m_extension(extension), m_universe(universe) {}

// The translator's destructor may live in the extension library, so a session must be destroyed
// before its LoadedExtension.
Session::~Session() { delete m_translator; }

AtNode* Session::exportNode(std::string const& nodeName, double exportFrame, std::vector<double> const& motionFrames)
{
    MSelectionList list;
    MObject node;
    // This return and the one for an unserved type leave the translator of the previous export in
    // place, so translator() may still show the earlier node's.
    if (!list.add(nodeName.c_str()) || !list.getDependNode(0, node))
        return nullptr;
    std::string const type = MFnDependencyNode(node).typeName().asChar();
    CExtension::Translator const* found = nullptr;
    // The loop does not stop at a match, so the last translator registered for a type wins.
    for (CExtension::Translator const& translator : m_extension.translators())
        if (translator.mayaType == type)
            found = &translator;
    if (!found)
        return nullptr;
    // The attributes must exist before any translator code runs, so that FindMayaPlug can find
    // them.
    addMadeAttributes(node);

    // Each export replaces the translator, and pointers obtained earlier from translator() become
    // invalid here.
    delete m_translator;
    m_translator = static_cast<CNodeTranslator*>(found->creator());
    if (!m_translator)
        return nullptr;
    // These fields are filled before Init, since the translator's methods read the node, universe
    // and frames from them.
    m_translator->m_object = node;
    m_translator->m_name = found->name.c_str();
    m_translator->m_universe = m_universe;
    m_translator->m_exportFrame = exportFrame;
    // With no motion frames the export frame stands in, so Export runs exactly once.
    m_translator->m_motionFrames = motionFrames.empty() ? std::vector<double>{exportFrame} : motionFrames;
    auto* const dag = dynamic_cast<CDagTranslator*>(m_translator);
    // Translators not derived from CDagTranslator have no path to fill.
    if (dag)
        MDagPath::getAPathTo(node, dag->m_dagPath);

    m_translator->Init();
    AtNode* const main = m_translator->CreateArnoldNodes();
    std::vector<double> const& frames = m_translator->m_motionFrames;
    bool const motion = m_translator->RequiresMotionData();
    for (std::size_t step = 0; step < frames.size(); ++step)
    {
        // With frames 9.75, 10 and 10.25, a translator that needs motion gets Export at 9.75 and
        // ExportMotion at the other two; one that does not gets only Export at 9.75.
        if (step > 0 && !motion)
            break;
        // The time is set before the export call so that plugs and matrices read during it belong
        // to this step.
        MAnimControl::setCurrentTime(MTime(frames[step], MTime::uiUnit()));
        if (dag)
            dag->m_step = static_cast<int>(step);
        if (step == 0)
            m_translator->Export(main);
        else
            m_translator->ExportMotion(main);
    }
    m_translator->PostExport(main);
    return main;
}

} // namespace MtoaStandIn
