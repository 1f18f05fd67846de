// The element indices of a shape's single-indexed components, shared by the
// shapes that take the host's component edits.
#pragma once

#include <vector>

#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MIntArray.h>
#include <maya/MObjectArray.h>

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
