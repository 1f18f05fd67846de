#include "nodes/zkQuorMerge.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraphDescription.h"

namespace
{

// The node type, declared once.
struct MergeParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<int> numInputs = addInt("numInputs", "Number of Inputs", 2).soft(2.0f, 16.0f);
};

ZK::QuorMergeMutationCallbacks const s_callbacks;

// The int at the start of text as stream extraction reads it: leading blanks,
// an optional sign, decimal digits up to the first other character; 0 when
// the text does not start with a number.
long leadingInt(std::string const& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long value = 0;
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    {
        digits = true;
        value = std::min<long>(value * 10 + (text[i] - '0'), static_cast<long>(INT_MAX) + 1);
    }
    if (!digits)
        return 0;
    return negative ? -value : value;
}

// The group as it reads once its objects took the new names: the group itself
// when none of them did (groups are shared between blocks, so it is never
// changed in place), otherwise a copy listing them under their new names.
std::shared_ptr<zkQuorData::Group> withNewNames(std::shared_ptr<zkQuorData::Group> const& group,
                                                std::map<std::string, std::string> const& renamed)
{
    bool const touched = std::any_of(group->members.begin(), group->members.end(),
                                     [&](auto const& member) { return renamed.count(member.first) != 0; });
    if (!touched)
        return group;
    auto copy = std::make_shared<zkQuorData::Group>(group->name, group->type);
    for (auto const& [object, ids] : group->members)
    {
        auto const found = renamed.find(object);
        copy->members[found == renamed.end() ? object : found->second] = ids;
    }
    return copy;
}

} // namespace

namespace ZK
{

void QuorInputCountCallbacks::nodeCreated(QuorGraphDescription const& description, ID const& node) const
{
    updateInputCount(description, node);
}

void QuorInputCountCallbacks::nodeParameterUpdated(QuorGraphDescription const& description, ID const& node,
                                                   std::string const& parameterName) const
{
    if (parameterName == "numInputs")
        updateInputCount(description, node);
}

void QuorInputCountCallbacks::updateInputCount(QuorGraphDescription const& description, ID const& node) const
{
    QuorGraphElementDescription const element = description.items().getElement(node, true);
    if (!element)
        return;
    QuorGraphParameterDescription const parameter = element.asParameters().getParameter("numInputs");
    std::string const text = parameter ? parameter.getValue<std::string>(std::string()) : std::string();
    long const count = std::clamp<long>(leadingInt(text), 2, 16);
    element.asIO().setNumInputs(static_cast<int>(count));
}

} // namespace ZK

std::shared_ptr<ZK::QuorTypeFactory> zkQuorMerge::factory = ZK::QuorTypeFactory::create<zkQuorMerge>();

ZK::NodeDeclaration const& zkQuorMerge::declaration()
{
    static ZK::NodeDeclaration const declaration{"merge", "Merge", 1, 16, false, {},
                                                ZK::Accepts::Everything, ZK::declared<MergeParameters>()};
    return declaration;
}

zkQuorMerge::~zkQuorMerge() = default;

std::string zkQuorMerge::inputName(int index) const
{
    return "Input " + std::to_string(index);
}

ZK::MutationCallbacks const* zkQuorMerge::mutationCallbacks() const
{
    return &s_callbacks;
}

bool zkQuorMerge::pre()
{
    std::shared_ptr<zkQuorData> const merged = output();
    if (!merged)
        return false;
    for (std::size_t slot = 1; slot < numInputs(); ++slot)
    {
        std::shared_ptr<zkQuorData> const incoming = input(static_cast<unsigned int>(slot));
        if (!incoming || incoming == merged)
            continue;

        // Objects: an incoming object whose name is taken takes the first
        // free name of its own followed by "_duplicate" and a number.
        std::map<std::string, std::string> renamed;
        std::vector<std::shared_ptr<ZK::GeoObject>> const objects = incoming->objects();
        for (std::shared_ptr<ZK::GeoObject> const& object : objects)
        {
            if (!object)
                continue;
            std::string const original = object->getName();
            std::string candidate = original;
            for (int k = 0; merged->getObject(candidate); ++k)
                candidate = original + "_duplicate" + std::to_string(k);
            if (candidate != original)
            {
                object->setName(candidate);
                renamed.emplace(original, candidate);
            }
            merged->addObject(object);
        }

        // Instance references, strand system, function sets and time.
        copyDataInfo(incoming, merged);

        // Export names: a later input's entry wins.
        for (int type = 0; type < zkQuorData::kNumGeometryTypes; ++type)
        {
            ZK::GeometryType const geometry = static_cast<ZK::GeometryType>(type);
            std::vector<std::string> names;
            incoming->getMappedAttributes(geometry, names);
            for (std::string const& name : names)
                merged->mapAttribute(geometry, name, incoming->getAttributeMapping(geometry, name));
        }

        // Groups: the first group of a name stays; a new one joins, listing
        // the objects it names under the names they took above.
        for (auto const& entry : incoming->groups)
        {
            if (entry.second && !merged->groups.count(entry.first))
                merged->groups.emplace(entry.first, withNewNames(entry.second, renamed));
        }
    }
    return false;
}
