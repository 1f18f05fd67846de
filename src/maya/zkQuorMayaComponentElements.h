// The element indices of a shape's single-indexed components, shared by the
// shapes that take the host's component edits, and the soft-selection
// weights their drawings show.
#pragma once

#include <cstddef>
#include <vector>

#include <maya/MDagPath.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>
#include <maya/MObjectArray.h>
#include <maya/MRichSelection.h>
#include <maya/MSelectionList.h>

// The element indices of the components, in order (negative ones left out).
inline std::vector<unsigned int> componentElements(MObjectArray const& components)
{
    std::vector<unsigned int> out;
    for (unsigned int c = 0; c < components.length(); ++c)
    {
        MStatus status;
        MFnSingleIndexedComponent const fn(components[c], &status);
        if (!status)
            continue;
        MIntArray elements;
        fn.getElements(elements);
        for (unsigned int i = 0; i < elements.length(); ++i)
            if (elements[i] >= 0)
                out.push_back(static_cast<unsigned int>(elements[i]));
    }
    return out;
}

// The soft-selection influence of each of the shape's count elements, 0 for
// those the soft selection leaves out (and for all without one). Only the
// soft selection's first entry counts, and only when it is this shape's own:
// another object's weights say nothing of these elements.
inline std::vector<float> softSelectionWeights(MObject const& shape, std::size_t count)
{
    std::vector<float> weights(count, 0.0f);
    MRichSelection rich;
    if (MGlobal::getRichSelection(rich, false) != MStatus::kSuccess)
        return weights;
    MSelectionList list;
    rich.getSelection(list);
    MDagPath path;
    MObject component;
    if (list.length() == 0 || list.getDagPath(0, path, component) != MStatus::kSuccess || component.isNull() ||
        !(path.node() == shape))
        return weights;
    MStatus status;
    MFnSingleIndexedComponent const fn(component, &status);
    if (!status)
        return weights;
    int const elements = fn.elementCount();
    for (int i = 0; i < elements; ++i)
    {
        int const element = fn.element(i);
        if (element >= 0 && static_cast<std::size_t>(element) < count)
            weights[static_cast<std::size_t>(element)] = fn.hasWeights() ? fn.weight(i).influence() : 1.0f;
    }
    return weights;
}
