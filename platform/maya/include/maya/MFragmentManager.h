// The viewport's library of shade fragments and fragment graphs. Documents
// are read as XML: a fragment must name itself, list its properties and
// outputs and carry at least one implementation; a fragment graph may refer
// only to fragments the library knows (its own or the host's built-in
// ones), connect only declared fragments and, on fragments given as XML,
// only their declared properties and outputs. A refused document adds
// nothing; the reason is shown through the host's error display.
#pragma once

#include "MStatus.h"
#include "MString.h"
#include "MStringArray.h"

namespace MHWRender
{

class MFragmentManager
{
public:
    bool hasFragment(MString const& name) const;
    // The name of the added fragment or graph; empty when refused.
    MString addShadeFragmentFromBuffer(char const* buffer, bool hidden);
    MString addFragmentGraphFromBuffer(char const* buffer);
    // The document a fragment or graph was added with.
    bool getFragmentXML(MString const& name, MString& buffer) const;
    bool removeFragment(MString const& name);
    void fragmentList(MStringArray& names) const;
};

} // namespace MHWRender
