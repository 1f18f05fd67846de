// Keyframes: a keyed plug is driven by an animation curve node whose input is
// the scene's time, as in the host; setKeyframe makes the curve on the first
// key and adds keys to it after.
#include <algorithm>
#include <cmath>

#include <maya/MFnNumericData.h>
#include <maya/MPlug.h>

#include "QuorHostScene.h"

namespace QuorHost
{

// Evaluates and edits keyframe curves stored as one flat list of doubles, time then value for each
// key. animationValue reads such a list, interpolating linearly between neighbouring keys and
// holding the end values outside them. setKey finds the curve driving a plug, or creates and
// connects one, then writes the list back with the key added or replaced. Its insertion keeps
// times ascending, which the forward scan in animationValue relies on.
double animationValue(std::vector<double> const& keys, double time)
{
    std::size_t const count = keys.size() / 2;
    if (count == 0)
        return 0.0;
    if (time <= keys[0])
        return keys[1];
    for (std::size_t k = 1; k < count; ++k)
    {
        double const t1 = keys[2 * k];
        if (time > t1)
            continue;
        double const t0 = keys[2 * k - 2];
        double const v0 = keys[2 * k - 1];
        double const v1 = keys[2 * k + 1];
        // With keys (0, 0) and (10, 5), time 4 gives 0 + 5 * 4 / 10 = 2.
        return t1 > t0 ? v0 + (v1 - v0) * (time - t0) / (t1 - t0) : v1;
    }
    return keys[2 * count - 1];
}

namespace
{

// The curve kind the host gives a plug: distance, angle or unitless.
std::string curveType(Attribute const& attribute)
{
    // A child plug is judged by its parent's name, so a child of translate gets the same curve
    // type as translate itself.
    std::string const& name = attribute.parent ? attribute.parent->longName : attribute.longName;
    if (name.rfind("translate", 0) == 0)
        return "animCurveTL";
    if (name.rfind("rotate", 0) == 0)
        return "animCurveTA";
    return "animCurveTU";
}

} // namespace

MStatus setKey(MPlug const& plug, double time, double value)
{
    Scene& scene = Scene::get();
    if (plug.isNull() || !QuorHost::Handles::attribute(plug)->isScalar() || plug.isArray())
        return MStatus(MStatus::kInvalidParameter, "holds no single number to key");
    // A NaN time would compare false with every stored time and so break the ordering.
    if (!std::isfinite(time) || !std::isfinite(value))
        return MStatus(MStatus::kInvalidParameter, "a key needs a finite time and value");
    NodePtr const& node = QuorHost::Handles::node(plug);
    PlugKey const key{QuorHost::Handles::attribute(plug).get(), QuorHost::Handles::index(plug)};

    NodePtr curve;
    if (Connection const* c = scene.incoming(*node, key))
    {
        // A plug driven by anything but a curve's output is refused, so its existing connection
        // stays intact.
        if (!c->sourceNode->type->isA("animCurve") || c->sourceAttribute->longName != "output")
            return MStatus(MStatus::kInvalidParameter, "is connected and cannot be keyed");
        curve = c->sourceNode;
    }
    else
    {
        MStatus status;
        curve = scene.createNode(curveType(*QuorHost::Handles::attribute(plug)), node->name + "_" + QuorHost::Handles::attribute(plug)->longName,
                                 nullptr, status);
        if (!curve)
            return status;
        NodePtr const time1 = scene.findNode("time1");
        if (time1 && time1->type->isA("time"))
            status = scene.connect(makePlug(time1, time1->findAttribute("outTime")),
                                   makePlug(curve, curve->findAttribute("input")), false);
        if (status)
            status = scene.connect(makePlug(curve, curve->findAttribute("output")), plug, false);
        if (!status)
        {
            // Removes the new curve, so a failed connection leaves no stray node behind.
            scene.deleteNode(curve);
            return status;
        }
    }

    AttributePtr const keysAttribute = curve->findAttribute("keyTimeValue");
    PlugValue const& stored = scene.evaluate(curve, PlugKey{keysAttribute.get(), -1});
    std::vector<double> keys = stored.data ? stored.data->doubles : std::vector<double>();
    std::size_t at = 0;
    while (at < keys.size() / 2 && keys[2 * at] < time)
        ++at;
    // Only an exactly equal time replaces a value. With times 1, 5, 10, keying 5 overwrites the
    // second value, while keying 7 stops at index 2 and inserts the pair at offset 4.
    if (at < keys.size() / 2 && keys[2 * at] == time)
        keys[2 * at + 1] = value;
    else
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(2 * at), {time, value});
    PlugValue update;
    update.data = std::make_shared<Data>(MFn::kDoubleArrayData);
    update.data->doubles = std::move(keys);
    return scene.setValue(curve, PlugKey{keysAttribute.get(), -1}, update);
}

} // namespace QuorHost
