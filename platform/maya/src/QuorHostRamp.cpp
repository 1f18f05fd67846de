// Curve ramps. Entries live as (position, value, interpolation) triples in
// double array data on the ramp plug, in the order they were added.
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MRampAttribute.h>

#include "QuorHostScene.h"

using QuorHost::report;
using QuorHost::Scene;

namespace
{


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

std::vector<double> entriesOf(MPlug const& plug)
{
    if (plug.isNull())
        return {};
    QuorHost::PlugValue const& value = Scene::get().evaluate(QuorHost::Handles::node(plug), QuorHost::PlugKey{QuorHost::Handles::attribute(plug).get(), -1});
    return value.data && value.data->type == MFn::kDoubleArrayData ? value.data->doubles : std::vector<double>();
}

MStatus storeEntries(MPlug const& plug, std::vector<double> entries)
{
    if (plug.isNull())
        return MStatus::kInvalidParameter;
    auto data = std::make_shared<QuorHost::Data>(MFn::kDoubleArrayData);
    data->doubles = std::move(entries);
    QuorHost::PlugValue value;
    value.data = data;
    return Scene::get().setValue(QuorHost::Handles::node(plug), QuorHost::PlugKey{QuorHost::Handles::attribute(plug).get(), -1}, value);
}

} // namespace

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

MObject MRampAttribute::createCurveRamp(MString const& longName, MString const& shortName, MStatus* status)
{
    MFnNumericAttribute numeric;
    MObject const position =
        numeric.create(longName + "_Position", shortName + "p", MFnNumericData::kFloat, 0.0, status);
    MObject const value = numeric.create(longName + "_FloatValue", shortName + "fv", MFnNumericData::kFloat, 0.0);
    MFnEnumAttribute interp;
    MObject const interpolation = interp.create(longName + "_Interp", shortName + "i", 0);
    interp.addField("None", 0);
    interp.addField("Linear", 1);
    interp.addField("Smooth", 2);
    interp.addField("Spline", 3);
    MFnCompoundAttribute compound;
    MObject const ramp = compound.create(longName, shortName, status);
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
    return static_cast<unsigned int>(entriesOf(m_plug).size() / 3);
}

void MRampAttribute::getEntries(MIntArray& indices, MFloatArray& positions, MFloatArray& values, MIntArray& interps,
                                MStatus* status) const
{
    indices.clear();
    positions.clear();
    values.clear();
    interps.clear();
    if (m_plug.isNull())
    {
        report(status, MStatus::kFailure);
        return;
    }
    std::vector<double> const entries = entriesOf(m_plug);
    for (std::size_t i = 0; i + 2 < entries.size(); i += 3)
    {
        indices.append(static_cast<int>(i / 3));
        positions.append(static_cast<float>(entries[i]));
        values.append(static_cast<float>(entries[i + 1]));
        interps.append(static_cast<int>(entries[i + 2]));
    }
    report(status, MStatus::kSuccess);
}

void MRampAttribute::addEntries(MFloatArray const& positions, MFloatArray const& values, MIntArray const& interps,
                                MStatus* status)
{
    if (m_plug.isNull() || positions.length() != values.length() || positions.length() != interps.length())
    {
        report(status, MStatus::kInvalidParameter);
        return;
    }
    std::vector<double> entries = entriesOf(m_plug);
    for (unsigned int i = 0; i < positions.length(); ++i)
        entries.insert(entries.end(), {positions[i], values[i], static_cast<double>(interps[i])});
    report(status, storeEntries(m_plug, std::move(entries)));
}

MStatus MRampAttribute::setRamp(MFloatArray const& values, MFloatArray const& positions, MIntArray const& interps)
{
    if (m_plug.isNull() || positions.length() != values.length() || positions.length() != interps.length())
        return MStatus::kInvalidParameter;
    std::vector<double> entries;
    for (unsigned int i = 0; i < positions.length(); ++i)
        entries.insert(entries.end(), {positions[i], values[i], static_cast<double>(interps[i])});
    return storeEntries(m_plug, std::move(entries));
}

MStatus MRampAttribute::setRamp(float value, float position, int interp)
{
    if (m_plug.isNull())
        return MStatus::kInvalidParameter;
    return storeEntries(m_plug, {position, value, static_cast<double>(interp)});
}
