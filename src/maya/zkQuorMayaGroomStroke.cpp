// Brush strokes on the groom: one block per event, applied in list order to
// the output strands, and the preview of the strands under the brush.
#include <maya/MGlobal.h>

#include "strands/zkQuorStrandSystem.h"
#include "zkQuorGroomStrokeBlocks.h"
#include "zkQuorMayaGroom.h"

namespace
{

// The block of one event, or none: skip marks an event of another brush
// family, stop a list that ends here (a populate event on a corrective groom
// or a sculpt fill). A preview builds paint blocks for every paint event.
struct Built
{
    std::unique_ptr<StrokeBlock> block;
    PaintSampleBlock* sample = nullptr;
    bool stop = false;
};

Built build(zkQuorBrushEvent& event, std::shared_ptr<zkQuorStrandSystem> const& system, std::set<size_t>& selection,
            std::string const& paintName, bool corrective, zkQuorMayaGroom* groom, bool preview)
{
    Built built;
    switch (event.brushMode)
    {
    case zkQuorBrushEvent::Comb: built.block = std::make_unique<CombBlock>(system, &event, selection); break;
    case zkQuorBrushEvent::Paint:
        if (!preview && event.toolMode == 6)
        {
            auto sampler = std::make_unique<PaintSampleBlock>(system, &event, selection, paintName);
            built.sample = sampler.get();
            built.block = std::move(sampler);
        }
        else
            built.block = std::make_unique<PaintBlock>(system, &event, selection, paintName);
        break;
    case zkQuorBrushEvent::Populate:
        if (corrective)
            built.stop = true;
        else
            built.block = std::make_unique<PopulateBlock>(system, &event, selection, groom);
        break;
    case zkQuorBrushEvent::Sculpt:
        if (event.fill)
            built.stop = true;
        else
            built.block = std::make_unique<SculptBlock>(system, &event, selection);
        break;
    default: break;
    }
    return built;
}

} // namespace

std::shared_ptr<zkQuorStrandSystem> zkQuorMayaGroom::m_strokeTarget(std::set<size_t>& selection)
{
    std::shared_ptr<zkQuorStrandSystem> const system = getOutputStrandSystem();
    if (!system || !system->surface)
        return nullptr;
    std::set<unsigned long> selected;
    getSelected(selected);
    selection.insert(selected.begin(), selected.end());
    return system;
}

void zkQuorMayaGroom::stroke(std::vector<zkQuorBrushEvent>& events)
{
    std::string const paintName = getPaintAttributeName();
    std::set<size_t> selection;
    std::shared_ptr<zkQuorStrandSystem> const system = m_strokeTarget(selection);
    if (!system)
        return;
    bool const corrective = correctiveGroom();

    for (zkQuorBrushEvent& event : events)
    {
        if (event.brushMode == zkQuorBrushEvent::Paint && paintName.empty())
            MGlobal::displayWarning("Attribute not selected");
        Built const built = build(event, system, selection, paintName, corrective, this, false);
        if (built.stop)
            return;
        if (!built.block)
            continue;
        built.block->run();
        if (built.sample)
        {
            MString value;
            value.set(static_cast<double>(built.sample->sampledValue));
            MGlobal::executeCommand("zkQuorGroomUpdatePaintValue(" + value + ");", false, false);
        }
    }
}

void zkQuorMayaGroom::getActive(std::vector<zkQuorBrushEvent>& events, std::set<size_t>& active)
{
    std::string const paintName = paintAttribute();
    std::set<size_t> selection;
    std::shared_ptr<zkQuorStrandSystem> const system = m_strokeTarget(selection);
    if (!system)
        return;
    bool const corrective = correctiveGroom();

    for (zkQuorBrushEvent& event : events)
    {
        Built const built = build(event, system, selection, paintName, corrective, this, true);
        if (built.stop)
            return;
        if (!built.block)
            continue;
        built.block->ignoreSelection = true;
        built.block->collect();
        for (ZK::TDistancedIndex<float> const& entry : built.block->activeList)
            active.insert(entry.index);
    }
}
