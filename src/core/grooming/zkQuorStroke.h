// Brush strokes over a strand system: a list of brush events applied one
// after the other, each by the brush block of its mode (zkQuorStrokeBlocks.h),
// and the preview of the strands the same events would reach. A host turns
// its pointer input into the events, keeps undo, selection and drawing, and
// offers the view a sculpt event was made in through zkQuorStrokeProjection.
//
// Results depend neither on the number of threads nor on scheduling.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "grooming/zkQuorBrushEvent.h"
#include "grooming/zkQuorStrokeInputs.h"

class zkQuorStrandSystem;

// What a stroke needs besides its strands and events.
struct zkQuorStrokeSettings
{
    // The strands a stroke may change; empty: every strand.
    std::set<std::size_t> selection;
    // The per-strand float attribute paint brushes edit, or "length".
    std::string paintAttribute;
    // On a corrective groom a populate event ends the list.
    bool corrective = false;
    // Read only when a populate event is built.
    std::function<zkQuorPopulateSettings()> populate;
    // The views of sculpt events; without it they reach no strand.
    zkQuorStrokeProjection const* projection = nullptr;
    // Told of each paint event that finds no paint attribute name, before its block runs.
    std::function<void()> paintWithoutAttribute;
    // Told the value each paint-sample event sampled, after its block ran.
    std::function<void(float)> sampled;
};

// Applies the events to the strands in list order. A populate event on a
// corrective groom, or a sculpt event with fill set, ends the list; an event
// of an unknown mode is skipped. Nothing happens without a surface.
void zkQuorApplyStroke(std::shared_ptr<zkQuorStrandSystem> const& strands, std::vector<zkQuorBrushEvent>& events,
                       zkQuorStrokeSettings const& settings);
// Adds to active the strands the events' blocks would collect, selection or
// not, changing no strand (paint-sample events are previewed as paint).
void zkQuorStrokePreview(std::shared_ptr<zkQuorStrandSystem> const& strands, std::vector<zkQuorBrushEvent>& events,
                         zkQuorStrokeSettings const& settings, std::set<std::size_t>& active);
