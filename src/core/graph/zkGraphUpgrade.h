#pragma once

// Bringing graph descriptions read from outside to the current data version:
// migration of unversioned graphs and the cleaning steps of every upgrade.

#include "graph/zkQuorGraphDescription.h"

#include <map>

namespace ZK
{

// 0 without a top-level "quor-graph"; -1 when it has no "version"; else the
// "version" read as an integer.
int getGraphVersionFromXML(pugi::xml_document const& doc);

// The whole upgrade: migrates an unversioned document, then runs the
// cleaning steps. A document newer than the current version is reported and
// left as it is. Returns whether the document is at the current version.
bool cleanGraphData(pugi::xml_document& doc);

void cleanTextureNodes(pugi::xml_document& doc);
void cleanSamplersReplaceWithNodes(pugi::xml_document& doc);
void cleanOutputRefs(pugi::xml_document& doc);
void cleanParameterIds(pugi::xml_document& doc);
void ensureParametersExist(pugi::xml_document& doc);
void ensureParametersExistForElement(QuorGraphElementDescription element);

namespace GraphV2
{

using IdMap = std::map<int, ID>;

// Rebuilds an unversioned document in place as a version-2 description.
void migrate(pugi::xml_document& doc);

void importGlobalsV2(pugi::xml_document& oldDoc, pugi::xml_node& newRoot);
void importNodesV2(pugi::xml_document& oldDoc, pugi::xml_node& newRoot, IdMap& idMap);
void importNotesV2(pugi::xml_document& oldDoc, pugi::xml_node& newRoot);
void fixupNodeInputsV2(pugi::xml_node& newRoot, IdMap& idMap);
void fixupRootNameV2(pugi::xml_node& newRoot);
void repositionNodesV2(pugi::xml_node& newRoot);

// Insert "gui:pos" or "gui:color" as the element's first child.
void addPosition(pugi::xml_node element, Imath::V3f const& position);
void addColor(pugi::xml_node element, Imath::V3f const& color);

} // namespace GraphV2
} // namespace ZK
