/*
 * Brings a parsed graph document to GraphDataVersion and then tidies its contents. cleanGraphData
 * reads the version, has GraphV2::migrate rebuild a document without "quor-graph", and runs the
 * cleaning steps on the result. The migration fills a separate document: the node import records
 * each old integer id in an IdMap, and the input fix-up later uses that map to find the new ids.
 * Later steps rely on elements, ids and positions that earlier ones create, so the order of the
 * calls matters.
 */
#include "graph/zkGraphUpgrade.h"

#include "foundation/zkLog.h"
#include "framework/zkQuorNodeDeclaration.h"
#include "framework/zkTypeInfo.h"
#include "framework/zkVectorTypeParser.h"
#include "graph/zkGraphTypes.h"
#include "graph/zkGraphValueText.h"
#include "graph/zkGraphXml.h"

#include <boost/format.hpp>

#include <cfloat>
#include <cmath>
#include <unordered_map>

namespace ZK
{

using namespace GraphXml;

namespace
{
// Collects the matches before visiting them, so a visitor can rename or edit elements without
// disturbing the walk.
template <typename Visit>
void forEachElement(pugi::xml_node root, char const* name, Visit&& visit)
{
    std::vector<pugi::xml_node> found;
    walkDescendants(root, [&](pugi::xml_node node) {
        if (hasName(node, name))
            found.push_back(node);
        return false;
    });
    for (pugi::xml_node node : found)
        visit(node);
}
} // namespace

int getGraphVersionFromXML(pugi::xml_document const& doc)
{
    pugi::xml_node root = doc.child("quor-graph");
    if (!root)
        return 0;
    pugi::xml_attribute version = root.attribute("version");
    if (!version)
        return -1;
    // Text that is not a number reads as 0, the same answer as for a missing "quor-graph";
    // cleanGraphData therefore checks for the element itself before migrating.
    return version.as_int(0);
}

bool cleanGraphData(pugi::xml_document& doc)
{
    int const version = getGraphVersionFromXML(doc);
    if (version > GraphDataVersion)
    {
        ZK_LOG_ERROR(boost::str(boost::format("Graph version %d is newer than version %d; the graph is left as it is") %
                                version % GraphDataVersion));
        return false;
    }
    if (version < GraphDataVersion)
    {
        ZK_LOG_MESSAGE(
            boost::str(boost::format("Upgrading graph from version %d to version %d") % version % GraphDataVersion));
        // Only a document without "quor-graph" has the old layout; a
        // "quor-graph" whose version reads as 0 keeps its content.
        if (version == 0 && !doc.child("quor-graph"))
            GraphV2::migrate(doc);
    }
    // Only migrate writes a version, so a "quor-graph" with an older number, or with none (-1),
    // still differs here. The error is logged, the cleaning steps run all the same, and the
    // function returns false.
    int const upgraded = getGraphVersionFromXML(doc);
    if (upgraded != GraphDataVersion)
        ZK_LOG_ERROR(boost::str(boost::format("Graph version reports incorrect version %d after upgrade, expected %d") %
                                upgraded % GraphDataVersion));

    // Created after the migration, because migrate resets the document and node handles taken
    // earlier would no longer be valid.
    QuorGraphDescription description(doc);
    // The marker written at the end lets a later pass skip these two renaming steps. That needs a
    // nonzero kLatestCleanStateVersion, since setMetadata removes an entry instead of storing 0.
    if (description.globals().getMetadata<int>("_cleanstateversion", 0) == 0)
    {
        cleanTextureNodes(doc);
        cleanSamplersReplaceWithNodes(doc);
    }
    // Follows the sampler renaming, so former samplers among the items get their missing
    // parameters too, and precedes cleanParameterIds, which gives an id to any param still without
    // one.
    ensureParametersExist(doc);
    cleanOutputRefs(doc);
    cleanParameterIds(doc);
    description.globals().setMetadata<int>("_cleanstateversion", kLatestCleanStateVersion);
    return upgraded == GraphDataVersion;
}

// Running before cleanSamplersReplaceWithNodes matters: a "sampler" of type "texture" keeps its
// type here, but would be rewritten as well if it had already become a "node".
void cleanTextureNodes(pugi::xml_document& doc)
{
    forEachElement(doc, "node", [](pugi::xml_node node) {
        pugi::xml_attribute type = node.attribute("type");
        if (type && std::string(type.value()) == "texture")
            type.set_value("texture_");
    });
}

void cleanSamplersReplaceWithNodes(pugi::xml_document& doc)
{
    forEachElement(doc, "sampler", [](pugi::xml_node node) { node.set_name("node"); });
}

// Only refs directly under "outputs" lose their value. Those under "inputs" keep it, because it
// names the upstream output they are connected to.
void cleanOutputRefs(pugi::xml_document& doc)
{
    forEachElement(doc, "ref", [](pugi::xml_node ref) {
        if (hasName(ref.parent(), "outputs"))
            ref.remove_attribute("value");
    });
}

// Tests for the attribute and not its text, so an "id" that is present but empty is kept.
void cleanParameterIds(pugi::xml_document& doc)
{
    forEachElement(doc, "param", [](pugi::xml_node parameter) {
        if (!parameter.attribute("id"))
        {
            countStructureEdit();
            parameter.prepend_attribute("id").set_value(ID::random().toAttributeString().c_str());
        }
    });
}

void ensureParametersExist(pugi::xml_document& doc)
{
    QuorGraphDescription const description(doc);
    forEachElement(description.items().handle(), "node",
                   [](pugi::xml_node node) { ensureParametersExistForElement(QuorGraphElementDescription(node)); });
}

void ensureParametersExistForElement(QuorGraphElementDescription element)
{
    QuorGraphNodeDescription const node = element.asNode();
    if (!node)
        return;
    TypeInfo const* info = findGraphType(node.type());
    // With no lookup installed, or a type it does not know, the node stays as it is.
    if (!info)
        return;
    QuorGraphParameterCollectionDescription parameters = node.asParameters();
    for (ParameterInfo const& declared : info->parameters)
    {
        // A parameter already present is never overwritten. "node_color" is passed over because
        // the migration stores that value as "gui:color" metadata and not as a parameter.
        if (declared.name == "node_color" || parameters.getParameter(declared.name).valid())
            continue;
        QuorGraphParameterDescription added = parameters.getParameter(declared.name, true);
        if (declared.type == kParameterBoolean)
            added.setValue<bool>(declared.booleanValue);
        else if (declared.drawnDefault)
            // The type's own default is a draw of this process: the node
            // takes the seed its ID gives, as its live instance does.
            added.setValue<std::string>(std::to_string(seedDefaultFor(node.id())));
        else
            added.setValue<std::string>(declared.value);
    }
}

// ---------------------------------------------------------------------------
// Migration of unversioned graphs
// ---------------------------------------------------------------------------

namespace GraphV2
{

namespace
{
// Each call inserts in front of earlier content, so a node given a position and then a colour
// lists the colour first, with its parameters after both.
void prependMetadata(pugi::xml_node element, char const* name, Imath::V3f const& value)
{
    pugi::xml_node entry = element.prepend_child("metadata");
    entry.append_attribute("name").set_value(name);
    entry.append_attribute("value").set_value(GraphValueText::writeVector(value).c_str());
}

// A missing attribute gives empty text in pugixml, which readFloat turns into 0.
float readCoordinate(pugi::xml_node element, char const* name)
{
    return GraphValueText::readFloat(element.attribute(name).value());
}
} // namespace

void addPosition(pugi::xml_node element, Imath::V3f const& position) { prependMetadata(element, "gui:pos", position); }

void addColor(pugi::xml_node element, Imath::V3f const& color) { prependMetadata(element, "gui:color", color); }

// The new tree grows in its own document because the importers still read the old one.
// importNodesV2 must precede importNotesV2, as it creates "items", and fixupNodeInputsV2, as it
// fills idMap. The root fix-up needs the new node ids, and the repositioning needs the "gui:pos"
// entries of both nodes and notes.
void migrate(pugi::xml_document& doc)
{
    pugi::xml_document converted;
    pugi::xml_node root = converted.append_child("quor-graph");
    root.append_attribute("version").set_value(GraphDataVersion);
    IdMap idMap;

    importGlobalsV2(doc, root);
    importNodesV2(doc, root, idMap);
    importNotesV2(doc, root);
    fixupNodeInputsV2(root, idMap);
    fixupRootNameV2(root);
    repositionNodesV2(root);

    countStructureEdit();
    // The tree in converted survives this reset, and append_copy then makes a deep copy, so
    // nothing in doc refers to converted once it is destroyed.
    doc.reset();
    doc.append_copy(root);
}

// Each attribute of the top-level "quor" element becomes one metadata entry: root="shade" turns
// into name "root", value "shade", the entry fixupRootNameV2 looks for. Without a "quor" element,
// "globals" stays empty.
void importGlobalsV2(pugi::xml_document& oldDoc, pugi::xml_node& newRoot)
{
    pugi::xml_node globals = newRoot.append_child("globals");
    for (pugi::xml_attribute attribute : oldDoc.child("quor").attributes())
    {
        pugi::xml_node entry = globals.append_child("metadata");
        entry.append_attribute("name").set_value(attribute.name());
        entry.append_attribute("value").set_value(attribute.value());
    }
}

void importNodesV2(pugi::xml_document& oldDoc, pugi::xml_node& newRoot, IdMap& idMap)
{
    pugi::xml_node items = newRoot.append_child("items");
    for (pugi::xml_node old = oldDoc.first_child(); old; old = old.next_sibling())
    {
        // In the old layout a top-level element with a "type" attribute is a node, and its tag is
        // the node's name: a blur1 element of type "blur" becomes a "node" named "blur1".
        if (!isElement(old) || !old.attribute("type"))
            continue;
        int const oldId = GraphValueText::readInt(old.child("id").attribute("value").value());
        pugi::xml_node node = items.append_child("node");
        // The three attributes are created together to fix their order; their values are filled in
        // below.
        pugi::xml_attribute id = node.append_attribute("id");
        pugi::xml_attribute name = node.append_attribute("name");
        pugi::xml_attribute type = node.append_attribute("type");
        addPosition(node, Imath::V3f(readCoordinate(old, "graph_x"), readCoordinate(old, "graph_y"), 0.0f));

        ID const fresh = ID::random();
        // If two nodes carry the same old id, the later one takes over the entry, and inputs
        // naming that id lead to it.
        idMap[oldId] = fresh;
        name.set_value(old.name());
        id.set_value(fresh.toAttributeString().c_str());
        type.set_value(old.attribute("type").value());

        for (pugi::xml_node child = old.first_child(); child; child = child.next_sibling())
        {
            // The "id" child was already read into oldId and must not turn into a parameter as
            // well.
            if (!isElement(child) || std::string(child.name()) == "id")
                continue;
            if (std::string(child.name()) == "node_color")
            {
                addColor(node, parseVectorType(child.attribute("value").value()));
                continue;
            }
            pugi::xml_node parameter = node.append_child("param");
            parameter.append_attribute("name").set_value(child.name());
            parameter.append_attribute("value").set_value(child.attribute("value").value());
            // The attribute is added only in this case because fixupNodeInputsV2 counts parameters
            // by its presence, whatever its value.
            if (GraphValueText::readInt(child.attribute("type").value()) == 8)
                parameter.append_attribute("input").set_value("true");
        }
    }
}

// Notes receive fresh ids but no IdMap entry, so no node input can resolve to one.
void importNotesV2(pugi::xml_document& oldDoc, pugi::xml_node& newRoot)
{
    pugi::xml_node items = newRoot.child("items");
    for (pugi::xml_node old = oldDoc.child("notes").first_child(); old; old = old.next_sibling())
    {
        if (!isElement(old))
            continue;
        pugi::xml_node note = items.append_child("note");
        note.append_attribute("id").set_value(ID::random().toAttributeString().c_str());
        note.append_attribute("text").set_value(old.attribute("text").value());
        addPosition(note, Imath::V3f(readCoordinate(old, "graph_x"), readCoordinate(old, "graph_y"), 0.0f));
    }
}

// Works in two passes. The first turns the parameters input0, input1 and so on into input refs: an
// old value of 7 becomes the new id stored under idMap[7]. The second replaces that node id with
// the id of the node's output ref, which needs every node to have its output ref first.
void fixupNodeInputsV2(pugi::xml_node& newRoot, IdMap& idMap)
{
    std::vector<pugi::xml_node> nodes;
    walkDescendants(newRoot, [&](pugi::xml_node node) {
        if (hasName(node, "node"))
            nodes.push_back(node);
        return false;
    });

    // The nodes were gathered beforehand because this loop adds refs and removes parameters inside
    // the tree.
    for (pugi::xml_node node : nodes)
    {
        int inputs = 0;
        for (pugi::xml_node parameter = node.child("param"); parameter; parameter = parameter.next_sibling("param"))
            if (parameter.attribute("input"))
                ++inputs;
        QuorGraphIODescription io(node);
        QuorGraphParameterCollectionDescription parameters(node);
        if (io.numInputs() != inputs)
            io.setNumInputs(inputs);
        for (int i = 0; i < inputs; ++i)
        {
            std::string const name = "input" + std::to_string(i);
            QuorGraphParameterDescription parameter = parameters.getParameter(name);
            // A gap in the numbering leaves this ref without a value, while later inputs keep
            // their own positions.
            if (!parameter)
                continue;
            auto it = idMap.find(GraphValueText::readInt(parameter.handle().attribute("value").value()));
            // An old id with no imported node also leaves the ref without a value; the parameter
            // is removed either way.
            if (it != idMap.end())
                io.inputRef(i).setValue(it->second);
            parameters.removeParameter(name);
        }
        if (io.numOutputs() != 1)
        {
            io.setNumOutputs(1);
            // The second pass reads this ref's own id and not its value, which cleanOutputRefs
            // removes later in cleanGraphData.
            io.outputRef(0).setValue(QuorGraphElementDescription(node).id());
        }
    }

    // Inputs name their upstream node so far; point them at its output ref.
    std::unordered_map<std::string, std::string> outputOf;
    for (pugi::xml_node node : nodes)
        outputOf[node.attribute("id").value()] = QuorGraphIODescription(node).outputRef(0).handle().attribute("id").value();
    walkDescendants(newRoot, [&](pugi::xml_node ref) {
        if (hasName(ref, "ref") && hasName(ref.parent(), "inputs"))
        {
            pugi::xml_attribute value = ref.attribute("value");
            auto it = outputOf.find(value.value());
            // A ref without a value attribute has nothing to rewrite, and one naming no known node
            // keeps its text.
            if (value && it != outputOf.end())
                value.set_value(it->second.c_str());
        }
        return false;
    });
}

// The global "root" entry names its node by name in the old layout; this replaces the name with
// the node's new id. Without a matching node the entry keeps the name.
void fixupRootNameV2(pugi::xml_node& newRoot)
{
    pugi::xml_node entry = findMetadata(newRoot.child("globals"), "root");
    if (!entry)
        return;
    pugi::xml_attribute value = entry.attribute("value");
    std::string const name = value.value();
    pugi::xml_node found;
    walkDescendants(newRoot, [&](pugi::xml_node node) {
        if (hasName(node, "node") && node.attribute("name") && name == node.attribute("name").value())
        {
            found = node;
            // Returning true ends the walk, so among nodes of the same name the first one met is
            // taken.
            return true;
        }
        return false;
    });
    if (found)
    {
        if (!value)
            value = entry.append_attribute("value");
        value.set_value(found.attribute("id").value());
    }
}

// Shifts the layout so that the middle of its bounding box lies at the origin, leaving far
// outliers out of the box. With x positions 0, 100 and 1000000 the box is 0 to 100 and its centre
// 50, so the results are -50, 50 and 0.
void repositionNodesV2(pugi::xml_node& newRoot)
{
    float const limit = 65536.0f;
    std::vector<std::pair<QuorGraphMetadataDescription, Imath::V3f>> placed;
    walkDescendants(newRoot.child("items"), [&](pugi::xml_node node) {
        if (ID(node.attribute("id").value()).isNil())
            return false;
        QuorGraphMetadataDescription metadata(node);
        // The handle is stored beside the position, since nothing can be written until the final
        // centre is known.
        if (metadata.hasMetadata("gui:pos"))
            placed.emplace_back(metadata, metadata.getMetadata<Imath::V3f>("gui:pos", Imath::V3f(0.0f)));
        return false;
    });

    // The inverted box stands for "nothing accepted yet". Its limits cancel out, so the first
    // centre is the origin and the first accepted position must lie within 65536 of it on both
    // axes.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    float centreX = (minX + maxX) / 2.0f, centreY = (minY + maxY) / 2.0f;
    for (auto const& entry : placed)
    {
        Imath::V3f const& p = entry.second;
        if (std::fabs(centreX - p.x) > limit || std::fabs(centreY - p.y) > limit)
            continue;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        // The centre follows each accepted position, so the next one is measured against the box
        // built so far, and the outcome can depend on element order.
        centreX = (minX + maxX) / 2.0f;
        centreY = (minY + maxY) / 2.0f;
    }
    // The box is still inverted when no position was accepted; all positions then stay unchanged.
    if (minX > maxX || minY > maxY)
        return;
    for (auto& entry : placed)
    {
        Imath::V3f p = entry.second;
        // The axes are treated separately: an outlier in x alone is pulled to the centre in x,
        // ending at 0, and keeps its relative y.
        if (std::fabs(p.x - centreX) > limit)
            p.x = centreX;
        if (std::fabs(p.y - centreY) > limit)
            p.y = centreY;
        // setMetadata removes an entry whose value is zero, so an element landing exactly on the
        // centre loses its "gui:pos" and readers get their default.
        entry.first.setMetadata<Imath::V3f>("gui:pos", Imath::V3f(p.x - centreX, p.y - centreY, 0.0f));
    }
}

} // namespace GraphV2
} // namespace ZK
