// Curve ramps: compound array attributes whose elements each hold a
// position, a value and an interpolation in their three children, read and
// written as any other plugs (setAttr "node.ramp[1].ramp_Position" 0.5).
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MRampAttribute.h>

#include "QuorHostScene.h"

using QuorHost::report;
using QuorHost::Scene;

namespace
{

// A ramp is recognised by its structure and names alone: an array compound with exactly three
// children named after it. For "falloff" they must be "falloff_Position", "falloff_FloatValue" and
// "falloff_Interp", in that order, because the code below reads them as child 0, 1 and 2.
bool isRamp(QuorHost::Attribute const* attribute)
{
    if (!attribute || attribute->kind != QuorHost::AttrKind::Compound || !attribute->array ||
        attribute->children.size() != 3)
        return false;
    std::string const& name = attribute->longName;
    return attribute->children[0]->longName == name + "_Position" &&
           attribute->children[1]->longName == name + "_FloatValue" &&
           attribute->children[2]->longName == name + "_Interp";
}

struct Entry
{
    // The logical index of the element, not its rank in the list; it stays the same when other
    // elements are removed.
    int index;
    float position;
    float value;
    int interp;
};

// The ramp's entries: its elements in logical index order, each read from
// its three children.
std::vector<Entry> entriesOf(MPlug const& ramp)
{
    std::vector<Entry> entries;
    if (ramp.isNull())
        return entries;
    // The indices come in ascending order and may have gaps, so elements are fetched by logical
    // index. The last entry therefore has the highest index, which addEntries relies on.
    for (int index : Scene::get().elementIndices(*QuorHost::Handles::node(ramp), QuorHost::Handles::attribute(ramp).get()))
    {
        MPlug const element = ramp.elementByLogicalIndex(static_cast<unsigned int>(index));
        entries.push_back(Entry{index, element.child(0).asFloat(), element.child(1).asFloat(), element.child(2).asInt()});
    }
    return entries;
}

// Stops at the first child that cannot be set and returns that status; children written before it
// keep their new values.
MStatus addEntry(MPlug const& ramp, int index, float position, float value, int interp)
{
    MPlug const element = ramp.elementByLogicalIndex(static_cast<unsigned int>(index));
    MStatus status = element.child(0).setValue(position);
    if (status)
        status = element.child(1).setValue(value);
    if (status)
        status = element.child(2).setValue(interp);
    return status;
}

MStatus removeAll(MPlug const& ramp)
{
    // entriesOf returns copies, so elements can be taken from the node while this loop runs.
    for (Entry const& entry : entriesOf(ramp))
    {
        MStatus const status = Scene::get().removeElement(QuorHost::Handles::node(ramp),
                                                          QuorHost::Handles::attribute(ramp).get(), entry.index);
        if (!status)
            return status;
    }
    return MStatus::kSuccess;
}

bool sameLengths(MFloatArray const& positions, MFloatArray const& values, MIntArray const& interps)
{
    return positions.length() == values.length() && positions.length() == interps.length();
}

} // namespace

// m_plug is set only for a ramp. Otherwise it stays null, and that null is what the methods below
// test before they do any work.
MRampAttribute::MRampAttribute(MPlug const& plug, MStatus* status)
{
    bool const ok = !plug.isNull() && isRamp(QuorHost::Handles::attribute(plug).get());
    if (ok)
        m_plug = plug;
    report(status, ok ? MStatus::kSuccess : MStatus::kInvalidParameter);
}

MRampAttribute::MRampAttribute(MObject const& node, MObject const& attribute, MStatus* status)
    : MRampAttribute(MPlug(node, attribute), status)
{
}

// The child names are built to satisfy isRamp. With "falloff" and "fo" the short names become
// "fop", "fofv" and "foi".
MObject MRampAttribute::createCurveRamp(MString const& longName, MString const& shortName, MStatus* status)
{
    MFnNumericAttribute numeric;
    MObject const position =
        numeric.create(longName + "_Position", shortName + "p", MFnNumericData::kFloat, 0.0, status);
    MObject const value = numeric.create(longName + "_FloatValue", shortName + "fv", MFnNumericData::kFloat, 0.0);
    MFnEnumAttribute interp;
    MObject const interpolation = interp.create(longName + "_Interp", shortName + "i", MRampAttribute::kLinear);
    interp.addField("None", 0);
    interp.addField("Linear", 1);
    interp.addField("Smooth", 2);
    interp.addField("Spline", 3);
    MFnCompoundAttribute compound;
    MObject const ramp = compound.create(longName, shortName, status);
    // The order of these three calls fixes the child numbers used by entriesOf and addEntry.
    compound.addChild(position);
    compound.addChild(value);
    compound.addChild(interpolation);
    compound.setArray(true);
    return ramp;
}

bool MRampAttribute::isCurveRamp(MStatus* status) const
{
    report(status, m_plug.isNull() ? MStatus::kFailure : MStatus::kSuccess);
    return !m_plug.isNull();
}

unsigned int MRampAttribute::getNumEntries(MStatus* status) const
{
    report(status, m_plug.isNull() ? MStatus::kFailure : MStatus::kSuccess);
    return static_cast<unsigned int>(entriesOf(m_plug).size());
}

void MRampAttribute::getEntries(MIntArray& indices, MFloatArray& positions, MFloatArray& values, MIntArray& interps,
                                MStatus* status) const
{
    // Cleared before the test, so a failed call hands back empty arrays and not what the caller
    // had in them.
    indices.clear();
    positions.clear();
    values.clear();
    interps.clear();
    if (m_plug.isNull())
    {
        report(status, MStatus::kFailure);
        return;
    }
    for (Entry const& entry : entriesOf(m_plug))
    {
        indices.append(entry.index);
        positions.append(entry.position);
        values.append(entry.value);
        interps.append(entry.interp);
    }
    report(status, MStatus::kSuccess);
}

void MRampAttribute::addEntries(MFloatArray const& positions, MFloatArray const& values, MIntArray const& interps,
                                MStatus* status)
{
    if (m_plug.isNull() || !sameLengths(positions, values, interps))
    {
        report(status, MStatus::kInvalidParameter);
        return;
    }
    // New entries take the logical indices after the last one in use.
    std::vector<Entry> const entries = entriesOf(m_plug);
    // Gaps are not filled: with elements 0, 2 and 5 in use, the first new entry gets index 6.
    int next = entries.empty() ? 0 : entries.back().index + 1;
    MStatus result;
    for (unsigned int i = 0; i < positions.length() && result; ++i)
        result = addEntry(m_plug, next++, positions[i], values[i], interps[i]);
    report(status, result);
}

// Takes logical indices, not ranks: with elements 0, 2 and 5, passing 2 removes the middle one.
// Removal does not renumber the rest, so the order of the list does not matter, and a repeated
// index does no harm. The first failure ends the loop.
void MRampAttribute::deleteEntries(MIntArray const& indices, MStatus* status)
{
    if (m_plug.isNull())
    {
        report(status, MStatus::kInvalidParameter);
        return;
    }
    MStatus result;
    for (unsigned int i = 0; i < indices.length() && result; ++i)
        result = Scene::get().removeElement(QuorHost::Handles::node(m_plug), QuorHost::Handles::attribute(m_plug).get(),
                                            indices[i]);
    report(status, result);
}

MStatus MRampAttribute::setRamp(MFloatArray const& values, MFloatArray const& positions, MIntArray const& interps)
{
    // Tested before the old entries go, so arrays of unequal length leave the ramp as it was.
    // Values come before positions in this signature, the reverse of addEntries.
    if (m_plug.isNull() || !sameLengths(positions, values, interps))
        return MStatus::kInvalidParameter;
    MStatus status = removeAll(m_plug);
    // The new entries are numbered from 0; empty arrays leave a ramp without entries.
    for (unsigned int i = 0; i < positions.length() && status; ++i)
        status = addEntry(m_plug, static_cast<int>(i), positions[i], values[i], interps[i]);
    return status;
}

MStatus MRampAttribute::setRamp(float value, float position, int interp)
{
    if (m_plug.isNull())
        return MStatus::kInvalidParameter;
    MStatus const status = removeAll(m_plug);
    // The new entry is written only if the old ones could be removed; it becomes element 0.
    return status ? addEntry(m_plug, 0, position, value, interp) : status;
}
