// Plugs, data blocks and data handles.
#include <algorithm>

#include <maya/MArrayDataHandle.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFnData.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPxData.h>

#include "QuorHostScene.h"

using QuorHost::report;

using QuorHost::AttrKind;
using QuorHost::PlugKey;
using QuorHost::PlugValue;
using QuorHost::Scene;

namespace
{


// Reduces a plug to the attribute pointer and element index under which the scene files its value.
// The key leaves out the node, which is passed beside it in the calls below.
PlugKey keyOf(MPlug const& plug)
{
    return PlugKey{QuorHost::Handles::attribute(plug).get(), QuorHost::Handles::index(plug)};
}

} // namespace

namespace QuorHost
{

// Builds the text form of a plug, node name first; a null plug gives an empty string. plugByName
// reads this form back.
std::string plugName(MPlug const& plug, bool longNames)
{
    if (plug.isNull())
        return std::string();
    Attribute const* a = QuorHost::Handles::attribute(plug).get();
    std::string name = longNames ? a->longName : a->shortName;
    std::string const index =
        QuorHost::Handles::index(plug) >= 0 ? "[" + std::to_string(QuorHost::Handles::index(plug)) + "]" : "";
    // A child of an array element carries the element's index: "array[i].child".
    if (a->parent)
        name = (longNames ? a->parent->longName : a->parent->shortName) + (a->parent->array ? index : "") + "." +
               name + (a->parent->array ? "" : index);
    else
        name += index;
    return QuorHost::Handles::node(plug)->name + "." + name;
}

// Resolves text such as "node.array[3].child" to a plug. On failure it returns a null plug and
// puts the reason in status, which is set on each way out.
MPlug plugByName(std::string const& text, MStatus& status)
{
    // The first dot ends the node name; later ones separate attribute parts and stay in rest.
    std::size_t const dot = text.find('.');
    if (dot == std::string::npos)
    {
        status = MStatus(MStatus::kInvalidParameter, "'" + text + "' names no attribute");
        return MPlug();
    }
    NodePtr const node = Scene::get().findNode(text.substr(0, dot));
    if (!node)
    {
        status = MStatus(MStatus::kNotFound, "No object matches name: " + text);
        return MPlug();
    }
    std::string rest = text.substr(dot + 1);
    // The last part names the attribute; compound parents before it only qualify it.
    std::size_t const lastDot = rest.rfind('.');
    std::string part = lastDot == std::string::npos ? rest : rest.substr(lastDot + 1);
    int index = -1;
    std::size_t const bracket = part.find('[');
    if (bracket != std::string::npos)
    {
        std::size_t const close = part.find(']', bracket);
        std::string const digits = part.substr(bracket + 1, close == std::string::npos ? std::string::npos
                                                                                      : close - bracket - 1);
        // Up to nine digits are accepted, because 999999999 still fits an int and std::stoi cannot
        // overflow. An empty pair of brackets, a missing closing one or a sign is refused.
        if (close == std::string::npos || digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
        {
            status = MStatus(MStatus::kInvalidParameter, "Bad element index in '" + text + "'");
            return MPlug();
        }
        index = std::stoi(digits);
        part = part.substr(0, bracket);
    }
    AttributePtr const attribute = node->findAttribute(part);
    if (!attribute)
    {
        status = MStatus(MStatus::kNotFound, "No object matches name: " + text);
        return MPlug();
    }
    // A plain attribute takes no index, not even [0].
    if (index >= 0 && !attribute->array)
    {
        status = MStatus(MStatus::kInvalidParameter, "'" + part + "' is not an array attribute");
        return MPlug();
    }
    // "array[i].child": the child of an array element carries the element's index.
    if (index < 0 && lastDot != std::string::npos && attribute->parent && attribute->parent->array)
    {
        std::string const parentPart = rest.substr(0, lastDot);
        std::size_t const open = parentPart.rfind('[');
        std::size_t const close = parentPart.rfind(']');
        if (open != std::string::npos && close == parentPart.size() - 1 && close > open + 1)
        {
            std::string const digits = parentPart.substr(open + 1, close - open - 1);
            if (digits.size() <= 9 && digits.find_first_not_of("0123456789") == std::string::npos)
                index = std::stoi(digits);
        }
    }
    status = MStatus::kSuccess;
    return makePlug(node, attribute, index);
}

} // namespace QuorHost

// ---------------------------------------------------------------------------
// MPlug

MPlug::MPlug(MObject const& node, MObject const& attribute)
{
    // A plug is bound to both parts or to neither: if the attribute does not belong to the node,
    // the plug stays null.
    if (QuorHost::Handles::node(node) && QuorHost::Handles::attribute(attribute) && QuorHost::Handles::node(node)->sharedAttribute(QuorHost::Handles::attribute(attribute).get()))
    {
        m_node = QuorHost::Handles::node(node);
        m_attribute = QuorHost::Handles::attribute(attribute);
    }
}

bool MPlug::isNull(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    // Says nothing about whether the node still lives; read() tests that separately.
    return !m_node || !m_attribute;
}

MObject MPlug::node(MStatus* status) const
{
    report(status, m_node ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return m_node ? QuorHost::nodeObject(m_node) : MObject();
}

MObject MPlug::attribute(MStatus* status) const
{
    report(status, m_attribute ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return m_attribute ? QuorHost::attributeObject(m_attribute) : MObject();
}

MString MPlug::name(MStatus* status) const
{
    report(status, isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess);
    return MString(QuorHost::plugName(*this, true));
}

MString MPlug::partialName(bool includeNodeName, bool, bool, bool, bool, bool useLongNames, MStatus* status) const
{
    report(status, isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess);
    std::string const full = QuorHost::plugName(*this, useLongNames);
    if (includeNodeName || full.empty())
        return MString(full);
    // Cuts at the first dot, so "node.array[2].child" becomes "array[2].child" with its later dot
    // kept.
    return MString(full.substr(full.find('.') + 1));
}

bool MPlug::isArray(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    // The same attribute gives an array plug at index -1 and an element plug from index 0 upwards;
    // isArray and isElement split on that.
    return m_attribute && m_attribute->array && m_index < 0;
}

bool MPlug::isElement(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    // Tests the plug's own attribute, so the child of an array element is not an element itself,
    // although it carries the element's index.
    return m_attribute && m_attribute->array && m_index >= 0;
}

bool MPlug::isCompound(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    return m_attribute && !m_attribute->children.empty();
}

bool MPlug::isChild(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    return m_attribute && m_attribute->parent;
}

unsigned int MPlug::logicalIndex(MStatus* status) const
{
    report(status, isElement() ? MStatus::kSuccess : MStatus::kFailure);
    return m_index < 0 ? 0u : static_cast<unsigned int>(m_index);
}

unsigned int MPlug::numElements(MStatus* status) const
{
    if (!isArray())
    {
        report(status, MStatus::kFailure);
        return 0;
    }
    report(status, MStatus::kSuccess);
    // Counts the elements the scene knows for this attribute, not the highest index plus one:
    // elements 0 and 5 make 2.
    return static_cast<unsigned int>(Scene::get().elementIndices(*m_node, m_attribute.get()).size());
}

// Takes the index as given without looking whether the scene has such an element, so it can name
// one that is yet to be written.
MPlug MPlug::elementByLogicalIndex(unsigned int index, MStatus* status) const
{
    if (!isArray())
    {
        report(status, MStatus::kFailure);
        return MPlug();
    }
    report(status, MStatus::kSuccess);
    return QuorHost::makePlug(m_node, m_attribute, static_cast<int>(index));
}

// Takes a position among the existing elements. If the scene lists indices 0 and 5, position 1
// gives the plug with logical index 5, and position 2 fails.
MPlug MPlug::elementByPhysicalIndex(unsigned int index, MStatus* status) const
{
    if (!isArray())
    {
        report(status, MStatus::kFailure);
        return MPlug();
    }
    std::vector<int> const indices = Scene::get().elementIndices(*m_node, m_attribute.get());
    if (index >= indices.size())
    {
        report(status, MStatus::kInvalidParameter);
        return MPlug();
    }
    report(status, MStatus::kSuccess);
    return QuorHost::makePlug(m_node, m_attribute, indices[index]);
}

MPlug MPlug::array(MStatus* status) const
{
    report(status, isElement() ? MStatus::kSuccess : MStatus::kFailure);
    return isElement() ? QuorHost::makePlug(m_node, m_attribute, -1) : MPlug();
}

unsigned int MPlug::numChildren(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    return m_attribute ? static_cast<unsigned int>(m_attribute->children.size()) : 0u;
}

MPlug MPlug::child(unsigned int index, MStatus* status) const
{
    if (!m_attribute || index >= m_attribute->children.size())
    {
        report(status, MStatus::kInvalidParameter);
        return MPlug();
    }
    report(status, MStatus::kSuccess);
    // The children of an array element share its index.
    return QuorHost::makePlug(m_node, m_attribute->children[index], m_attribute->array ? m_index : -1);
}

MPlug MPlug::child(MObject const& attribute, MStatus* status) const
{
    // Finds the position of the attribute among the children and hands over to the index version,
    // so the rule for the element index is kept in one place.
    if (m_attribute)
        for (unsigned int i = 0; i < m_attribute->children.size(); ++i)
            if (m_attribute->children[i] == QuorHost::Handles::attribute(attribute))
                return child(i, status);
    report(status, MStatus::kInvalidParameter);
    return MPlug();
}

MPlug MPlug::parent(MStatus* status) const
{
    if (!m_attribute || !m_attribute->parent)
    {
        report(status, MStatus::kInvalidParameter);
        return MPlug();
    }
    report(status, MStatus::kSuccess);
    // The attribute holds its parent as a raw pointer, so the node is asked for the shared one.
    // From "array[3].child" this leads back to "array[3]".
    return QuorHost::makePlug(m_node, m_node->sharedAttribute(m_attribute->parent),
                              m_attribute->parent->array ? m_index : -1);
}

bool MPlug::isDestination(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    return !isNull() && Scene::get().incoming(*m_node, keyOf(*this)) != nullptr;
}

bool MPlug::isSource(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    return !isNull() && !Scene::get().outgoing(*m_node, keyOf(*this)).empty();
}

bool MPlug::isConnected(MStatus* status) const
{
    // The status passes through both tests; a null plug simply counts as unconnected.
    return isDestination(status) || isSource(status);
}

// Lists the plugs at the far end: the source feeding this plug when asDestination is set, then the
// plugs it feeds when asSource is set. The list is cleared first, and finding nothing is a success
// that returns false.
bool MPlug::connectedTo(MPlugArray& plugs, bool asDestination, bool asSource, MStatus* status) const
{
    plugs.clear();
    if (isNull())
    {
        report(status, MStatus::kInvalidParameter);
        return false;
    }
    Scene& scene = Scene::get();
    if (asDestination)
        if (QuorHost::Connection const* c = scene.incoming(*m_node, keyOf(*this)))
            plugs.append(QuorHost::makePlug(c->sourceNode, c->sourceAttribute, c->sourceIndex));
    if (asSource)
        for (QuorHost::Connection const& c : scene.outgoing(*m_node, keyOf(*this)))
            plugs.append(QuorHost::makePlug(c.destinationNode, c.destinationAttribute, c.destinationIndex));
    report(status, MStatus::kSuccess);
    return plugs.length() > 0;
}

MPlug MPlug::source(MStatus* status) const
{
    MPlugArray plugs;
    connectedTo(plugs, true, false, status);
    return plugs.length() ? plugs[0] : MPlug();
}

namespace
{

// The common way in for the getValue and as methods. It returns a pointer to the value held by the
// scene, or null with a failed status, so callers should copy what they need at once.
PlugValue const* read(MPlug const& plug, MStatus* status)
{
    if (plug.isNull() || plug.isArray())
    {
        report(status, MStatus(MStatus::kInvalidParameter, "The plug has no single value"));
        return nullptr;
    }
    if (!QuorHost::Handles::node(plug)->alive)
    {
        report(status, MStatus(MStatus::kFailure, "The plug's node was deleted"));
        return nullptr;
    }
    report(status, MStatus::kSuccess);
    // An internal attribute is offered to the node's user object first. If getInternalValue
    // declines by returning false, reading goes on as for an ordinary plug.
    if (QuorHost::Handles::attribute(plug)->internal && QuorHost::Handles::node(plug)->user)
    {
        // The node answers internal plugs itself, into the plug's own storage.
        MDataHandle handle;
        // The handle names the same node, attribute and index as the plug, so what the node sets
        // on it lands in the very storage returned below.
        QuorHost::Handles::node(handle) = QuorHost::Handles::node(plug);
        QuorHost::Handles::attribute(handle) = QuorHost::Handles::attribute(plug);
        QuorHost::Handles::index(handle) = QuorHost::Handles::index(plug);
        if (QuorHost::Handles::node(plug)->user->getInternalValue(plug, handle))
            return &Scene::get().storage(*QuorHost::Handles::node(plug), keyOf(plug));
    }
    return &Scene::get().evaluate(QuorHost::Handles::node(plug), keyOf(plug));
}

// Wraps a stored value as an object. Data is returned as it is; text gets a fresh string data
// object made for this call, so changing that object does not change the plug. A text value that
// was not set gives a null object.
MObject dataOf(PlugValue const& value, QuorHost::Attribute const& attribute)
{
    if (value.data)
        return QuorHost::dataObject(value.data);
    if (attribute.holdsText() && value.set)
    {
        auto data = std::make_shared<QuorHost::Data>(MFn::kStringData);
        data->text = value.text;
        return QuorHost::dataObject(data);
    }
    return MObject();
}

} // namespace

MStatus MPlug::getValue(MObject& value) const
{
    MStatus status;
    PlugValue const* v = read(*this, &status);
    // Unlike the overloads for numbers, text and time, this one overwrites the caller's value on
    // failure, with a null object.
    value = v ? dataOf(*v, *m_attribute) : MObject();
    return status;
}

MStatus MPlug::getValue(double& value) const
{
    MStatus status;
    PlugValue const* v = read(*this, &status);
    // On failure the caller's variable keeps what it held, so a default put there beforehand
    // survives. The overloads built on this one keep to the same rule.
    if (v)
        value = v->number;
    return status;
}

MStatus MPlug::getValue(float& value) const
{
    double d = 0.0;
    MStatus const status = getValue(d);
    if (status)
        value = static_cast<float>(d);
    return status;
}

MStatus MPlug::getValue(int& value) const
{
    double d = 0.0;
    MStatus const status = getValue(d);
    // The scene stores numbers as doubles; the cast drops the fraction towards zero, so 2.9 reads
    // as 2 and -2.9 as -2.
    if (status)
        value = static_cast<int>(d);
    return status;
}

MStatus MPlug::getValue(bool& value) const
{
    double d = 0.0;
    MStatus const status = getValue(d);
    // Any number other than zero is true, so 0.25 reads as true, where a cast through int would
    // make it false.
    if (status)
        value = d != 0.0;
    return status;
}

MStatus MPlug::getValue(MString& value) const
{
    MStatus status;
    PlugValue const* v = read(*this, &status);
    if (v)
        value = MString(v->text);
    return status;
}

MStatus MPlug::getValue(MTime& value) const
{
    double d = 0.0;
    MStatus const status = getValue(d);
    // Times are stored as plain numbers in the current UI unit, and setValue(MTime) converts to
    // the same unit on the way in.
    if (status)
        value = MTime(d, MTime::uiUnit());
    return status;
}

bool MPlug::asBool(MStatus* status) const
{
    PlugValue const* v = read(*this, status);
    // The as methods return a zero, false or empty value on failure, so the status is needed to
    // tell that from a real one.
    return v && v->number != 0.0;
}

int MPlug::asInt(MStatus* status) const
{
    PlugValue const* v = read(*this, status);
    return v ? static_cast<int>(v->number) : 0;
}

short MPlug::asShort(MStatus* status) const
{
    return static_cast<short>(asInt(status));
}

float MPlug::asFloat(MStatus* status) const
{
    PlugValue const* v = read(*this, status);
    return v ? static_cast<float>(v->number) : 0.0f;
}

double MPlug::asDouble(MStatus* status) const
{
    PlugValue const* v = read(*this, status);
    return v ? v->number : 0.0;
}

MString MPlug::asString(MStatus* status) const
{
    PlugValue const* v = read(*this, status);
    return v ? MString(v->text) : MString();
}

MTime MPlug::asMTime(MStatus* status) const
{
    return MTime(asDouble(status), MTime::uiUnit());
}

MObject MPlug::asMObject(MStatus* status) const
{
    PlugValue const* v = read(*this, status);
    return v ? dataOf(*v, *m_attribute) : MObject();
}

namespace
{

// The common way out for the setValue overloads. The whole PlugValue is handed to the scene, so
// each overload fills the one field that suits its type and leaves the others at their defaults.
MStatus write(MPlug const& plug, PlugValue value)
{
    if (plug.isNull() || plug.isArray())
        return MStatus(MStatus::kInvalidParameter, "The plug has no single value");
    MStatus const status = Scene::get().setValue(QuorHost::Handles::node(plug), keyOf(plug), std::move(value));
    // The node's user object is told after the value is stored, because the handle it receives
    // reads from that storage. Told earlier, it would see the old value; after a refused write it
    // is not told at all.
    if (status && QuorHost::Handles::attribute(plug)->internal && QuorHost::Handles::node(plug)->user)
    {
        // The node takes the value of an internal plug from the plug's storage.
        MDataHandle handle;
        QuorHost::Handles::node(handle) = QuorHost::Handles::node(plug);
        QuorHost::Handles::attribute(handle) = QuorHost::Handles::attribute(plug);
        QuorHost::Handles::index(handle) = QuorHost::Handles::index(plug);
        QuorHost::Handles::node(plug)->user->setInternalValue(plug, handle);
    }
    return status;
}

} // namespace

namespace QuorHost
{

PlugValue const* readPlug(MPlug const& plug, MStatus* status)
{
    return read(plug, status);
}

MStatus writePlug(MPlug const& plug, PlugValue value)
{
    return write(plug, std::move(value));
}

} // namespace QuorHost

MStatus MPlug::setValue(MObject const& value)
{
    PlugValue v;
    // String data meant for a text attribute is unpacked into text, the field that asString and
    // the string getValue read. Any other data is kept by shared pointer.
    if (QuorHost::Handles::data(value) && QuorHost::Handles::data(value)->type == MFn::kStringData && m_attribute && m_attribute->holdsText())
        v.text = QuorHost::Handles::data(value)->text;
    else
        v.data = QuorHost::Handles::data(value);
    return write(*this, v);
}

MStatus MPlug::setValue(double value)
{
    // A null plug passes this test on purpose of the m_attribute check and is turned away in
    // write(), which reports it.
    if (m_attribute && !m_attribute->isScalar())
        return MStatus(MStatus::kInvalidParameter, "The plug holds no number");
    PlugValue v;
    v.number = value;
    return write(*this, v);
}

MStatus MPlug::setValue(MString const& value)
{
    if (m_attribute && !m_attribute->holdsText())
        return MStatus(MStatus::kInvalidParameter, "The plug holds no text");
    PlugValue v;
    v.text = value.str();
    return write(*this, v);
}

MStatus MPlug::setValue(MTime const& value)
{
    // Converted to the UI unit and stored as a number, to match how getValue(MTime) and asMTime
    // read it.
    return setValue(value.as(MTime::uiUnit()));
}

bool MPlug::operator==(MPlug const& other) const
{
    // Node, attribute and index all have to match, so an array plug differs from its elements and
    // two null plugs are equal.
    return m_node == QuorHost::Handles::node(other) && m_attribute == QuorHost::Handles::attribute(other) && m_index == QuorHost::Handles::index(other);
}

// ---------------------------------------------------------------------------
// Data handles

namespace
{

// The value slot behind a handle, reached without evaluation. The handle must have a node, as the
// pointer is dereferenced here; callers test m_node first.
PlugValue& stored(MDataHandle const& handle)
{
    return Scene::get().storage(*QuorHost::Handles::node(handle), PlugKey{QuorHost::Handles::attribute(handle).get(), QuorHost::Handles::index(handle)});
}

MDataHandle makeHandle(QuorHost::NodePtr const& node, QuorHost::AttributePtr const& attribute, int index)
{
    MDataHandle handle;
    QuorHost::Handles::node(handle) = node;
    QuorHost::Handles::attribute(handle) = attribute;
    QuorHost::Handles::index(handle) = index;
    return handle;
}

} // namespace

// The readers take the stored number as it stands. Bringing it up to date is the job of the call
// that made the handle, such as MDataBlock::inputValue.
bool MDataHandle::asBool() const { return m_node && stored(*this).number != 0.0; }
int MDataHandle::asInt() const { return m_node ? static_cast<int>(stored(*this).number) : 0; }
short MDataHandle::asShort() const { return static_cast<short>(asInt()); }
float MDataHandle::asFloat() const { return m_node ? static_cast<float>(stored(*this).number) : 0.0f; }
double MDataHandle::asDouble() const { return m_node ? stored(*this).number : 0.0; }
MTime MDataHandle::asTime() const { return MTime(asDouble(), MTime::uiUnit()); }

MString const& MDataHandle::asString() const
{
    // The method returns a reference, so the text needs a place that outlives the call. There is
    // one per thread, and the next asString on that thread, through any handle, overwrites it;
    // copy the result to keep it.
    static thread_local MString text;
    text = m_node ? MString(stored(*this).text) : MString();
    return text;
}

MObject MDataHandle::data() const
{
    return m_node ? dataOf(stored(*this), *m_attribute) : MObject();
}

MPxData* MDataHandle::asPluginData() const
{
    if (!m_node)
        return nullptr;
    QuorHost::DataPtr const& d = stored(*this).data;
    // Null means that there is no data or that the data is not a plug-in's own; the two are not
    // told apart.
    return d ? d->user : nullptr;
}

MDataHandle MDataHandle::child(MObject const& attribute)
{
    // An attribute that is not a direct child of this handle's attribute gives an empty handle,
    // whose readers return defaults and whose setters do nothing.
    if (!m_node || !QuorHost::Handles::attribute(attribute) || QuorHost::Handles::attribute(attribute)->parent != m_attribute.get())
        return MDataHandle();
    // The children of an array element share its index.
    int const index = m_attribute->array ? m_index : -1;
    // The child is evaluated before its handle is made, since the handle itself reads plain
    // storage.
    Scene::get().evaluate(m_node, PlugKey{QuorHost::Handles::attribute(attribute).get(), index});
    return makeHandle(m_node, QuorHost::Handles::attribute(attribute), index);
}

MDataHandle MDataHandle::child(unsigned int index)
{
    if (!m_node || index >= m_attribute->children.size())
        return MDataHandle();
    return child(QuorHost::attributeObject(m_attribute->children[index]));
}

void MDataHandle::set(MString const& value)
{
    if (!m_node)
        return;
    PlugValue& v = stored(*this);
    v.text = value.str();
    // Marks the value as really given. dataOf relies on it to tell a stored empty text from one
    // that was not set.
    v.set = true;
}

void MDataHandle::set(MTime const& value)
{
    setDouble(value.as(MTime::uiUnit()));
}

MStatus MDataHandle::set(MObject const& value)
{
    if (!m_node)
        return MStatus::kInvalidParameter;
    PlugValue& v = stored(*this);
    // The same split as in MPlug::setValue: string data on a text attribute is stored as text,
    // other data by shared pointer.
    if (QuorHost::Handles::data(value) && QuorHost::Handles::data(value)->type == MFn::kStringData && m_attribute->holdsText())
        v.text = QuorHost::Handles::data(value)->text;
    else
        v.data = QuorHost::Handles::data(value);
    v.set = true;
    return MStatus::kSuccess;
}

MStatus MDataHandle::setMPxData(MPxData* data)
{
    if (!m_node || !data)
        return MStatus::kInvalidParameter;
    auto holder = std::make_shared<QuorHost::Data>(MFn::kPluginData);
    holder->user = data;
    // The type id is noted beside the pointer, so the holder can be identified without calling
    // into the object.
    holder->userId = data->typeId().id();
    PlugValue& v = stored(*this);
    v.data = holder;
    v.set = true;
    return MStatus::kSuccess;
}

void MDataHandle::setDouble(double value)
{
    if (!m_node)
        return;
    PlugValue& v = stored(*this);
    v.number = value;
    v.set = true;
}

void MDataHandle::setClean()
{
    // Clears the dirty mark alone; the value stays as it is, so it should be set before this is
    // called.
    if (m_node)
        stored(*this).dirty = false;
}

// ---------------------------------------------------------------------------
// Array data handles

unsigned int MArrayDataHandle::elementCount(MStatus* status) const
{
    report(status, m_node ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return static_cast<unsigned int>(m_indices.size());
}

MStatus MArrayDataHandle::jumpToElement(unsigned int logicalIndex)
{
    // Searches for the element's own index, while jumpToArrayElement takes a position in the list.
    // With elements 0 and 5, jumpToElement(5) and jumpToArrayElement(1) land on the same one. A
    // failed jump leaves the position alone.
    auto const found = std::find(m_indices.begin(), m_indices.end(), static_cast<int>(logicalIndex));
    if (found == m_indices.end())
        return MStatus::kInvalidParameter;
    m_position = static_cast<std::size_t>(found - m_indices.begin());
    return MStatus::kSuccess;
}

MStatus MArrayDataHandle::jumpToArrayElement(unsigned int physicalIndex)
{
    if (physicalIndex >= m_indices.size())
        return MStatus::kInvalidParameter;
    m_position = physicalIndex;
    return MStatus::kSuccess;
}

MStatus MArrayDataHandle::next()
{
    if (m_position + 1 >= m_indices.size())
    {
        // Stepping off the last element parks the position one past the end, so the readers fail
        // instead of giving the last element again. With 3 elements, next() at position 2 moves to
        // 3 and fails; a jump makes the handle usable again.
        m_position = m_indices.size();
        return MStatus::kFailure;
    }
    ++m_position;
    return MStatus::kSuccess;
}

unsigned int MArrayDataHandle::elementIndex(MStatus* status) const
{
    if (m_position >= m_indices.size())
    {
        report(status, MStatus::kFailure);
        return 0;
    }
    report(status, MStatus::kSuccess);
    return static_cast<unsigned int>(m_indices[m_position]);
}

MDataHandle MArrayDataHandle::inputValue(MStatus* status)
{
    if (!m_node || m_position >= m_indices.size())
    {
        report(status, MStatus::kInvalidParameter);
        return MDataHandle();
    }
    // Evaluates the current element again before handing it out, so the value reflects changes
    // made since the array handle was built.
    Scene::get().evaluate(m_node, PlugKey{m_attribute.get(), m_indices[m_position]});
    report(status, MStatus::kSuccess);
    return makeHandle(m_node, m_attribute, m_indices[m_position]);
}

// Gives a handle for writing the current element and does not evaluate it, so what it reads before
// being set may be stale.
MDataHandle MArrayDataHandle::outputValue(MStatus* status)
{
    if (!m_node || m_position >= m_indices.size())
    {
        report(status, MStatus::kInvalidParameter);
        return MDataHandle();
    }
    report(status, MStatus::kSuccess);
    return makeHandle(m_node, m_attribute, m_indices[m_position]);
}

MStatus MArrayDataHandle::setAllClean()
{
    // Covers the elements listed when the handle was made; an element added afterwards keeps its
    // dirty mark. An empty handle has no indices, so m_node is not touched.
    for (int index : m_indices)
        Scene::get().storage(*m_node, PlugKey{m_attribute.get(), index}).dirty = false;
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Data block

namespace
{

// Looks the attribute up on the block's own node and gives null if either is missing or the
// attribute does not belong there. The methods below use it to refuse foreign attributes before
// touching storage.
QuorHost::AttributePtr owned(MDataBlock const& block, MObject const& attribute)
{
    if (!QuorHost::Handles::node(block) || !QuorHost::Handles::attribute(attribute))
        return nullptr;
    return QuorHost::Handles::node(block)->sharedAttribute(QuorHost::Handles::attribute(attribute).get());
}

} // namespace

MDataHandle MDataBlock::inputValue(MObject const& attribute, MStatus* status)
{
    QuorHost::AttributePtr const a = owned(*this, attribute);
    // A whole array has no single value, so it is refused here; inputArrayValue serves it.
    if (!a || a->array)
    {
        report(status, MStatus::kInvalidParameter);
        return MDataHandle();
    }
    // Evaluating first is what sets an input apart from an output: the handle returned then reads
    // an up-to-date value.
    Scene::get().evaluate(m_node, PlugKey{a.get(), -1});
    report(status, MStatus::kSuccess);
    return makeHandle(m_node, a, -1);
}

MDataHandle MDataBlock::inputValue(MPlug const& plug, MStatus* status)
{
    // A block serves one node; a plug of another node is refused, even if it has the same
    // attribute.
    if (QuorHost::Handles::node(plug) != m_node || plug.isNull())
    {
        report(status, MStatus::kInvalidParameter);
        return MDataHandle();
    }
    // The plug's own index goes into the key, so this overload can reach a single array element,
    // which the attribute overload cannot.
    Scene::get().evaluate(m_node, keyOf(plug));
    report(status, MStatus::kSuccess);
    return makeHandle(m_node, QuorHost::Handles::attribute(plug), QuorHost::Handles::index(plug));
}

MDataHandle MDataBlock::outputValue(MObject const& attribute, MStatus* status)
{
    QuorHost::AttributePtr const a = owned(*this, attribute);
    if (!a || a->array)
    {
        report(status, MStatus::kInvalidParameter);
        return MDataHandle();
    }
    report(status, MStatus::kSuccess);
    // No evaluation here: a node's compute asks for its outputs in order to write them, and
    // evaluating one at that point would lead back into the same computation.
    return makeHandle(m_node, a, -1);
}

MDataHandle MDataBlock::outputValue(MPlug const& plug, MStatus* status)
{
    if (QuorHost::Handles::node(plug) != m_node || plug.isNull())
    {
        report(status, MStatus::kInvalidParameter);
        return MDataHandle();
    }
    report(status, MStatus::kSuccess);
    return makeHandle(m_node, QuorHost::Handles::attribute(plug), QuorHost::Handles::index(plug));
}

MArrayDataHandle MDataBlock::inputArrayValue(MObject const& attribute, MStatus* status)
{
    QuorHost::AttributePtr const a = owned(*this, attribute);
    MArrayDataHandle handle;
    if (!a || !a->array)
    {
        report(status, MStatus::kInvalidParameter);
        return handle;
    }
    QuorHost::Handles::node(handle) = m_node;
    QuorHost::Handles::attribute(handle) = a;
    // The list of elements is fixed at this moment; the handle walks this copy and does not notice
    // elements that appear later.
    QuorHost::Handles::indices(handle) = Scene::get().elementIndices(*m_node, a.get());
    // All elements are evaluated up front, so an array with many connected elements costs its full
    // evaluation here even if one element is then read.
    for (int index : QuorHost::Handles::indices(handle))
        Scene::get().evaluate(m_node, PlugKey{a.get(), index});
    report(status, MStatus::kSuccess);
    return handle;
}

MArrayDataHandle MDataBlock::outputArrayValue(MObject const& attribute, MStatus* status)
{
    QuorHost::AttributePtr const a = owned(*this, attribute);
    MArrayDataHandle handle;
    if (!a || !a->array)
    {
        report(status, MStatus::kInvalidParameter);
        return handle;
    }
    QuorHost::Handles::node(handle) = m_node;
    QuorHost::Handles::attribute(handle) = a;
    // Covers the elements that exist already and creates none, so a jump to an index missing from
    // this list fails.
    QuorHost::Handles::indices(handle) = Scene::get().elementIndices(*m_node, a.get());
    report(status, MStatus::kSuccess);
    return handle;
}

MStatus MDataBlock::setClean(MPlug const& plug)
{
    if (QuorHost::Handles::node(plug) != m_node || plug.isNull())
        return MStatus::kInvalidParameter;
    // Clears the mark for exactly this plug, element index included; parents, children and sibling
    // elements keep theirs.
    Scene::get().storage(*m_node, keyOf(plug)).dirty = false;
    return MStatus::kSuccess;
}

MStatus MDataBlock::setClean(MObject const& attribute)
{
    QuorHost::AttributePtr const a = owned(*this, attribute);
    if (!a)
        return MStatus::kInvalidParameter;
    // Index -1 marks the attribute as a whole; for an array the elements have marks of their own,
    // which setAllClean clears.
    Scene::get().storage(*m_node, PlugKey{a.get(), -1}).dirty = false;
    return MStatus::kSuccess;
}

bool MDataBlock::isClean(MObject const& attribute, MStatus* status)
{
    QuorHost::AttributePtr const a = owned(*this, attribute);
    report(status, a ? MStatus::kSuccess : MStatus::kInvalidParameter);
    // Looks at the mark without evaluating, so asking does not make the value clean. An attribute
    // of another node counts as not clean, with a failed status.
    return a && !Scene::get().storage(*m_node, PlugKey{a.get(), -1}).dirty;
}
