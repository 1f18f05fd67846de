#pragma once

#include <string>
#include <vector>

#include <maya/MString.h>

#include "ai_nodes.h"
#include "mtoa_api.h"

// Adds host attributes that mirror an Arnold node type's parameters to a host
// node type. The stand-in records the attributes it would add; the host node
// type gets them when its plug-in declares them.
class MTOA_API CBaseAttrHelper
{
public:
    CBaseAttrHelper(AtNodeEntry const* entry, char const* prefix);
    virtual ~CBaseAttrHelper() = default;

    // The host attribute for an Arnold parameter: the prefix dropped, words
    // joined in camel case after "ai" ("min_pixel_width" -> "aiMinPixelWidth").
    virtual void MakeInput(char const* parameter);
    std::string attributeName(char const* parameter) const;

protected:
    AtNodeEntry const* m_entry = nullptr;
    std::string m_prefix;
};

class MTOA_API CExtensionAttrHelper : public CBaseAttrHelper
{
public:
    CExtensionAttrHelper(MString const& nodeType, AtNodeEntry const* entry = nullptr, char const* prefix = "ai_");
    void MakeInput(char const* parameter) override;
    MString const& nodeType() const { return m_nodeType; }

private:
    MString m_nodeType;
};
