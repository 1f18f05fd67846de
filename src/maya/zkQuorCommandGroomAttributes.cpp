// The main command's editing of a groom's per-strand float attributes: list,
// add, duplicate, rename and remove them in place, and transfer one (or the
// strand lengths) from another groom by weighted interpolation over the
// source strands near each target root.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <maya/MArgDatabase.h>
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>

#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/zkQuorGroomSampleData.h"
#include "strands/zkQuorStrandSystem.h"
#include "zkQuorCommand.h"
#include "zkQuorCommandGroom.h"
#include "zkQuorMayaGroom.h"

namespace flags = zkQuorCommandFlags;

namespace
{

// The first target's groom and its output strands; nulls when either is missing.
struct Groom
{
    zkQuorMayaGroom* node = nullptr;
    std::shared_ptr<zkQuorStrandSystem> strands;
    // Callers test the whole struct, because a groom node can be found and still have no output
    // strands.
    explicit operator bool() const { return node && strands; }
};

// Declared ahead because editInPlace uses it before its definition.
Groom firstGroomWithStrands(MSelectionList const& targets);

// Edits the first target's strands in place, then updates the groom; no
// snapshot is taken.
void editInPlace(MSelectionList const& targets, std::function<void(zkQuorStrandSystem&)> const& edit)
{
    // With no groom or no strands the edit is not called and nothing is reported, so the commands
    // built on this still return success.
    Groom const groom = firstGroomWithStrands(targets);
    if (!groom)
        return;
    // The edit works on the strand system the node handed out, not on a copy, so the node has to
    // be updated afterwards to take up the change.
    edit(*groom.strands);
    groom.node->force_update();
}

Groom firstGroomWithStrands(MSelectionList const& targets)
{
    Groom groom;
    // Passing false means the groom shape itself must be the first target; a transform above it
    // does not count here, unlike in transferAttribute.
    groom.node = zkQuorCommandGroom::firstGroom(targets, false);
    if (groom.node)
        groom.strands = groom.node->getOutputStrandSystem();
    return groom;
}

std::string stringArgument(MArgDatabase const& arguments, char const* flag, unsigned int index)
{
    // The status is not looked at: an argument that was not given comes back as an empty string.
    MString value;
    arguments.getFlagArgument(flag, index, value);
    return value.str();
}

// A strand's root as the weight queries see it.
Imath::V3f rootOf(zkQuorStrand const& strand)
{
    // Points are stored relative to the strand's placement: a first point (0, 1, 0) with
    // translation (5, 0, 2) gives the root (5, 1, 2). A strand without points is placed by its
    // translation alone.
    return strand.positions.empty() ? strand.placementTranslation
                                    : strand.positions.front() + strand.placementTranslation;
}

// Refuses, with the command's error, a name no per-strand attribute may take.
bool refusedName(std::string const& name)
{
    // Returns true for a refusal, with the error already shown, so callers only have to fail. They
    // ask before touching the strands.
    if (zkQuorStrandSystem::isFreeAttributeName(name))
        return false;
    MGlobal::displayError(MString((name.empty() ? std::string("An attribute needs a name.")
                                                : "\"" + name + "\" is a name the groom keeps its strands under; "
                                                                 "choose another.")
                                      .c_str()));
    return true;
}

} // namespace

MStatus zkQuorCommand::listAttributes(MArgDatabase const&, MSelectionList const& targets)
{
    Groom const groom = firstGroomWithStrands(targets);
    if (!groom)
        return MStatus::kSuccess;
    std::vector<std::string> names;
    // The strand system also reports "s" and "t"; they are held back from the caller below.
    groom.strands->getAttributeNames(names);
    MStringArray result;
    for (std::string const& name : names)
        if (name != "s" && name != "t")
            result.append(MString(name.c_str()));
    clearResult();
    // A groom with no other attributes gives an empty array, whereas a missing groom leaves the
    // command without a result.
    setResult(result);
    return MStatus::kSuccess;
}

MStatus zkQuorCommand::addAttribute(MArgDatabase const& arguments, MSelectionList const& targets)
{
    std::string const name = stringArgument(arguments, flags::addAttribute, 0);
    if (refusedName(name))
        return MStatus::kFailure;
    // Success means that the name was accepted; it does not tell whether a groom was there to
    // edit.
    editInPlace(targets, [&](zkQuorStrandSystem& strands) { strands.addAttribute(name); });
    return MStatus::kSuccess;
}

MStatus zkQuorCommand::duplicateAttribute(MArgDatabase const& arguments, MSelectionList const& targets)
{
    // Only the new name, argument 1, is checked. The name to copy from goes to the strand system
    // as given.
    if (refusedName(stringArgument(arguments, flags::duplicateAttribute, 1)))
        return MStatus::kFailure;
    editInPlace(targets, [&](zkQuorStrandSystem& strands) {
        strands.duplicateAttribute(stringArgument(arguments, flags::duplicateAttribute, 0),
                                   stringArgument(arguments, flags::duplicateAttribute, 1));
    });
    return MStatus::kSuccess;
}

MStatus zkQuorCommand::renameAttribute(MArgDatabase const& arguments, MSelectionList const& targets)
{
    if (refusedName(stringArgument(arguments, flags::renameAttribute, 1)))
        return MStatus::kFailure;
    editInPlace(targets, [&](zkQuorStrandSystem& strands) {
        strands.renameAttribute(stringArgument(arguments, flags::renameAttribute, 0),
                                stringArgument(arguments, flags::renameAttribute, 1));
    });
    return MStatus::kSuccess;
}

MStatus zkQuorCommand::removeAttribute(MArgDatabase const& arguments, MSelectionList const& targets)
{
    // Takes the name of an existing attribute, not a new one, so refusedName is not asked.
    editInPlace(targets, [&](zkQuorStrandSystem& strands) {
        strands.removeAttribute(stringArgument(arguments, flags::removeAttribute, 0));
    });
    return MStatus::kSuccess;
}

// Gives each target strand a weighted sum of the values of source strands near its root. Lengths
// and attributes share the loop but differ at its end: lengths blend with the old value,
// attributes do not. The checks show an error where they have one, then return success.
MStatus zkQuorCommand::transferAttribute(MArgDatabase const& arguments, MSelectionList const& targets)
{
    std::string const sourceName = stringArgument(arguments, flags::transferAttribute, 0);
    std::string const attribute = stringArgument(arguments, flags::transferAttribute, 1);
    // The word "length" selects the strands' own lengths, so a source attribute of that name
    // cannot be reached.
    bool const lengths = attribute == "length";

    // Has already shown its own error when it returns null.
    zkQuorMayaGroom* target = zkQuorCommandGroom::selectedGroomShape(targets);
    if (!target)
        return MStatus::kSuccess;
    // Other plug-in shapes share kPluginShape, so the type id is compared as well, after the test
    // for a null node.
    MObject const sourceNode = zkQuorCommandGroom::nodeNamed(sourceName, MFn::kPluginShape);
    MFnDependencyNode const sourceFn(sourceNode);
    auto* source = sourceNode.isNull() || sourceFn.typeId() != zkQuorMayaGroom::id
                       ? nullptr
                       : dynamic_cast<zkQuorMayaGroom*>(sourceFn.userNode());
    if (!source)
    {
        MGlobal::displayError("Source groom node not found.");
        return MStatus::kSuccess;
    }
    std::shared_ptr<zkQuorStrandSystem> const T = target->getOutputStrandSystem();
    std::shared_ptr<zkQuorStrandSystem> const S = source->getOutputStrandSystem();
    if (!T || !S)
        return MStatus::kSuccess;
    // The values are read as floats: an attribute of another type is as good
    // as missing.
    if (!lengths && !S->strandAttributes.getAttributeAs<float>(attribute))
    {
        MGlobal::displayError(MString(("Source groom doesn't have an attribute named " + attribute + ".").c_str()));
        return MStatus::kSuccess;
    }
    // Taken after the source has been checked and before the first change to the target, since
    // addAttribute below may already alter it.
    target->saveUndo();

    // The source as seen from the target's surface.
    auto const copy = std::make_shared<zkQuorStrandSystem>(S->object(nullptr));
    // The surface is set on the copy, so the source groom keeps its own. Without a target surface
    // the copy stays as built.
    if (T->surface && T->surface->m_object)
    {
        auto surface = std::make_shared<ZK::GeoTriMeshFn>(T->surface->m_object, "Pundef", "Nundef");
        surface->buildTransforms();
        copy->setSurface(surface, true);
    }

    std::size_t const count = T->strands.size();
    std::vector<float> sourceValues;
    std::vector<float> targetLengths;
    std::vector<float>* targetValues = nullptr;
    if (lengths)
    {
        // Entry n belongs to strand n of the copy; the guide indices in the loop rely on this
        // order.
        sourceValues.reserve(copy->strands.size());
        for (zkQuorStrand const& strand : copy->strands)
            sourceValues.push_back(strand.length);
        targetLengths.reserve(count);
        for (zkQuorStrand const& strand : T->strands)
            targetLengths.push_back(strand.length);
        // Lengths collect in a local buffer and reach the strands only after the loop, so no root
        // is read from an already changed strand.
        targetValues = &targetLengths;
    }
    else
    {
        std::shared_ptr<ZK::Attribute<float>> const values = copy->strandAttributes.getAttributeAs<float>(attribute);
        // Copied into a separate vector, so writing to the target cannot change values still to be
        // read, even when source and target are the same groom.
        if (values)
            sourceValues = values->readable(values->time());
        // An attribute the target already has is written over.
        std::shared_ptr<ZK::Attribute<float>> written = T->addAttribute(attribute);
        if (!written)
            written = T->strandAttributes.getAttributeAs<float>(attribute);
        if (!written)
        {
            MGlobal::displayError(
                MString(("The groom's attribute " + attribute + " holds no float values to transfer into.").c_str()));
            return MStatus::kSuccess;
        }
        targetValues = &written->writable(written->time());
    }
    // Makes index i valid for every strand. The pointer refers to the vector itself, so it
    // survives the resize.
    if (targetValues->size() < count)
        targetValues->resize(count, 1.0f);

    ZK::QuorGroomSampleData sample;
    for (std::size_t i = 0; i < count; ++i)
    {
        zkQuorStrand const& strand = T->strands[i];
        float const old = (*targetValues)[i];
        float value = 0.0f;
        // Refills sample for this strand; W is used below as the total weight.
        float W = copy->getWeightValues(rootOf(strand), strand.normal, sample,
                                        zkQuorStrandSystem::DefaultStrandWeightCount);
        for (std::size_t k = 0; k < sample.count; ++k)
        {
            int const index = sample.guideIndices[k];
            if (index >= 0 && static_cast<std::size_t>(index) < sourceValues.size())
                value += sample.weights[k] * sourceValues[static_cast<std::size_t>(index)];
        }
        // Scales a total above 1 back to an average: weights 0.9 and 0.6 on values 2 and 4 sum to
        // 4.2, and 4.2 / 1.5 gives 2.8. A total below 1 is left as it is.
        if (W > 1.0f)
        {
            value /= W;
            W = 1.0f;
        }
        // The missing weight goes to the old length: W 0.25 on a source length of 8 gives 2, plus
        // 0.75 of an old length of 4, makes 5. With no weight the length stays. An attribute would
        // get 2 here, and 0 with no weight.
        if (lengths)
            value += (1.0f - W) * old;
        (*targetValues)[i] = value;
    }
    // Attribute values were written in place through targetValues; only lengths still have to be
    // passed to the strands.
    if (lengths)
        for (std::size_t i = 0; i < count; ++i)
            T->strands[i].setLength(targetLengths[i], 0.1f);
    target->force_update();
    return MStatus::kSuccess;
}
