// Attribute function sets and the data function sets that make values.
#include <maya/MFnAttribute.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnGenericAttribute.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>

#include "QuorHostScene.h"

using QuorHost::report;

using QuorHost::AttrKind;
using QuorHost::Attribute;

namespace
{

// Gives a borrowed pointer, null when the object holds no attribute. The handle inside the object
// keeps the attribute alive, so the pointer must not outlast it. Methods that can meet a foreign
// or null object test the result first.
Attribute* attributeOf(MObject const& object)
{
    return QuorHost::Handles::attribute(object).get();
}


} // namespace

// ---------------------------------------------------------------------------
// MFnBase

MObject MFnBase::object(MStatus* status) const
{
    // A null object is still returned, and only the status tells the caller that the function set
    // is attached to nothing.
    report(status, m_object.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess);
    return m_object;
}

// Attaches the function set only to an object that hasFn() accepts for its type. A null object has
// no function type, not even kBase, so it is refused as well.
MStatus MFnBase::setObject(MObject const& object)
{
    if (!object.hasFn(type()))
    {
        // The earlier object is dropped on a mismatch. Otherwise later calls would go on changing
        // the attribute or data that was attached before the failed call.
        m_object = MObject();
        return MStatus(MStatus::kInvalidParameter, "Object is incompatible with this method");
    }
    m_object = object;
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// MFnAttribute

MFnAttribute::MFnAttribute(MObject const& attribute, MStatus* status)
{
    report(status, setObject(attribute));
}

// Shared first step of the create() methods: makes the attribute, tags its kind and attaches it to
// this function set. An attribute results whatever the status says, which is why the callers use
// attributeOf() on the result without a null test.
MObject MFnAttribute::createAttribute(MFn::Type kind, MString const& longName, MString const& shortName, MStatus* status)
{
    auto attribute = std::make_shared<Attribute>();
    attribute->longName = longName.str();
    attribute->shortName = shortName.str();
    switch (kind)
    {
    case MFn::kTypedAttribute:
        attribute->kind = AttrKind::Typed;
        break;
    case MFn::kEnumAttribute:
        attribute->kind = AttrKind::Enum;
        break;
    case MFn::kMessageAttribute:
        attribute->kind = AttrKind::Message;
        break;
    case MFn::kCompoundAttribute:
        attribute->kind = AttrKind::Compound;
        break;
    case MFn::kGenericAttribute:
        attribute->kind = AttrKind::Generic;
        break;
    case MFn::kUnitAttribute:
        attribute->kind = AttrKind::Unit;
        break;
    // kNumericAttribute has no case of its own and lands here, so a new attribute type needs a
    // case above or it becomes numeric.
    default:
        attribute->kind = AttrKind::Numeric;
        break;
    }
    // An empty name changes only the status. The attribute is still built and returned, so a
    // caller that cares about names has to look at the status.
    MStatus result = MStatus::kSuccess;
    if (longName.isEmpty() || shortName.isEmpty())
        result = MStatus(MStatus::kInvalidParameter, "An attribute needs a long and a short name");
    report(status, result);
    // Attaching before the return lets the setters be called on the same function set straight
    // after create().
    m_object = QuorHost::attributeObject(attribute);
    return m_object;
}

// Writes one getter and one setter for a boolean field of the attribute. The getter answers false
// without an attribute, the same as for a cleared flag, so only the setter's kInvalidParameter
// shows that nothing is attached.
#define QUOR_ATTRIBUTE_FLAG(getter, setter, field)                                                             \
    bool MFnAttribute::getter() const                                                                          \
    {                                                                                                          \
        Attribute const* a = attributeOf(m_object);                                                            \
        return a && a->field;                                                                                  \
    }                                                                                                          \
    MStatus MFnAttribute::setter(bool state)                                                                   \
    {                                                                                                          \
        Attribute* a = attributeOf(m_object);                                                                  \
        if (!a)                                                                                                \
            return MStatus::kInvalidParameter;                                                                 \
        a->field = state;                                                                                      \
        return MStatus::kSuccess;                                                                              \
    }

// Arguments are the getter, the setter and the field, in that order. The three must belong
// together, as the macro cannot notice a line that pairs a setter with another flag's field.
QUOR_ATTRIBUTE_FLAG(isReadable, setReadable, readable)
QUOR_ATTRIBUTE_FLAG(isWritable, setWritable, writable)
QUOR_ATTRIBUTE_FLAG(isConnectable, setConnectable, connectable)
QUOR_ATTRIBUTE_FLAG(isStorable, setStorable, storable)
QUOR_ATTRIBUTE_FLAG(isCached, setCached, cached)
QUOR_ATTRIBUTE_FLAG(isArray, setArray, array)
QUOR_ATTRIBUTE_FLAG(indexMatters, setIndexMatters, indexMatters)
QUOR_ATTRIBUTE_FLAG(isKeyable, setKeyable, keyable)
QUOR_ATTRIBUTE_FLAG(isHidden, setHidden, hidden)
QUOR_ATTRIBUTE_FLAG(isChannelBoxFlagSet, setChannelBox, channelBox)
QUOR_ATTRIBUTE_FLAG(isAffectsAppearance, setAffectsAppearance, affectsAppearance)
QUOR_ATTRIBUTE_FLAG(isAffectsWorldSpace, setAffectsWorldSpace, affectsWorldSpace)
QUOR_ATTRIBUTE_FLAG(isUsedAsFilename, setUsedAsFilename, usedAsFilename)

#undef QUOR_ATTRIBUTE_FLAG

bool MFnAttribute::isDynamic() const
{
    // There is no matching setter here, which is why this getter is written out by hand and not
    // made by the macro.
    Attribute const* a = attributeOf(m_object);
    return a && a->dynamic;
}

MString MFnAttribute::name() const
{
    // An empty name comes back when no attribute is attached; there is no status to tell that
    // apart from an attribute created with an empty name.
    Attribute const* a = attributeOf(m_object);
    return a ? MString(a->longName) : MString();
}

MString MFnAttribute::shortName() const
{
    Attribute const* a = attributeOf(m_object);
    return a ? MString(a->shortName) : MString();
}

MObject MFnAttribute::parent(MStatus* status) const
{
    Attribute const* a = attributeOf(m_object);
    // kNotFound covers both a function set without an attribute and an attribute at the top level,
    // so the status does not tell the two apart.
    report(status, a && a->parent ? MStatus::kSuccess : MStatus::kNotFound);
    // The parent is found through the objects that hold it: the host keeps
    // children by shared pointer only from their parent, so hand out an alias.
    if (!a || !a->parent)
        return MObject();
    MObject object;
    // The aliasing constructor points at the parent but shares the child's ownership count. The
    // returned object therefore keeps the child alive and not the parent, which must be held
    // elsewhere for as long as the result is used. Shared pointers compare by address, so the
    // result still equals the parent's own object.
    QuorHost::Handles::attribute(object) = std::shared_ptr<Attribute>(QuorHost::Handles::attribute(m_object), a->parent);
    return object;
}

MFnAttribute::DisconnectBehavior MFnAttribute::disconnectBehavior() const
{
    Attribute const* a = attributeOf(m_object);
    // The field is stored as a plain value and cast back to the enum; kNothing doubles as the
    // answer when no attribute is attached.
    return a ? static_cast<DisconnectBehavior>(a->disconnectBehavior) : kNothing;
}

MStatus MFnAttribute::setDisconnectBehavior(DisconnectBehavior behavior)
{
    Attribute* a = attributeOf(m_object);
    if (!a)
        return MStatus::kInvalidParameter;
    a->disconnectBehavior = behavior;
    return MStatus::kSuccess;
}

// The argument is unnamed and not kept. The status reports only whether an attribute is attached,
// so calling this leaves the attribute as it was.
MStatus MFnAttribute::setUsesArrayDataBuilder(bool)
{
    return attributeOf(m_object) ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

MStatus MFnAttribute::setNiceNameOverride(MString const&)
{
    return attributeOf(m_object) ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

// ---------------------------------------------------------------------------
// Numeric

MFnNumericAttribute::MFnNumericAttribute(MObject const& attribute, MStatus* status)
{
    report(status, setObject(attribute));
}

// Makes the attribute and, for the two- and three-part types, a child for each part. For example,
// k2Int with the names "size" and "sz" gives the children "size0"/"sz0" and "size1"/"sz1", each of
// type kInt.
MObject MFnNumericAttribute::create(MString const& longName, MString const& shortName,
                                    MFnNumericData::Type unitType, double defaultValue, MStatus* status)
{
    MObject const object = createAttribute(MFn::kNumericAttribute, longName, shortName, status);
    // Needs no null test, since createAttribute() makes an attribute even when it reports an empty
    // name.
    Attribute* a = attributeOf(object);
    a->numericType = unitType;
    a->defaultNumber = defaultValue;
    // Only these six types get children. A scalar attribute keeps an empty child list, and the
    // three-value setDefault() relies on that to refuse it.
    if (unitType == MFnNumericData::k2Float || unitType == MFnNumericData::k3Float ||
        unitType == MFnNumericData::k2Double || unitType == MFnNumericData::k3Double ||
        unitType == MFnNumericData::k2Int || unitType == MFnNumericData::k3Int)
    {
        bool const isFloat = unitType == MFnNumericData::k2Float || unitType == MFnNumericData::k3Float;
        bool const isInt = unitType == MFnNumericData::k2Int || unitType == MFnNumericData::k3Int;
        // Anything that is not a two-part type counts as three here, which holds because the
        // condition above lets in no other sizes.
        int const count =
            unitType == MFnNumericData::k2Float || unitType == MFnNumericData::k2Double || unitType == MFnNumericData::k2Int
                ? 2
                : 3;
        char const* suffixes[3] = {"0", "1", "2"};
        for (int i = 0; i < count; ++i)
        {
            auto child = std::make_shared<Attribute>();
            child->longName = a->longName + suffixes[i];
            child->shortName = a->shortName + suffixes[i];
            // The child takes the scalar type of its parent: k3Float gives kFloat, k2Int gives
            // kInt, and the double types are what is left for the last branch.
            child->numericType = isFloat ? MFnNumericData::kFloat : isInt ? MFnNumericData::kInt : MFnNumericData::kDouble;
            // The single default is repeated in each part, so a k3Double created with 0.5 starts
            // as 0.5, 0.5, 0.5.
            child->defaultNumber = defaultValue;
            // The link upwards is a raw pointer while the parent owns the child through a shared
            // one. Shared pointers in both directions would form a cycle that is never freed.
            child->parent = a;
            a->children.push_back(child);
        }
    }
    return object;
}

namespace
{

// Creates a three-part attribute and renames its children. The type has to be one of the k3 types,
// because the loop indexes children 0 to 2 without looking at the size.
MObject makeTriple(MFnNumericAttribute& fn, MString const& longName, MString const& shortName,
                   MFnNumericData::Type type, char const* longSuffixes[3], char const* shortSuffixes[3],
                   MStatus* status)
{
    MObject const object = fn.create(longName, shortName, type, 0.0, status);
    Attribute* a = QuorHost::Handles::attribute(object).get();
    for (int i = 0; i < 3; ++i)
    {
        // The numbered names from create() are replaced as a whole: "tint0" becomes "tintR" for a
        // color, and the short name "tn0" becomes "tnr".
        a->children[static_cast<std::size_t>(i)]->longName = longName.str() + longSuffixes[i];
        a->children[static_cast<std::size_t>(i)]->shortName = shortName.str() + shortSuffixes[i];
    }
    return object;
}

} // namespace

MObject MFnNumericAttribute::createColor(MString const& longName, MString const& shortName, MStatus* status)
{
    // The order of the suffixes is the order of the children, so child 0 is red and the first
    // argument of the three-value setDefault() sets it.
    char const* longSuffixes[3] = {"R", "G", "B"};
    char const* shortSuffixes[3] = {"r", "g", "b"};
    return makeTriple(*this, longName, shortName, MFnNumericData::k3Float, longSuffixes, shortSuffixes, status);
}

MObject MFnNumericAttribute::createPoint(MString const& longName, MString const& shortName, MStatus* status)
{
    char const* longSuffixes[3] = {"X", "Y", "Z"};
    char const* shortSuffixes[3] = {"x", "y", "z"};
    // The parts of a point are kDouble, while those of a color are kFloat; unitType() accordingly
    // gives k3Double here.
    return makeTriple(*this, longName, shortName, MFnNumericData::k3Double, longSuffixes, shortSuffixes, status);
}

MFnNumericData::Type MFnNumericAttribute::unitType(MStatus* status) const
{
    Attribute const* a = attributeOf(m_object);
    report(status, a ? MStatus::kSuccess : MStatus::kInvalidParameter);
    // Without an attribute the type is kInvalid, in step with the failed status.
    return a ? static_cast<MFnNumericData::Type>(a->numericType) : MFnNumericData::kInvalid;
}

MStatus MFnNumericAttribute::setDefault(double value)
{
    Attribute* a = attributeOf(m_object);
    if (!a)
        return MStatus::kInvalidParameter;
    // The number is written to the parent and to its children, so that the parts agree with the
    // value getDefault() returns for the whole.
    a->defaultNumber = value;
    for (auto const& child : a->children)
        child->defaultNumber = value;
    return MStatus::kSuccess;
}

// Sets one default per part and needs exactly three children, so scalars and two-part attributes
// are refused unchanged. The parent's own number stays as it was, and that is the one getDefault()
// reads.
MStatus MFnNumericAttribute::setDefault(double x, double y, double z)
{
    Attribute* a = attributeOf(m_object);
    if (!a || a->children.size() != 3)
        return MStatus::kInvalidParameter;
    a->children[0]->defaultNumber = x;
    a->children[1]->defaultNumber = y;
    a->children[2]->defaultNumber = z;
    return MStatus::kSuccess;
}

// The output is written only on success; after a failure the caller's variable still holds what it
// had.
MStatus MFnNumericAttribute::getDefault(double& value) const
{
    Attribute const* a = attributeOf(m_object);
    if (!a)
        return MStatus::kInvalidParameter;
    value = a->defaultNumber;
    return MStatus::kSuccess;
}

namespace
{

// Stores one of the four limits, picked by index: 0 minimum, 1 maximum, 2 soft minimum, 3 soft
// maximum. The index is not checked, so callers have to stay within 0 to 3. A minimum is not
// compared with the maximum, and the default is not clamped.
MStatus setLimit(MObject const& object, int which, double value)
{
    Attribute* a = attributeOf(object);
    if (!a)
        return MStatus::kInvalidParameter;
    // The separate flag is needed because any number, zero included, can be a real limit.
    a->hasLimit[which] = true;
    a->limit[which] = value;
    return MStatus::kSuccess;
}

// Gives kFailure both for a missing attribute and for a limit never set, and leaves the output
// alone, so a caller can preset a fallback value.
MStatus getLimit(MObject const& object, int which, double& value)
{
    Attribute const* a = attributeOf(object);
    if (!a || !a->hasLimit[which])
        return MStatus::kFailure;
    value = a->limit[which];
    return MStatus::kSuccess;
}

} // namespace

// The setters, the has-tests and the getters below must use the same index for the same limit, or
// a value set as a minimum would be read back as something else.
MStatus MFnNumericAttribute::setMin(double value) { return setLimit(m_object, 0, value); }
MStatus MFnNumericAttribute::setMax(double value) { return setLimit(m_object, 1, value); }
MStatus MFnNumericAttribute::setSoftMin(double value) { return setLimit(m_object, 2, value); }
MStatus MFnNumericAttribute::setSoftMax(double value) { return setLimit(m_object, 3, value); }
// The null test comes first in each of these, since an empty function set has to answer false and
// not follow a null pointer.
bool MFnNumericAttribute::hasMin() const { return attributeOf(m_object) && attributeOf(m_object)->hasLimit[0]; }
bool MFnNumericAttribute::hasMax() const { return attributeOf(m_object) && attributeOf(m_object)->hasLimit[1]; }
bool MFnNumericAttribute::hasSoftMin() const { return attributeOf(m_object) && attributeOf(m_object)->hasLimit[2]; }
bool MFnNumericAttribute::hasSoftMax() const { return attributeOf(m_object) && attributeOf(m_object)->hasLimit[3]; }
MStatus MFnNumericAttribute::getMin(double& value) const { return getLimit(m_object, 0, value); }
MStatus MFnNumericAttribute::getMax(double& value) const { return getLimit(m_object, 1, value); }
MStatus MFnNumericAttribute::getSoftMin(double& value) const { return getLimit(m_object, 2, value); }
MStatus MFnNumericAttribute::getSoftMax(double& value) const { return getLimit(m_object, 3, value); }

// ---------------------------------------------------------------------------
// Typed

MFnTypedAttribute::MFnTypedAttribute(MObject const& attribute, MStatus* status)
{
    report(status, setObject(attribute));
}

// Records the kind of data the attribute carries. The default goes through setDefault(), whose
// status is not passed on, so the caller's status speaks only for the names.
MObject MFnTypedAttribute::create(MString const& longName, MString const& shortName, MFnData::Type dataType,
                                  MObject const& defaultValue, MStatus* status)
{
    MObject const object = createAttribute(MFn::kTypedAttribute, longName, shortName, status);
    attributeOf(object)->dataType = dataType;
    // Has to follow createAttribute(), because setDefault() works on the attached object. A null
    // default is accepted and changes nothing.
    setDefault(defaultValue);
    return object;
}

// Form for plug-in data, told apart by its type id. The id is stored without a lookup in the
// scene, so the attribute can be created before its data type is registered.
MObject MFnTypedAttribute::create(MString const& longName, MString const& shortName, MTypeId const& id,
                                  MObject const& defaultValue, MStatus* status)
{
    MObject const object = createAttribute(MFn::kTypedAttribute, longName, shortName, status);
    attributeOf(object)->dataType = MFnData::kPlugin;
    attributeOf(object)->pluginTypeId = id.id();
    setDefault(defaultValue);
    return object;
}

MFnData::Type MFnTypedAttribute::attrType(MStatus* status) const
{
    Attribute const* a = attributeOf(m_object);
    report(status, a ? MStatus::kSuccess : MStatus::kInvalidParameter);
    // An attribute of another kind also has a dataType field, so what is returned is simply the
    // stored value; kInvalid stands for no attribute.
    return a ? static_cast<MFnData::Type>(a->dataType) : MFnData::kInvalid;
}

// Takes over the text of string data. Other data, or a null object, gives kSuccess as well but
// leaves the stored text as it was.
MStatus MFnTypedAttribute::setDefault(MObject const& value)
{
    Attribute* a = attributeOf(m_object);
    if (!a)
        return MStatus::kInvalidParameter;
    if (QuorHost::Handles::data(value) && QuorHost::Handles::data(value)->type == MFn::kStringData)
        a->defaultText = QuorHost::Handles::data(value)->text;
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Enum, message, generic, unit, compound

MFnEnumAttribute::MFnEnumAttribute(MObject const& attribute, MStatus* status)
{
    report(status, setObject(attribute));
}

// The default is not matched against the fields, as none exist yet at this point; addField() is
// called afterwards.
MObject MFnEnumAttribute::create(MString const& longName, MString const& shortName, short defaultValue,
                                 MStatus* status)
{
    MObject const object = createAttribute(MFn::kEnumAttribute, longName, shortName, status);
    attributeOf(object)->defaultNumber = defaultValue;
    return object;
}

// Adds a name and value pair, keeping both unique so that fieldName() and fieldIndex() undo each
// other. After "Low" = 0, both "High" = 0 and "Low" = 1 are refused.
MStatus MFnEnumAttribute::addField(MString const& name, short value)
{
    Attribute* a = attributeOf(m_object);
    if (!a || name.isEmpty())
        return MStatus::kInvalidParameter;
    for (auto const& field : a->fields)
        if (field.first == name.str() || field.second == value)
            return MStatus(MStatus::kInvalidParameter, "The enum field is taken");
    a->fields.emplace_back(name.str(), value);
    return MStatus::kSuccess;
}

// Searches the fields in the order they were added. No attribute and no such value both end in
// kNotFound with an empty string.
MString MFnEnumAttribute::fieldName(short value, MStatus* status) const
{
    Attribute const* a = attributeOf(m_object);
    if (a)
        for (auto const& field : a->fields)
            if (field.second == value)
            {
                // Reported before leaving the loop, because the lines after it are the path for a
                // failed search.
                report(status, MStatus::kSuccess);
                return MString(field.first);
            }
    report(status, MStatus::kNotFound);
    return MString();
}

// Despite the name, this returns the value given to addField() and not the position in the list:
// with "A" = 5 added first, "A" gives 5.
short MFnEnumAttribute::fieldIndex(MString const& name, MStatus* status) const
{
    Attribute const* a = attributeOf(m_object);
    if (a)
        for (auto const& field : a->fields)
            if (field.first == name.str())
            {
                report(status, MStatus::kSuccess);
                return field.second;
            }
    report(status, MStatus::kNotFound);
    // Zero may also be the value of a real field, so a caller has to read the status to know
    // whether the name was found.
    return 0;
}

MStatus MFnEnumAttribute::setDefault(short value)
{
    Attribute* a = attributeOf(m_object);
    if (!a)
        return MStatus::kInvalidParameter;
    // The value is stored even if no field uses it, the same as in create().
    a->defaultNumber = value;
    return MStatus::kSuccess;
}

MFnMessageAttribute::MFnMessageAttribute(MObject const& attribute, MStatus* status)
{
    report(status, setObject(attribute));
}

MObject MFnMessageAttribute::create(MString const& longName, MString const& shortName, MStatus* status)
{
    // Message attributes get no default or data type, so the shared step is all they need.
    return createAttribute(MFn::kMessageAttribute, longName, shortName, status);
}

MFnGenericAttribute::MFnGenericAttribute(MObject const& attribute, MStatus* status)
{
    report(status, setObject(attribute));
}

// The new attribute starts with nothing added by this method; the accepted kinds are supplied
// afterwards through the addDataAccept() and addNumericDataAccept() calls.
MObject MFnGenericAttribute::create(MString const& longName, MString const& shortName, MStatus* status)
{
    return createAttribute(MFn::kGenericAttribute, longName, shortName, status);
}

// Data kinds, plug-in type ids and numeric types go to three separate lists, one for each of these
// methods. A repeated entry is appended again, so code that reads the lists should allow for
// duplicates.
MStatus MFnGenericAttribute::addDataAccept(MFnData::Type type)
{
    Attribute* a = attributeOf(m_object);
    if (!a)
        return MStatus::kInvalidParameter;
    a->acceptedData.push_back(type);
    return MStatus::kSuccess;
}

MStatus MFnGenericAttribute::addDataAccept(MTypeId const& id)
{
    Attribute* a = attributeOf(m_object);
    if (!a)
        return MStatus::kInvalidParameter;
    a->acceptedIds.push_back(id.id());
    return MStatus::kSuccess;
}

MStatus MFnGenericAttribute::addNumericDataAccept(MFnNumericData::Type type)
{
    Attribute* a = attributeOf(m_object);
    if (!a)
        return MStatus::kInvalidParameter;
    a->acceptedNumeric.push_back(type);
    return MStatus::kSuccess;
}

MFnUnitAttribute::MFnUnitAttribute(MObject const& attribute, MStatus* status)
{
    report(status, setObject(attribute));
}

// The default is stored exactly as given, with no conversion, so the caller supplies it in the
// unit that readers of the attribute expect.
MObject MFnUnitAttribute::create(MString const& longName, MString const& shortName, Type unitType,
                                 double defaultValue, MStatus* status)
{
    MObject const object = createAttribute(MFn::kUnitAttribute, longName, shortName, status);
    attributeOf(object)->unitType = unitType;
    attributeOf(object)->defaultNumber = defaultValue;
    return object;
}

// Converts the time to the current UI unit before storing it. With the film unit in force, 2
// seconds is stored as 48. The unit itself is not stored, so a later change of UI unit does not
// rescale the number.
MObject MFnUnitAttribute::create(MString const& longName, MString const& shortName, MTime const& defaultValue,
                                 MStatus* status)
{
    return create(longName, shortName, kTime, defaultValue.as(MTime::uiUnit()), status);
}

MFnUnitAttribute::Type MFnUnitAttribute::unitType(MStatus* status) const
{
    Attribute const* a = attributeOf(m_object);
    report(status, a ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return a ? static_cast<Type>(a->unitType) : kInvalid;
}

MStatus MFnUnitAttribute::setDefault(double value)
{
    Attribute* a = attributeOf(m_object);
    if (!a)
        return MStatus::kInvalidParameter;
    a->defaultNumber = value;
    return MStatus::kSuccess;
}

MFnCompoundAttribute::MFnCompoundAttribute(MObject const& attribute, MStatus* status)
{
    report(status, setObject(attribute));
}

MObject MFnCompoundAttribute::create(MString const& longName, MString const& shortName, MStatus* status)
{
    return createAttribute(MFn::kCompoundAttribute, longName, shortName, status);
}

// Puts an existing attribute under this one. An attribute can have only one parent, so one that
// already has a parent is refused, including the parts of a numeric attribute, whose parent is set
// in create().
MStatus MFnCompoundAttribute::addChild(MObject const& child)
{
    Attribute* a = attributeOf(m_object);
    if (!a || !QuorHost::Handles::attribute(child) || QuorHost::Handles::attribute(child)->parent)
        return MStatus::kInvalidParameter;
    // Both directions have to be set together: parent() follows the raw pointer upwards, while the
    // list below owns the child and keeps it alive once the caller's object is gone.
    QuorHost::Handles::attribute(child)->parent = a;
    a->children.push_back(QuorHost::Handles::attribute(child));
    return MStatus::kSuccess;
}

// Counts direct children only; children of a nested compound belong to that compound.
unsigned int MFnCompoundAttribute::numChildren(MStatus* status) const
{
    Attribute const* a = attributeOf(m_object);
    report(status, a ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return a ? static_cast<unsigned int>(a->children.size()) : 0;
}

MObject MFnCompoundAttribute::child(unsigned int index, MStatus* status) const
{
    Attribute const* a = attributeOf(m_object);
    // Valid indices run from 0 to numChildren() - 1, so a compound without children refuses index
    // 0 too.
    if (!a || index >= a->children.size())
    {
        report(status, MStatus::kInvalidParameter);
        return MObject();
    }
    report(status, MStatus::kSuccess);
    return QuorHost::attributeObject(a->children[index]);
}

// ---------------------------------------------------------------------------
// Data function sets

MFnStringData::MFnStringData(MObject const& data, MStatus* status)
{
    report(status, setObject(data));
}

// Makes a new data object on each call and attaches it, leaving data from an earlier create()
// untouched.
MObject MFnStringData::create(MString const& text, MStatus* status)
{
    auto data = std::make_shared<QuorHost::Data>(MFn::kStringData);
    data->text = text.str();
    m_object = QuorHost::dataObject(data);
    report(status, MStatus::kSuccess);
    return m_object;
}

MString MFnStringData::string(MStatus* status) const
{
    // An empty string can be real content, so the status is what tells it from missing data.
    report(status, QuorHost::Handles::data(m_object) ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return QuorHost::Handles::data(m_object) ? MString(QuorHost::Handles::data(m_object)->text) : MString();
}

MStatus MFnStringData::set(MString const& text)
{
    if (!QuorHost::Handles::data(m_object))
        return MStatus::kInvalidParameter;
    // Changes the attached data object in place, where create() would make another one. Other
    // objects that hold the same data see the new text.
    QuorHost::Handles::data(m_object)->text = text.str();
    return MStatus::kSuccess;
}

MFnPluginData::MFnPluginData(MObject const& data, MStatus* status)
{
    report(status, setObject(data));
}

// Builds plug-in data by running the creator registered in the scene for this id, so the data type
// has to be registered first. On either failure the function set ends up holding a null object and
// not its earlier data.
MObject MFnPluginData::create(MTypeId const& id, MStatus* status)
{
    QuorHost::DataType const* type = QuorHost::Scene::get().findDataType(id.id());
    if (!type || !type->creator)
    {
        report(status, MStatus(MStatus::kInvalidParameter, "No plug-in data type is registered with that id"));
        m_object = MObject();
        return m_object;
    }
    // Geometry data gets its own tag, and hasFn() accepts that tag for kPluginData too, so code
    // asking for plug-in data takes both kinds.
    auto data = std::make_shared<QuorHost::Data>(type->kind == MPxData::kGeometryData ? MFn::kPluginGeometryData
                                                                                    : MFn::kPluginData);
    // The cast is not checked at run time, so the registered creator has to return an MPxData
    // object.
    data->user = static_cast<MPxData*>(type->creator());
    data->userId = id.id();
    // Tested before the data is attached, so data() never finds a missing user object on data that
    // this method reported as made.
    if (!data->user)
    {
        report(status, MStatus(MStatus::kFailure, "The data type's creator made no object"));
        m_object = MObject();
        return m_object;
    }
    m_object = QuorHost::dataObject(data);
    report(status, MStatus::kSuccess);
    return m_object;
}

MTypeId MFnPluginData::typeId(MStatus* status) const
{
    report(status, QuorHost::Handles::data(m_object) ? MStatus::kSuccess : MStatus::kInvalidParameter);
    // The id is 0 when no data is attached, together with kInvalidParameter.
    return MTypeId(QuorHost::Handles::data(m_object) ? QuorHost::Handles::data(m_object)->userId : 0);
}

MPxData* MFnPluginData::data(MStatus* status)
{
    // The user object exists only for plug-in data. A null result covers both no data and data
    // without such an object; the pointer is borrowed from the data, so the caller does not delete
    // it.
    MPxData* const user = QuorHost::Handles::data(m_object) ? QuorHost::Handles::data(m_object)->user : nullptr;
    report(status, user ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return user;
}

MPxData const* MFnPluginData::constData(MStatus* status) const
{
    MPxData* const user = QuorHost::Handles::data(m_object) ? QuorHost::Handles::data(m_object)->user : nullptr;
    report(status, user ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return user;
}

MFnMeshData::MFnMeshData(MObject const& data, MStatus* status)
{
    report(status, setObject(data));
}

MObject MFnMeshData::create(MStatus* status)
{
    auto data = std::make_shared<QuorHost::Data>(MFn::kMeshData);
    // The mesh data starts with an empty geometry and not a null pointer, so there is already
    // something to fill in.
    data->mesh = std::make_shared<QuorHost::MeshGeometry>();
    m_object = QuorHost::dataObject(data);
    report(status, MStatus::kSuccess);
    return m_object;
}
