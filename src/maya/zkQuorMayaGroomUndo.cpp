// The groom's own edit history: whole snapshots of its strands, newest first,
// at most kUndoLimit on each stack.
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorStrandSystem.h"
#include "zkQuorMayaGroom.h"

void zkQuorMayaGroom::push(std::deque<std::shared_ptr<ZK::GeoObject>>& stack, std::shared_ptr<ZK::GeoObject> snapshot)
{
    stack.push_front(std::move(snapshot));
    // The oldest snapshot sits at the back, so a full stack gives that one up to keep the new one.
    while (stack.size() > kUndoLimit)
        stack.pop_back();
}

void zkQuorMayaGroom::saveUndo()
{
    std::shared_ptr<zkQuorStrandSystem> const output = getOutputStrandSystem();
    if (!output)
        return;
    // Call this before an edit: it stores the strands as they are now. The redo states would no
    // longer follow from the edited strands, so they are dropped.
    push(undoStack, output->object(nullptr));
    redoStack.clear();
}

void zkQuorMayaGroom::restoreFrom(std::deque<std::shared_ptr<ZK::GeoObject>>& from,
                                    std::deque<std::shared_ptr<ZK::GeoObject>>& to)
{
    if (from.empty())
        return;
    std::shared_ptr<zkQuorStrandSystem> const output = getOutputStrandSystem();
    if (!output)
        return;
    // Fetched before strandSystem is replaced, so that the system rebuilt from the snapshot can be
    // given the same surface.
    std::shared_ptr<ZK::GeoTriMeshFn> const surface = output->surface;
    // The present state goes onto the opposite stack, which is what lets undo and redo reverse
    // each other.
    push(to, output->object(nullptr));
    strandSystem = std::make_shared<zkQuorStrandSystem>(from.front());
    strandSystem->setSurface(surface, false);
    from.pop_front();
    force_update();
}

void zkQuorMayaGroom::undoEvent()
{
    restoreFrom(undoStack, redoStack);
}

void zkQuorMayaGroom::redoEvent()
{
    restoreFrom(redoStack, undoStack);
}

void zkQuorMayaGroom::purgeUndo()
{
    undoStack.clear();
    redoStack.clear();
}
