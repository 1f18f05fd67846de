/*
 * Offers an object's attributes as variables, keyed by attribute name. The switch on the
 * attribute's type picks the element type, and variableFor makes a variable over the data at the
 * attribute's own time; matrix attributes get none.
 */
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterExpr.h"
#include "geometry/zkGeoObject.h"

namespace
{

template <typename T>
std::shared_ptr<zkQuorAttrVar> variableFor(std::shared_ptr<ZK::AttributeBase> const& attribute)
{
    auto const typed = std::dynamic_pointer_cast<ZK::Attribute<T>>(attribute);
    // The type tag and the actual class must agree; if the cast fails, no variable is made and the
    // attribute is passed over.
    if (!typed)
        return nullptr;
    auto variable = std::make_shared<zkQuorAttrVarType<T>>(&typed->readable(typed->time()));
    variable->setIndex(0);
    return variable;
}

} // namespace

void zkQuorParameter::getParameterVariablesFromObj(std::shared_ptr<ZK::GeoObject> const& object,
                                                   zkQuorAttrVarMap& variables)
{
    if (!object)
        return;
    for (auto const& entry : object->attributes())
    {
        std::shared_ptr<ZK::AttributeBase> const& attribute = entry.second;
        if (!attribute)
            continue;
        std::shared_ptr<zkQuorAttrVar> variable;
        switch (attribute->type())
        {
        case ZK::AttributeTypes::Int: variable = variableFor<int>(attribute); break;
        case ZK::AttributeTypes::Float: variable = variableFor<float>(attribute); break;
        case ZK::AttributeTypes::Vector: variable = variableFor<Imath::V3f>(attribute); break;
        case ZK::AttributeTypes::Color: variable = variableFor<Imath::C3f>(attribute); break;
        case ZK::AttributeTypes::Matrix: break;
        }
        // An entry already in the map under this name is replaced; other entries stay, since the
        // map is not cleared first.
        if (variable)
            variables[entry.first] = variable;
    }
}
