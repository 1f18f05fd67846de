// Component names such as "shape.cv[2][0:3]" in a selection list: the shape
// node turns the parsed attribute name and its index ranges into components
// (MPxSurfaceShape::matchComponent).
#include <cctype>
#include <cstdlib>
#include <string>

#include <maya/MAttributeSpecArray.h>
#include <maya/MDagPath.h>
#include <maya/MPxSurfaceShape.h>
#include <maya/MSelectionList.h>

#include "QuorHostScene.h"

namespace
{

// One "[i]", "[a:b]", "[:b]", "[a:]" or "[*]" at text[at]; advances at.
bool parseIndex(std::string const& text, std::size_t& at, MAttributeIndex& index)
{
    if (at >= text.size() || text[at] != '[')
        return false;
    std::size_t const close = text.find(']', at);
    if (close == std::string::npos)
        return false;
    std::string const body = text.substr(at + 1, close - at - 1);
    at = close + 1;
    auto number = [](std::string const& s, int& value) {
        if (s.empty())
            return false;
        char* end = nullptr;
        long const v = std::strtol(s.c_str(), &end, 10);
        if (*end != '\0' || v < -2147483647L || v > 2147483647L)
            throw 0;
        value = static_cast<int>(v);
        return true;
    };
    try
    {
        if (body == "*")
        {
            index = MAttributeIndex();
            return true;
        }
        std::size_t const colon = body.find(':');
        int lower = 0;
        int upper = 0;
        if (colon == std::string::npos)
        {
            if (!number(body, lower))
                return false;
            index = MAttributeIndex(lower);
            return true;
        }
        bool const hasLower = number(body.substr(0, colon), lower);
        bool const hasUpper = number(body.substr(colon + 1), upper);
        if (!hasLower || !hasUpper)
            return false; // open ranges are not supported by the stand-in
        index = MAttributeIndex(lower, upper);
        return true;
    }
    catch (int)
    {
        return false;
    }
}

} // namespace

namespace QuorHost
{

// kNotFound when text names no component of a surface shape (it may name a
// plug); kSuccess when the shape's components were added to list; an error
// when the shape refused the indices.
MStatus addComponentByName(std::string const& text, MSelectionList& list)
{
    std::size_t const dot = text.find('.');
    std::size_t const bracket = text.find('[', dot);
    if (dot == std::string::npos || bracket == std::string::npos)
        return MStatus::kNotFound;
    NodePtr const node = Scene::get().findNode(text.substr(0, dot));
    auto* shape = node ? dynamic_cast<MPxSurfaceShape*>(node->user) : nullptr;
    if (!shape)
        return MStatus::kNotFound;
    MAttributeSpec spec(MString(text.substr(dot + 1, bracket - dot - 1).c_str()));
    std::size_t at = bracket;
    while (at < text.size())
    {
        MAttributeIndex index;
        if (!parseIndex(text, at, index))
            return MStatus::kNotFound;
        spec.addIndex(index);
    }
    MAttributeSpecArray specs;
    specs.append(spec);
    MSelectionList item;
    MDagPath path;
    MDagPath::getAPathTo(nodeObject(node), path);
    item.add(path, MObject(), false);
    // A name the shape does not take as a component may still be a plug
    // ("shape.array[2]").
    MPxSurfaceShape::MatchResult const result = shape->matchComponent(item, specs, list);
    if (result == MPxSurfaceShape::kMatchOk)
        return MStatus::kSuccess;
    if (result == MPxSurfaceShape::kMatchNone)
        return MStatus::kNotFound;
    return MStatus(MStatus::kInvalidParameter, "No component matches name: " + text);
}

} // namespace QuorHost
