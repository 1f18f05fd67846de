// The stroke and preview loops: one block per event, in list order.
#include "grooming/zkQuorStroke.h"

#include "grooming/zkQuorStrokeBlocks.h"
#include "strands/zkQuorStrandSystem.h"

namespace
{

// The block of one event, or none: skip marks an event of another brush
// family, stop a list that ends here (a populate event on a corrective groom
// or a sculpt fill). A preview builds paint blocks for every paint event.
struct Built
{
    std::unique_ptr<StrokeBlock> block;
    // Non-owning view of block when it is a sampler, null otherwise; valid only as long as block
    // lives.
    PaintSampleBlock* sample = nullptr;
    bool stop = false;
};

Built build(zkQuorBrushEvent& event, std::shared_ptr<zkQuorStrandSystem> const& system, std::set<size_t>& selection,
            zkQuorStrokeSettings const& settings, bool preview)
{
    Built built;
    switch (event.brushMode)
    {
    case zkQuorBrushEvent::BrushMode::Comb: built.block = std::make_unique<CombBlock>(system, &event, selection); break;
    case zkQuorBrushEvent::BrushMode::Paint:
        if (!preview && event.tool<zkQuorBrushEvent::PaintTool>() == zkQuorBrushEvent::PaintTool::Sample)
        {
            auto sampler = std::make_unique<PaintSampleBlock>(system, &event, selection, settings.paintAttribute);
            // Taken before the move, which hands over ownership but leaves the object at the same
            // address.
            built.sample = sampler.get();
            built.block = std::move(sampler);
        }
        else
            built.block = std::make_unique<PaintBlock>(system, &event, selection, settings.paintAttribute);
        break;
    case zkQuorBrushEvent::BrushMode::Populate:
        if (settings.corrective)
            built.stop = true;
        else
            built.block = std::make_unique<PopulateBlock>(
                system, &event, selection, settings.populate ? settings.populate() : zkQuorPopulateSettings());
        break;
    case zkQuorBrushEvent::BrushMode::Sculpt:
        if (event.fill)
            built.stop = true;
        else
            built.block = std::make_unique<SculptBlock>(
                system, &event, selection, settings.projection ? settings.projection->viewOf(event) : nullptr);
        break;
    // Leaves block null with stop false, so the loops pass over the event and go on.
    default: break;
    }
    return built;
}

} // namespace

// Events edit the strands one after another, so a later event meets the result of the earlier
// ones. A stop drops the rest of the list but keeps the edits already made.
void zkQuorApplyStroke(std::shared_ptr<zkQuorStrandSystem> const& strands, std::vector<zkQuorBrushEvent>& events,
                       zkQuorStrokeSettings const& settings)
{
    if (!strands || !strands->surface)
        return;
    // One working copy serves the whole list, and the caller's selection stays as it was.
    std::set<size_t> selection = settings.selection;
    for (zkQuorBrushEvent& event : events)
    {
        // Called for each such paint event, ahead of building its block; the event is still
        // applied afterwards.
        if (event.brushMode == zkQuorBrushEvent::BrushMode::Paint && settings.paintAttribute.empty() &&
            settings.paintWithoutAttribute)
            settings.paintWithoutAttribute();
        Built const built = build(event, strands, selection, settings, false);
        if (built.stop)
            return;
        if (!built.block)
            continue;
        built.block->run();
        // The value is read only after run(), and each sampling event reports its own.
        if (built.sample && settings.sampled)
            settings.sampled(built.sample->sampledValue);
    }
}

// Gathers the strands the events would reach without running any block. Indices are added to
// active, which is not cleared here, so a caller wanting a fresh set empties it first. A stop
// keeps what was gathered up to then.
void zkQuorStrokePreview(std::shared_ptr<zkQuorStrandSystem> const& strands, std::vector<zkQuorBrushEvent>& events,
                         zkQuorStrokeSettings const& settings, std::set<std::size_t>& active)
{
    if (!strands || !strands->surface)
        return;
    std::set<size_t> selection = settings.selection;
    for (zkQuorBrushEvent& event : events)
    {
        Built const built = build(event, strands, selection, settings, true);
        if (built.stop)
            return;
        if (!built.block)
            continue;
        // Must be set before collect(), which fills the list read below.
        built.block->ignoreSelection = true;
        built.block->collect();
        // Strands reached by several events appear once, as active is a set.
        for (ZK::TDistancedIndex<float> const& entry : built.block->activeList)
            active.insert(entry.index);
    }
}
