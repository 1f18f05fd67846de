// Component converters by render-item name, and picking through them.
#include <map>
#include <memory>
#include <string>

#include <maya/MDrawRegistry.h>
#include <maya/MPxComponentConverter.h>

#include <maya/MGlobal.h>
#include <maya/MPxSurfaceShape.h>
#include <maya/MRichSelection.h>
#include <quorhost/QuorHostSelection.h>

#include "QuorHostScene.h"

namespace
{

// Holds a table of converter factories keyed by render-item name and turns hit lists into
// components through them. pickComponent finds the factory by the item's name and builds a fresh
// converter for that one pick. The remaining functions copy selections between callers and the
// scene, with the scene's softSelection flag deciding which list a rich-selection query gets.
std::map<std::string, MHWRender::MDrawRegistry::ComponentConverterCreator>& converters()
{
    // A function-local static is built on first use, so registration works even during static
    // initialisation.
    static std::map<std::string, MHWRender::MDrawRegistry::ComponentConverterCreator> creators;
    return creators;
}

} // namespace

namespace MHWRender
{

MStatus MDrawRegistry::registerComponentConverter(MString const& renderItemName, ComponentConverterCreator creator)
{
    // A taken name is refused, not replaced; deregister it first.
    if (renderItemName.isEmpty() || !creator || converters().count(renderItemName.str()))
        return MStatus::kInvalidParameter;
    converters()[renderItemName.str()] = creator;
    return MStatus::kSuccess;
}

MStatus MDrawRegistry::deregisterComponentConverter(MString const& renderItemName)
{
    return converters().erase(renderItemName.str()) > 0 ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

} // namespace MHWRender

namespace QuorHost
{

MObject pickComponent(MHWRender::MRenderItem const& item, std::vector<int> const& hits, MSelectionMask* mask)
{
    auto const found = converters().find(item.name().str());
    if (found == converters().end())
        return MObject();
    // The factory hands over a new converter, which the unique_ptr deletes on return.
    std::unique_ptr<MHWRender::MPxComponentConverter> const converter(found->second());
    if (!converter)
        return MObject();
    // The converter needs the item first, then the hits, before its mask and component are read.
    converter->initialize(item);
    for (int hit : hits)
    {
        MIntersection intersection(hit);
        converter->addIntersection(intersection);
    }
    if (mask)
        *mask = converter->selectionMask();
    return converter->component();
}

} // namespace QuorHost

void QuorHost::addActiveComponent(MPxSurfaceShape& shape, MObject const& component)
{
    QuorHost::Handles::activeComponents(shape).append(component);
}

// ---------------------------------------------------------------------------
// Soft selection

void QuorHost::setSoftSelection(bool on)
{
    QuorHost::Scene::get().softSelection = on;
}

MStatus MRichSelection::getSelection(MSelectionList& selection) const
{
    selection = m_selection;
    return MStatus::kSuccess;
}

MStatus MRichSelection::setSelection(MSelectionList const& selection)
{
    m_selection = selection;
    return MStatus::kSuccess;
}

MStatus MRichSelection::clear()
{
    m_selection.clear();
    return MStatus::kSuccess;
}

MStatus MGlobal::getRichSelection(MRichSelection& selection, bool defaultToActiveSelection)
{
    QuorHost::Scene const& scene = QuorHost::Scene::get();
    // With soft selection on, the stored list is returned even if empty, and
    // defaultToActiveSelection is not consulted.
    if (scene.softSelection)
        return selection.setSelection(scene.richSelection);
    if (!defaultToActiveSelection)
        return MStatus::kFailure;
    MSelectionList active;
    getActiveSelectionList(active);
    return selection.setSelection(active);
}

MStatus MGlobal::setRichSelection(MRichSelection const& selection)
{
    // Writes straight into the scene's list but leaves softSelection as it is, so getRichSelection
    // returns this list only while that flag is on.
    return selection.getSelection(QuorHost::Scene::get().richSelection);
}
