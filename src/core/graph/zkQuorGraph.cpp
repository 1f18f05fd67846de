/*
 * Keeps live node and sampler instances in step with an XML description of a graph. Loading from a
 * cache, from XML or from Base64 fills the description first; refresh then creates or drops
 * instances by element ID and writes names, connections and parameter values into them. Globals
 * are metadata inside the description, while variables are attributes of one reserved object in
 * the container. Nodes are handed a reference to their graph, so the graph has to be held by a
 * shared pointer before a load can create them; the static loaders and copy see to that.
 */
#include "graph/zkQuorGraph.h"
#include <boost/uuid/uuid.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <boost/algorithm/string/predicate.hpp>

#include "foundation/zkFilePath.h"
#include "foundation/zkLog.h"
#include "foundation/zkMurmurHash.h"
#include "foundation/zkString.h"
#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorSampler.h"
#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkGraphUpgrade.h"
#include "graph/zkGraphXml.h"
#include "graph/zkQuorGraphStatistics.h"
#include "io/zkGeoCacheManager.h"
#include "strands/zkQuorStrandSystem.h"

char const* const zkQuorGraph::kVariablesObjectName = "quor_variables_internal";

namespace
{

// The geometry type None keeps this object out of the Mesh sweep in emptyObjects, so variables
// survive it unless the caller asks for their removal.
std::shared_ptr<ZK::GeoObject> makeVariablesObject()
{
    return std::make_shared<ZK::GeoObject>(zkQuorGraph::kVariablesObjectName, ZK::GeometryType::None);
}

// The first element ID that the description's items give twice; empty when
// every ID is given once. Two elements of one ID would share one instance.
std::string repeatedElementId(pugi::xml_document const& document)
{
    ZK::GraphXml::IdIndex const index(document.child("quor-graph").child("items"));
    // An empty or nil ID names no element, so several elements may carry "-" without counting as a
    // repeat.
    pugi::xml_node const element = index.firstRepeated(
        [](std::string_view id) { return id.empty() || ZK::ID(std::string(id)).isNil(); });
    return element ? std::string(element.attribute("id").value()) : std::string();
}

// True for an ID text that does not read as an ID, which is what a damaged
// "id" or "value" attribute leaves: not empty, not "-" and not the nil ID
// written out.
bool isDamagedId(char const* text)
{
    std::string_view const view(text);
    if (view.empty() || view == "-" || !ZK::ID(std::string(view)).isNil())
        return false;
    // What arrives here reads as nil. Text made only of zeros, dashes and blanks is nil spelled
    // out and passes; one other character, as in "0000x", marks the text as damaged.
    return view.find_first_not_of("0- \t\n") != std::string_view::npos;
}

// The first damaged ID text of the description ("id" of any element, "value"
// of a ref), described for a message; empty when there is none.
std::string damagedId(pugi::xml_document const& document)
{
    std::string found;
    ZK::GraphXml::walkDescendants(document, [&](pugi::xml_node element) {
        char const* attribute = "id";
        if (!isDamagedId(element.attribute(attribute).value()))
        {
            // A sound "id" sends the check on to "value", but only for a ref, since other elements
            // keep free text there. The variable attribute is left naming the one at fault, which
            // the message below relies on.
            attribute = "value";
            if (!ZK::GraphXml::hasName(element, "ref") || !isDamagedId(element.attribute(attribute).value()))
                return false;
        }
        // The climb starts at the element itself, so a node with a damaged ID is named too.
        // Outside any node it runs past the document to the null node, and the message leaves the
        // name out.
        pugi::xml_node owner = element;
        while (owner && !ZK::GraphXml::hasName(owner, "node"))
            owner = owner.parent();
        found = std::string("the ") + attribute + " \"" + element.attribute(attribute).value() + "\" of a \"" +
                element.name() + "\" element" +
                (owner ? " of node \"" + std::string(owner.attribute("name").value()) + "\"" : std::string()) +
                " is not an ID";
        return true;
    });
    return found;
}

// The first point of a stored object's positions, or of the box corners a
// host's cache writer stores, that is not a finite number, in any sample;
// empty when every one is.
std::string nonFinitePoint(ZK::GeoObject const& object)
{
    for (char const* name : {"P", "boundingBoxMin", "boundingBoxMax"})
    {
        // None of the three names is required: one that the object does not give as vectors is
        // skipped.
        std::shared_ptr<ZK::Attribute<Imath::V3f>> const points = object.getAttributeAs<Imath::V3f>(name);
        if (!points)
            continue;
        std::vector<float> times;
        points->getSampleTimes(times);
        for (float time : times)
        {
            std::vector<Imath::V3f> const& values = points->readable(time);
            for (std::size_t i = 0; i < values.size(); ++i)
                if (!std::isfinite(values[i].x) || !std::isfinite(values[i].y) || !std::isfinite(values[i].z))
                {
                    std::ostringstream text;
                    text << "object '" << object.getName() << "': \"" << name << "\" holds " << values[i]
                         << " at element " << i << ", which is not a point";
                    return text.str();
                }
        }
    }
    return std::string();
}

// The elements and attributes a description gives a node and a parameter.
bool isOfNode(pugi::xml_node child)
{
    for (char const* name : {"config", "inputs", "outputs", "param", "custom-param", "metadata"})
        if (ZK::GraphXml::hasName(child, name))
            return true;
    // Comments and text between elements count as belonging to the node, so reportPassedOver stays
    // silent about them.
    return !ZK::GraphXml::isElement(child);
}

bool isOfParameter(pugi::xml_attribute attribute)
{
    for (char const* name : {"name", "id", "value", "attachment", "custom-label"})
        if (std::strcmp(attribute.name(), name) == 0)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and loading

zkQuorGraph::zkQuorGraph()
    : m_registry(zkQuorTypeRegistry::global()),
      m_latestStatistics(std::make_shared<zkQuorGraphStatistics>()),
      m_descriptionView(getNodeProperties()),
      m_editInterface(m_descriptionView)
{
    // The variables object is there from the start, so the const getter, which cannot add it, has
    // one to find.
    addObject(makeVariablesObject());
    m_descriptionView.initialize();
}

zkQuorGraph::~zkQuorGraph() = default;

std::shared_ptr<zkQuorGraph> zkQuorGraph::fromCache(std::string const& path)
{
    // The graph is made shared before it loads because initWithCache refuses a graph that no
    // shared pointer holds. On failure the half-made graph is dropped and the caller gets null.
    auto graph = std::make_shared<zkQuorGraph>();
    return graph->initWithCache(path) ? graph : nullptr;
}

bool zkQuorGraph::initWithCache(std::string const& path)
{
    // weak_from_this().lock() gives null for a graph that no shared pointer holds, where
    // shared_from_this() would throw, so the case can be logged and refused.
    std::shared_ptr<ZK::GeoContainer> const self = weak_from_this().lock();
    if (!self)
    {
        ZK_LOG_ERROR("A graph must be held by a shared pointer to load " + path);
        return false;
    }
    // Stored paths are resolved here, once: slashes, ${NAME} references and
    // the site's remapping rule.
    std::string const resolved = ZK::FilePath::resolve(path);
    std::shared_ptr<ZK::GeoContainer> const cached = ZK::GeoCacheManager::getInstance().request(resolved);
    if (!cached)
        return false;
    // The check runs on the cached container before anything is copied, so a refused cache leaves
    // this graph's objects and description as they were.
    std::string const fault = storedGraphFault(*cached, path);
    if (!fault.empty())
    {
        ZK_LOG_ERROR(fault);
        return false;
    }
    // The order of these steps matters. The copy brings the description in, the upgrade rewrites
    // it, and refresh builds instances from the upgraded form. reportPassedOver compares elements
    // with those instances, so it can only follow refresh.
    cached->deepCopy(self);
    m_cachePath = resolved;
    upgradeVersion();
    refresh();
    reportPassedOver("The graph of " + path);
    takeUUIDFromGlobals();
    return true;
}

// Returns a message for the first fault found, or an empty string when the cache can be loaded.
// The tests go from the kind of document through its IDs and stray text to the stored geometry, so
// the later ones can take for granted that a graph description is there.
std::string zkQuorGraph::storedGraphFault(ZK::GeoContainer const& cached, std::string const& path)
{
    pugi::xml_document const& document = cached.getNodeProperties();
    // A graph is stored as a "quor-graph" element, or in the unversioned
    // layout as a "quor" element and node elements that carry a type: a cache
    // with neither (no description, or a document of another kind) holds no
    // graph.
    pugi::xml_node const root = document.document_element();
    if (!root)
        return "Cannot load the graph of " + path + ": it holds no graph description";
    bool graph = false;
    // The search goes on past the first top-level element, because the unversioned layout puts
    // several side by side and the telling one may come later.
    for (pugi::xml_node top = document.first_child(); top && !graph; top = top.next_sibling())
        graph = top.type() == pugi::node_element &&
                (std::string(top.name()) == "quor-graph" || std::string(top.name()) == "quor" || top.attribute("type"));
    if (!graph)
        return "Cannot load the graph of " + path + ": its description is a \"" + root.name() +
               "\" document, not a graph";
    std::string const repeated = repeatedElementId(document);
    if (!repeated.empty())
        return "Cannot load the graph of " + path + ": its description gives the ID " + repeated +
               " to more than one element";
    std::string const damaged = damagedId(document);
    if (!damaged.empty())
        return "Cannot load the graph of " + path + ": " + damaged;
    int const texts = ZK::reportTextOutsideElements(document, "The graph of " + path);
    if (texts > 0)
        return "Cannot load the graph of " + path + ": its description holds " + std::to_string(texts) +
               (texts == 1 ? " text" : " texts") + " outside elements, what is left of damaged elements";
    // The stored inputs: what every evaluation would stop at, found before
    // any mode answers from them.
    for (std::shared_ptr<ZK::GeoObject> const& object : cached.objects())
    {
        // Strand data is examined only when the object's points are finite, and the first object
        // at fault ends the search.
        std::string fault = nonFinitePoint(*object);
        if (fault.empty())
            fault = zkQuorStrandSystem::storedFault(*object);
        if (!fault.empty())
            return "Cannot load the graph of " + path + ": " + fault;
    }
    return std::string();
}

// Logs what refresh passed over: foreign child elements of a node, parameters its instance lacks,
// foreign attributes on parameters, and inputs whose source does not exist. It only reports;
// neither the description nor an instance is changed, and the load still succeeds.
void zkQuorGraph::reportPassedOver(std::string const& where) const
{
    pugi::xml_node const items = m_descriptionView.items().handle();
    ZK::GraphXml::IdIndex const elements(items);
    ZK::GraphXml::walkDescendants(items, [&](pugi::xml_node element) {
        if (!ZK::GraphXml::hasName(element, "node"))
            return false;
        ZK::ID const id(element.attribute("id").value());
        ZK::QuorParameterContainer const* instance = nullptr;
        // Nodes and samplers are both "node" elements in the description but live in two maps, so
        // both are searched.
        if (auto const node = nodeInstances.find(id); node != nodeInstances.end())
            instance = node->second.get();
        else if (auto const sampler = samplerInstances.find(id); sampler != samplerInstances.end())
            instance = sampler->second.get();
        if (!instance)
            return false;   // no instance: its creation was reported
        std::string const node = where + ": node \"" + element.attribute("name").value() + "\"";
        for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
            if (!isOfNode(child))
                ZK_LOG_MESSAGE(node + " holds a \"" + child.name() + "\" element, which a node does not have; it "
                                      "is not read");
        for (pugi::xml_node param = element.child("param"); param; param = param.next_sibling("param"))
        {
            pugi::xml_attribute const name = param.attribute("name");
            if (name && !instance->getParameterPtr(name.value()))
                ZK_LOG_MESSAGE(node + " (" + element.attribute("type").value() + ") has no parameter \"" +
                               name.value() + "\": its value \"" + param.attribute("value").value() +
                               "\" is not used");
            // The attributes are checked for an unknown parameter as well, so a single "param"
            // element can give several messages.
            for (pugi::xml_attribute attribute = param.first_attribute(); attribute;
                 attribute = attribute.next_attribute())
                if (!isOfParameter(attribute))
                    ZK_LOG_MESSAGE(node + ": parameter \"" + name.value() + "\" carries \"" + attribute.name() +
                                   "\", which is no attribute of a parameter; it is not read");
        }
        // Counts only "ref" children, from 0, so the second ref is reported as input 1. A ref
        // without a source is merely unconnected and gives no message.
        int index = 0;
        for (pugi::xml_node ref = element.child("inputs").child("ref"); ref; ref = ref.next_sibling("ref"), ++index)
        {
            ZK::ID const source(ref.attribute("value").value());
            if (!source.isNil() && !elements.find(source))
                ZK_LOG_MESSAGE(node + ": input " + std::to_string(index) + " reads from " +
                               source.toAttributeString() +
                               ", which no element of the description holds; the input is unconnected");
        }
        // Returning false keeps the walk going, into nodes nested in this one as well.
        return false;
    });
}

std::shared_ptr<zkQuorGraph> zkQuorGraph::fromMetadata(std::string const& xml)
{
    // Unlike fromCache, this returns the graph even when the text could not be loaded; a caller
    // that must know the outcome calls initWithMetadata and tests its result.
    auto graph = std::make_shared<zkQuorGraph>();
    graph->initWithMetadata(xml, true);
    return graph;
}

bool zkQuorGraph::initWithMetadata(std::string const& xml, bool upgrade)
{
    // The result is only remembered here. Refresh runs after a failed load too, so the instances
    // match whatever the description holds by then.
    bool const loaded = m_descriptionView.loadXml(xml);
    if (upgrade)
        upgradeVersion();
    refresh();
    takeUUIDFromGlobals();
    return loaded;
}

bool zkQuorGraph::decode64(std::string text)
{
    std::string decoded;
    // Text that is not Base64 is refused before the description is touched, so the graph keeps its
    // present content.
    if (!ZK::String::base64_decode(text, decoded))
    {
        ZK_LOG_ERROR("Cannot read graph description: the text is not Base64");
        return false;
    }
    // The decoded text is taken as it stands, without the upgrade step that fromMetadata and
    // initWithCache include.
    return initWithMetadata(decoded, false);
}

std::string zkQuorGraph::encode64() const
{
    std::stringstream text;
    m_descriptionView.save(text);
    // str() returns a new copy on each call, so one local string supplies both the pointer and the
    // matching size, and outlives the encoding.
    std::string const xml = text.str();
    return ZK::String::base64_encode(reinterpret_cast<unsigned char const*>(xml.data()),
                                     static_cast<std::uint32_t>(xml.size()));
}

void zkQuorGraph::replaceMetadata(std::string const& xml)
{
    // Neither an upgrade nor a "uuid" global is applied here, so the graph keeps its own UUID.
    // Nodes whose ID and type occur again in the new text keep their instances.
    m_descriptionView.loadXml(xml);
    refresh();
}

void zkQuorGraph::upgradeVersion()
{
    // This works on the description alone, so the callers follow it with refresh to bring the
    // instances up to date.
    ZK::cleanGraphData(getNodeProperties());
}

// A malformed "uuid" global is reported and ignored: the graph keeps its own
// UUID and the load goes on.
void zkQuorGraph::takeUUIDFromGlobals()
{
    std::string const text = getGlobalString("uuid", std::string());
    if (text.empty())
        return;
    // The whole text must be one UUID: its 36 characters read back the same.
    ZK::ID const id(text);
    // The ID reader ignores what follows the 36th character and turns unreadable text into nil;
    // the size test catches the first case and the comparison the second. Case is ignored because
    // toString writes lower-case digits, so a valid "3F..." comes back as "3f...".
    if (text.size() != 36 || !boost::iequals(id.toString(), text))
    {
        ZK_LOG_ERROR("Ignoring the graph global \"uuid\": \"" + text + "\" is not a UUID");
        return;
    }
    boost::uuids::uuid uuid{};
    std::copy(id.bytes().begin(), id.bytes().end(), uuid.begin());
    setUUID(uuid);
}

std::shared_ptr<zkQuorGraph> zkQuorGraph::copy() const
{
    auto graph = std::make_shared<zkQuorGraph>();
    // The container's content is copied first, and refresh then builds nodes from the copied
    // description. Those nodes refer to the new graph, not to this one.
    deepCopy(graph);
    graph->m_cachePath = m_cachePath;
    graph->refresh();
    graph->takeUUIDFromGlobals();
    return graph;
}

// ---------------------------------------------------------------------------
// Refresh

namespace
{

// The output ref that an input ref or an attachment resolves to; invalid
// when the chain ends anywhere else.
ZK::QuorGraphRefDescription resolvedOutputRef(ZK::GraphXml::IdIndex const& elements, ZK::ID const& id)
{
    if (id.isNil())
        return {};
    // Refs that only pass a connection on are followed to the end: if the input names one ref, and
    // that ref's "value" names a second without a "value", the second is the result. Loops and
    // unknown IDs end in the null node.
    ZK::QuorGraphRefDescription const ref =
        ZK::QuorGraphElementDescription(ZK::GraphXml::resolveRefChain(elements, id)).asRef();
    // A chain can also end at an unconnected input or at an element that is no ref, and neither
    // can feed anything, so only an output is accepted.
    if (!ref.valid() || ref.ioType() != ZK::kIOOutput)
        return {};
    return ref;
}

// The description's elements by ID, built once for a whole refresh: the
// node elements (the first of each ID in document order) and every element
// for the resolution of ref chains.
struct RefreshIndex
{
    explicit RefreshIndex(pugi::xml_node items) : elements(items)
    {
        ZK::GraphXml::walkDescendants(items, [this](pugi::xml_node element) {
            if (ZK::GraphXml::hasName(element, "node"))
            {
                ZK::ID const id(element.attribute("id").value());
                // emplace refuses a second element of the same ID, so the first in document order
                // wins and order holds each ID once.
                if (nodes.emplace(id, element).second)
                    order.push_back(id);
            }
            return false;
        });
    }

    ZK::QuorGraphNodeDescription node(ZK::ID const& id) const
    {
        auto const it = nodes.find(id);
        return it == nodes.end() ? ZK::QuorGraphNodeDescription() : ZK::QuorGraphNodeDescription(it->second);
    }

    ZK::GraphXml::IdIndex elements;
    // These are handles into the document, not copies: removing an element while the index is in
    // use would leave its handle dangling.
    std::map<ZK::ID, pugi::xml_node> nodes;
    std::vector<ZK::ID> order;
};

} // namespace

// Works in three passes: drop node instances whose element is gone or has changed type, create
// what is missing, then write names, inputs and parameters. A node that still matches keeps its
// object, so pointers held elsewhere stay good. Creation is finished before any parameter is
// written, because a parameter may be attached to a sampler that comes later in the description.
void zkQuorGraph::refresh()
{
    // New nodes keep a reference to their graph, which only a shared graph can give.
    auto const self = std::static_pointer_cast<zkQuorGraph>(weak_from_this().lock());
    RefreshIndex const index(m_descriptionView.items().handle());
    // Starts with every described ID; the loop below takes out those whose instance can stay, and
    // what is left has to be created.
    std::set<ZK::ID> toCreate(index.order.begin(), index.order.end());

    // The loop header does not advance the iterator, because erase already returns the next one;
    // the branch that keeps an instance steps on by itself.
    for (auto it = nodeInstances.begin(); it != nodeInstances.end();)
    {
        if (!toCreate.count(it->first))
        {
            it = nodeInstances.erase(it);
            continue;
        }
        ZK::QuorGraphNodeDescription const element = index.node(it->first);
        if (it->second && element.type() == it->second->nodeTypeName())
        {
            toCreate.erase(it->first);
            ++it;
        }
        else
        {
            // An object cannot change its type, so it is dropped. Its ID stays in toCreate, and
            // the next loop makes a new instance of the new type.
            it = nodeInstances.erase(it);
        }
    }

    for (ZK::ID const& id : toCreate)
    {
        ZK::QuorGraphNodeDescription const element = index.node(id);
        std::string const typeName = element.type();
        // Each lookup depends on the one before, so a missing registry, an unregistered type and a
        // factory that gives nothing all arrive at the same test below. The node is then left out
        // and the others are still created.
        ZK::TypeInfo const* info = m_registry ? m_registry->getTypeInfo(typeName) : nullptr;
        std::shared_ptr<ZK::QuorTypeFactory> const factory = info ? m_registry->getFactory(typeName) : nullptr;
        std::shared_ptr<void> const instance = factory ? factory->instantiate() : nullptr;
        if (!instance)
        {
            ZK_LOG_ERROR("Failed to create node of unknown type: " + typeName);
            continue;
        }
        // info cannot be null here, since an instance only comes from a factory that was found
        // through it. Samplers are given no graph reference, so they are created even when no
        // shared pointer holds the graph.
        if (!self && info->kind != ZK::TypeInfo::kSampler)
        {
            ZK_LOG_ERROR("Cannot create node " + element.name() + ": the graph is not held by a shared pointer");
            continue;
        }
        if (info->kind == ZK::TypeInfo::kSampler)
        {
            // The factory returns an untyped pointer and this cast is not checked at run time. The
            // registered kind alone decides the class, so a type registered under the wrong kind
            // would be used as something it is not.
            auto sampler = std::static_pointer_cast<ZK::QuorSampler>(instance);
            sampler->initialize();
            samplerInstances[id] = sampler;
        }
        else
        {
            auto node = std::static_pointer_cast<zkQuorNode>(instance);
            node->setId(id);
            node->setGraph(self);
            nodeInstances[id] = node;
        }
    }

    for (auto const& entry : nodeInstances)
    {
        zkQuorNode& node = *entry.second;
        ZK::QuorGraphNodeDescription const element = index.node(entry.first);
        std::string const name = element.name();
        if (name != node.name())
            node.setName(name);
        ZK::QuorGraphIODescription const io = element.asIO();
        int const inputs = io.numInputs();
        for (int i = 0; i < inputs; ++i)
        {
            // Cleared first, so that a connection that was removed or no longer resolves does not
            // linger from the previous refresh.
            node.setInputDependency(i, ZK::ID());
            ZK::QuorGraphRefDescription const ref = resolvedOutputRef(index.elements, io.inputRef(i).value());
            // The dependency is the node that owns the output, not the output ref itself.
            if (ref.valid())
                node.setInputDependency(i, ref.ioOwner().id());
        }
        refreshParametersFromIndex(&node, element.asParameters(), index.elements);
    }

    for (auto const& entry : samplerInstances)
    {
        ZK::QuorSampler& sampler = *entry.second;
        ZK::QuorGraphNodeDescription const element = index.node(entry.first);
        std::string const name = element.name();
        if (name != sampler.name())
            sampler.setName(name);
        // A sampler takes its config from the element here; unlike a node, it has no inputs to
        // connect in this pass.
        sampler.setConfig(element.config());
        refreshParametersFromIndex(&sampler, element.asParameters(), index.elements);
    }
}

void zkQuorGraph::refreshParameters(ZK::QuorParameterContainer* target,
                                    ZK::QuorGraphParameterCollectionDescription parameters)
{
    if (!target)
        return;
    // This indexes the whole description for one set of parameters. Code that updates many should
    // build one index and call refreshParametersFromIndex, as refresh does.
    refreshParametersFromIndex(target, parameters, ZK::GraphXml::IdIndex(m_descriptionView.items().handle()));
}

void zkQuorGraph::refreshParametersFromIndex(ZK::QuorParameterContainer* target,
                                      ZK::QuorGraphParameterCollectionDescription parameters,
                                      ZK::GraphXml::IdIndex const& elements)
{
    // Only parameters that both sides know are written: one that the description does not mention
    // keeps its present value, and one that the target lacks is passed over.
    if (!target)
        return;
    // One walk over the "param" elements; of two of one name the first counts.
    // An element holds a few dozen: the names seen are a list, reused, and a
    // set once a description holds more than any node declares.
    constexpr std::size_t kListed = 64;
    thread_local std::vector<std::string_view> seen;
    // The views left from an earlier call may point into a document that is gone, so the list is
    // emptied before anything is compared. Its memory is kept for reuse, separately for each
    // thread.
    seen.clear();
    std::unordered_set<std::string_view> many;
    auto const firstOfItsName = [&](std::string_view name) {
        if (seen.size() < kListed)
        {
            if (std::find(seen.begin(), seen.end(), name) != seen.end())
                return false;
            seen.push_back(name);
            return true;
        }
        // Reached from the 65th distinct name on. The first such call copies the 64 listed names
        // into the set; from then on the list stays at 64, so further names are tested against the
        // set alone.
        if (many.empty())
            many.insert(seen.begin(), seen.end());
        return many.insert(name).second;
    };
    for (pugi::xml_node handle = parameters.handle().child("param"); handle; handle = handle.next_sibling("param"))
    {
        pugi::xml_attribute const nameAttribute = handle.attribute("name");
        if (!nameAttribute || !firstOfItsName(nameAttribute.value()))
            continue;
        std::shared_ptr<zkQuorParameter> const parameter = target->getParameterPtr(nameAttribute.value());
        if (!parameter)
            continue;
        ZK::QuorGraphParameterDescription const element(handle);
        switch (parameter->type())
        {
        case ZK::kParameterBoolean:
        {
            // A missing "value" attribute reads as empty text and so gives false. Only the exact
            // texts "true" and "1" give true; "True" does not.
            std::string const text = element.handle().attribute("value").value();
            bool const value = text == "true" || text == "1";
            if (value != parameter->asBoolean())
                parameter->setBoolean(value);
            break;
        }
        case ZK::kParameterString:
        {
            std::string const text = element.getValue<std::string>(std::string());
            if (text != parameter->asString())
                parameter->setString(text);
            break;
        }
        case ZK::kParameterInt:
        case ZK::kParameterFloat:
        case ZK::kParameterVector:
        case ZK::kParameterColor:
        case ZK::kParameterPoint:
        {
            // The numeric types share this path. If the attachment leads to an output of a known
            // sampler, the parameter takes its value from there, and the break leaves the switch
            // with the expression untouched. In all other cases control falls through to the
            // expression below.
            if (*handle.attribute("attachment").value() != '\0' && element.hasAttachment())
            {
                ZK::QuorGraphRefDescription const ref = resolvedOutputRef(elements, element.attachmentID());
                if (ref.valid())
                {
                    ZK::QuorGraphNodeDescription const owner = ref.ioOwner();
                    // The output may belong to a plain node, which is not in this map; the
                    // parameter then uses its expression.
                    auto const sampler = owner.valid() ? samplerInstances.find(owner.id()) : samplerInstances.end();
                    if (sampler != samplerInstances.end())
                    {
                        parameter->setSampler(sampler->second);
                        parameter->setSamplerOutput(ref.ioIndex());
                        break;
                    }
                }
            }
            // A sampler set by an earlier refresh would stay attached after its attachment left
            // the description, so it is removed before the expression is compared.
            parameter->setSampler(nullptr);
            std::string const text = element.getValue<std::string>(std::string());
            if (text != parameter->getExpr())
                parameter->setExpr(text);
            break;
        }
        default: break;
        }
    }
}

// ---------------------------------------------------------------------------
// Access

std::shared_ptr<zkQuorGraph> zkQuorGraph::asGraph()
{
    // shared_from_this throws std::bad_weak_ptr when no shared pointer holds the graph, so this is
    // not for a graph on the stack.
    return std::static_pointer_cast<zkQuorGraph>(shared_from_this());
}

std::shared_ptr<zkQuorNode> zkQuorGraph::getNode(ZK::ID const& id) const
{
    // Samplers are kept in a map of their own, so a sampler's ID gives null here; getSampler finds
    // it.
    auto const it = nodeInstances.find(id);
    return it == nodeInstances.end() ? nullptr : it->second;
}

std::shared_ptr<zkQuorNode> zkQuorGraph::getNode(std::string const& name) const
{
    // The name is looked up in the description and the instance by the ID found there. An element
    // that is a sampler, or whose node could not be created, therefore gives null.
    ZK::QuorGraphNodeDescription const element = m_descriptionView.items().getNodeByName(name, true);
    return element.valid() ? getNode(element.id()) : nullptr;
}

std::vector<std::shared_ptr<zkQuorNode>> zkQuorGraph::getNodes() const
{
    std::vector<std::shared_ptr<zkQuorNode>> nodes;
    nodes.reserve(nodeInstances.size());
    for (auto const& entry : nodeInstances)
        nodes.push_back(entry.second);
    return nodes;
}

std::vector<std::shared_ptr<zkQuorNode>> zkQuorGraph::getNodesOfType(std::string const& typeName) const
{
    std::vector<std::shared_ptr<zkQuorNode>> nodes;
    for (auto const& entry : nodeInstances)
        if (entry.second && entry.second->nodeTypeName() == typeName)
            nodes.push_back(entry.second);
    return nodes;
}

std::shared_ptr<ZK::QuorSampler> zkQuorGraph::getSampler(ZK::ID const& id) const
{
    auto const it = samplerInstances.find(id);
    return it == samplerInstances.end() ? nullptr : it->second;
}

std::shared_ptr<zkQuorNode> zkQuorGraph::rootNode() const
{
    std::string const text = getGlobalString("root", std::string());
    // Both empty text and "-" mean that no root is chosen. The result is also null when the ID
    // belongs to no node instance, so callers have to test it.
    if (text.empty() || text == "-")
        return nullptr;
    return getNode(ZK::ID(text));
}

void zkQuorGraph::getDrawables(std::shared_ptr<zkQuorData> const& data, std::vector<Imath::V3f>& points) const
{
    // Without a root node nothing is called, and points keeps what the caller put in.
    if (auto const root = rootNode())
        root->_getDrawables(data, points);
}

std::string zkQuorGraph::getOwner() const
{
    return getGlobalString("graph_owner", "None");
}

void zkQuorGraph::setOwner(std::string const& owner)
{
    setGlobalString("graph_owner", owner);
}

void zkQuorGraph::setContext(std::shared_ptr<zkQuorApplicationContext> context)
{
    m_context = std::move(context);
    if (m_context)
    {
        // Both values are taken at this moment: a later setOwner changes the global but not the
        // context. An owner that was never set is empty here, whereas getOwner answers "None".
        m_context->owner = getGlobalString("graph_owner", std::string());
        m_context->globalName = getGlobalString("global_name", std::string());
    }
}

void zkQuorGraph::setLatestStatistics(std::shared_ptr<zkQuorGraphStatistics> statistics)
{
    m_latestStatistics = std::move(statistics);
}

std::shared_ptr<zkQuorGraphStatistics> zkQuorGraph::getLatestStatistics() const
{
    return m_latestStatistics;
}

void zkQuorGraph::addError(std::string const& text)
{
    // Logged before the lock is taken, so the mutex covers only the shared text and flag. Errors
    // add up, one per line.
    ZK_LOG_ERROR(text);
    std::lock_guard<std::mutex> lock(m_errorLock);
    m_errorText += text + "\n";
    m_errorFlag = true;
}

bool zkQuorGraph::hasError() const
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_errorFlag;
}

std::string zkQuorGraph::errorString() const
{
    // The returned copy is made while the lock is still held, so another thread's addError cannot
    // change the text halfway.
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_errorText;
}

void zkQuorGraph::print() const
{
    std::stringstream text;
    m_descriptionView.save(text);
    ZK_LOG_MESSAGE(text.str());
}

void zkQuorGraph::emptyObjects(bool includingVariables)
{
    // Removing an object changes the list being walked, so the inner loop stops after one removal
    // and the scan starts again. It ends with a pass that removes nothing: two meshes take three
    // passes.
    for (bool removed = true; removed;)
    {
        removed = false;
        for (auto const& object : objects())
        {
            if (object && object->getGeometryType() == ZK::GeometryType::Mesh)
            {
                removeObject(object->getName());
                removed = true;
                break;
            }
        }
    }
    // The next call of the non-const getVariablesObject adds an empty object again; until then the
    // const readers see none and answer with their defaults.
    if (includingVariables)
        removeObject(kVariablesObjectName);
}

void zkQuorGraph::hash(ZK::MurmurHash& hash) const
{
    if (auto const root = rootNode())
        root->_hash(hash);

    // The set sorts the names, so the order in which variables were added does not affect the
    // hash.
    std::set<std::string> names;
    getVariableNames(names);
    for (std::string const& name : names)
    {
        if (getVariableType(name) == ZK::AttributeTypes::Float)
        {
            float const value = getVariableValue<float>(name);
            hash.append(&value, sizeof(value), sizeof(value));
        }
        else
        {
            // getVariableNames lists only float and vector variables, so what is not a float here
            // is a vector.
            Imath::V3f const value = getVariableValue<Imath::V3f>(name);
            hash.append(&value, sizeof(value), sizeof(float));
        }
    }

    m_descriptionView.hashGlobals(hash);
    // The sample time is part of the hash, so that one graph at two different times is told apart.
    float const time = getSampleTime();
    hash.append(&time, sizeof(time), sizeof(time));
    ZK::GeoContainer::hash(hash);
}

// ---------------------------------------------------------------------------
// Globals

int zkQuorGraph::getGlobalInt(std::string const& name, int defaultValue) const
{
    // The default is for a name that the globals do not hold. As globals are part of the
    // description, loading another one replaces them.
    return m_descriptionView.globals().getMetadata<int>(name, defaultValue);
}

bool zkQuorGraph::getGlobalBoolean(std::string const& name, bool defaultValue) const
{
    return m_descriptionView.globals().getMetadata<bool>(name, defaultValue);
}

float zkQuorGraph::getGlobalFloat(std::string const& name, float defaultValue) const
{
    return m_descriptionView.globals().getMetadata<float>(name, defaultValue);
}

Imath::V3f zkQuorGraph::getGlobalVector(std::string const& name, Imath::V3f defaultValue) const
{
    return m_descriptionView.globals().getMetadata<Imath::V3f>(name, defaultValue);
}

std::string zkQuorGraph::getGlobalString(std::string const& name, std::string defaultValue) const
{
    return m_descriptionView.globals().getMetadata<std::string>(name, defaultValue);
}

void zkQuorGraph::setGlobalInt(std::string const& name, int value)
{
    m_descriptionView.globals().setMetadata<int>(name, value);
}

void zkQuorGraph::setGlobalBoolean(std::string const& name, bool value)
{
    m_descriptionView.globals().setMetadata<bool>(name, value);
}

void zkQuorGraph::setGlobalFloat(std::string const& name, float value)
{
    m_descriptionView.globals().setMetadata<float>(name, value);
}

void zkQuorGraph::setGlobalVector(std::string const& name, Imath::V3f value)
{
    m_descriptionView.globals().setMetadata<Imath::V3f>(name, value);
}

void zkQuorGraph::setGlobalString(std::string const& name, std::string value)
{
    // Only the description is written. A new "root" counts from the next call of rootNode, which
    // reads it each time, but a new "uuid" reaches the graph's UUID only through a load, or
    // through copy for the copied graph.
    m_descriptionView.globals().setMetadata<std::string>(name, value);
}

// ---------------------------------------------------------------------------
// Variables

std::shared_ptr<ZK::GeoObject> zkQuorGraph::getVariablesObject()
{
    if (auto object = getObject(kVariablesObjectName))
        return object;
    // Reached after emptyObjects has removed the object; the const overload cannot add it and may
    // return null.
    return addObject(makeVariablesObject());
}

std::shared_ptr<ZK::GeoObject> zkQuorGraph::getVariablesObject() const
{
    return getObject(kVariablesObjectName);
}

template <typename T>
void zkQuorGraph::addVariable(std::string const& name, T const& value, ZK::AttributeTypes::TemporalType temporalType)
{
    std::shared_ptr<ZK::GeoObject> const variables = getVariablesObject();
    // The object is moved to the graph's sample time first, so that the value goes into the sample
    // for the current time.
    variables->setSampleTime(getSampleTime());
    auto const attribute = variables->addAttribute<T>(name, ZK::AttributeTypes::Constant, 0, temporalType);
    auto& sample = attribute->writable(attribute->time());
    // A variable is one value for the whole object, so the sample is cut to exactly one element,
    // whatever it held before.
    sample.assign(1, value);
}

template <typename T>
T zkQuorGraph::getVariableValue(std::string const& name) const
{
    std::shared_ptr<ZK::GeoObject> const variables = getVariablesObject();
    // A missing object, an unknown name, another type and an empty sample all read as zero, for a
    // vector (0, 0, 0). The result cannot be told from a stored zero; getVariableNames shows
    // whether the variable exists.
    if (!variables)
        return T(0);
    variables->setSampleTime(getSampleTime());
    auto const attribute = variables->getAttributeAs<T>(name);
    if (!attribute)
        return T(0);
    auto const& values = attribute->readable(attribute->time());
    return values.empty() ? T(0) : values.front();
}

// The template bodies are in this source file, so other sources can link only against the types
// instantiated here. A further variable type needs its own pair of lines.
template void zkQuorGraph::addVariable<float>(std::string const&, float const&, ZK::AttributeTypes::TemporalType);
template void zkQuorGraph::addVariable<Imath::V3f>(std::string const&, Imath::V3f const&,
                                                   ZK::AttributeTypes::TemporalType);
template float zkQuorGraph::getVariableValue<float>(std::string const&) const;
template Imath::V3f zkQuorGraph::getVariableValue<Imath::V3f>(std::string const&) const;

int zkQuorGraph::getVariableType(std::string const& name) const
{
    std::shared_ptr<ZK::GeoObject> const variables = getVariablesObject();
    std::shared_ptr<ZK::AttributeBase> const attribute = variables ? variables->getAttribute(name) : nullptr;
    // An unknown name answers Float, which fits the 0 that getVariableValue<float> returns for it.
    return attribute ? static_cast<int>(attribute->type()) : static_cast<int>(ZK::AttributeTypes::Float);
}

void zkQuorGraph::getVariableNames(std::set<std::string>& names) const
{
    // Cleared before the first return, so the caller's earlier names are gone even when there is
    // no variables object.
    names.clear();
    std::shared_ptr<ZK::GeoObject> const variables = getVariablesObject();
    if (!variables)
        return;
    for (auto const& entry : variables->attributes())
    {
        if (!entry.second)
            continue;
        auto const type = entry.second->type();
        if (type == ZK::AttributeTypes::Float || type == ZK::AttributeTypes::Vector)
            names.insert(entry.first);
    }
}

int zkQuorGraph::numVariables() const
{
    std::shared_ptr<ZK::GeoObject> const variables = getVariablesObject();
    // Counts attributes of every type, so the number can be larger than that of the names from
    // getVariableNames, which leaves out all but floats and vectors.
    return variables ? static_cast<int>(variables->numAttributes()) : 0;
}

void zkQuorGraph::emptyVariables()
{
    // The non-const getter adds the object when it is missing, so the pointer is used without a
    // test.
    getVariablesObject()->empty();
}
