// A node's values, handed to compute.
#pragma once

#include <memory>

#include "MArrayDataHandle.h"
#include "MDataHandle.h"
#include "MObject.h"
#include "MStatus.h"

class MPlug;

// Shares ownership of the node, so the node object stays alive while the block exists.
class MDataBlock
{
public:
    MDataBlock() = default;

    MDataHandle inputValue(MObject const& attribute, MStatus* status = nullptr);
    // A plug can name one element of an array attribute, which the attribute object alone cannot.
    MDataHandle inputValue(MPlug const& plug, MStatus* status = nullptr);
    MDataHandle outputValue(MObject const& attribute, MStatus* status = nullptr);
    MDataHandle outputValue(MPlug const& plug, MStatus* status = nullptr);
    MArrayDataHandle inputArrayValue(MObject const& attribute, MStatus* status = nullptr);
    MArrayDataHandle outputArrayValue(MObject const& attribute, MStatus* status = nullptr);
    // In Maya, compute calls this after writing an output, so the plug is not computed again until
    // something it depends on changes.
    MStatus setClean(MPlug const& plug);
    MStatus setClean(MObject const& attribute);
    bool isClean(MObject const& attribute, MStatus* status = nullptr);

private:
    friend struct QuorHost::Handles;
    std::shared_ptr<QuorHost::Node> m_node;
};
