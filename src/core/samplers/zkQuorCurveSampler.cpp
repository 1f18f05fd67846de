/*
 * Keeps a float ramp as archive text and evaluates it as a curve. The sampler holds only the text,
 * in its config; prepare makes a binding, whose constructor parses the text into points, hands
 * them to the curve and prepares it. After that, evaluate looks up the input's value without
 * touching the text, so a config changed later shows only in a binding made afterwards.
 */
#include "samplers/zkQuorCurveSampler.h"

#include <cstdio>
#include <sstream>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"

namespace ZK
{

namespace QuorRampText
{

namespace
{

char const kSignature[] = "serialization::archive";

void appendDouble(std::string& text, double value)
{
    char buffer[64];
    // snprintf answers the length the full text would need, or a negative number on failure, in
    // which case nothing is appended; the cap keeps the append inside the buffer.
    int const n = std::snprintf(buffer, sizeof(buffer), "%.17e", value);
    if (n > 0)
        text.append(buffer, static_cast<std::size_t>(n) < sizeof(buffer) ? static_cast<std::size_t>(n)
                                                                         : sizeof(buffer) - 1);
}

// The header: signature length, signature, library version no newer than ours.
bool readHeader(std::istream& stream)
{
    long long length = -1;
    // The length must be exactly 22, the size of the signature, before it is used to size a
    // string, so a huge or negative number in the text never reaches the allocation.
    if (!(stream >> length) || length != static_cast<long long>(sizeof(kSignature) - 1))
        return false;
    // One separating blank, then exactly length characters.
    if (stream.get() != ' ')
        return false;
    std::string signature(static_cast<std::size_t>(length), '\0');
    if (!stream.read(&signature[0], static_cast<std::streamsize>(length)) || signature != kSignature)
        return false;
    long long version = -1;
    if (!(stream >> version) || version < 0 || version > kArchiveVersion)
        return false;
    return true;
}

} // namespace

std::string write(std::vector<QuorRampPoint> const& points)
{
    std::string text = std::to_string(sizeof(kSignature) - 1) + " " + kSignature + " " +
                       std::to_string(kArchiveVersion);
    // 50 is a usual record: two numbers of 23 characters, such as 1.00000000000000000e+00, three
    // blanks and a one-digit code. Longer records only make the string grow.
    text.reserve(text.size() + points.size() * 50);
    for (QuorRampPoint const& point : points)
    {
        text += ' ';
        appendDouble(text, point.position);
        text += ' ';
        appendDouble(text, point.value);
        text += ' ';
        text += std::to_string(point.interpolation);
    }
    return text;
}

bool read(std::string const& text, std::vector<QuorRampPoint>& points)
{
    std::istringstream stream(text);
    if (!readHeader(stream))
        return false;
    // A header with no records is valid and adds no points.
    while (stream.peek() != std::char_traits<char>::eof())
    {
        float position = 0.0f;
        float value = 0.0f;
        int interpolation = 0;
        if (!(stream >> position))
            // Nothing but blanks after the last record ends the text cleanly.
            return stream.eof();
        if (!(stream >> value >> interpolation))
            return false;
        // Reached only once all three tokens are read, so a record cut short adds nothing. Points
        // are appended; what the caller's vector already held stays.
        points.push_back(QuorRampPoint{position, value, interpolation});
    }
    return true;
}

std::vector<QuorRampPoint> defaultPoints()
{
    return {{0.0, 0.0, 3}, {0.5, 0.5, 3}, {1.0, 1.0, 3}};
}

} // namespace QuorRampText

std::shared_ptr<QuorTypeFactory> const QuorFloatCurveSampler::factory =
    QuorTypeFactory::create<QuorFloatCurveSampler>();

QuorFloatCurveSampler::QuorFloatCurveSampler()
{
    m_parameter = createParameterFloat("parameter", "$strandu", "Curve Parameter", kUIDefault);
    setConfig(QuorRampText::write(QuorRampText::defaultPoints()));
    createOutput("result", "Result", AttributeTypes::Float);
}

QuorFloatCurveSampler::~QuorFloatCurveSampler() = default;

std::shared_ptr<QuorSamplerBinding> QuorFloatCurveSampler::prepare(
    std::shared_ptr<QuorSamplerContext> const& context, int output)
{
    // shared_from_this needs the sampler to be owned by a shared_ptr already, so prepare cannot be
    // used on one that lives on the stack.
    return std::make_shared<QuorFloatCurveSamplerBinding>(
        std::static_pointer_cast<QuorFloatCurveSampler>(shared_from_this()), context, output);
}

namespace
{

// The curve's interpolation type for a stored code. Codes the curve does not
// know are handed on as one unknown type (the curve gives 0 over a segment it
// cannot interpolate); codes outside the type's value range are not
// representable, so they all become that one unknown type.
KSeExpr::Curve<double>::InterpType interpType(int code)
{
    // The range is checked before the cast, as casting a number the enum cannot represent is
    // undefined. Code 4 passes through as the monotone spline, while 9 and -1 both become 5.
    if (code >= KSeExpr::Curve<double>::kNone && code <= KSeExpr::Curve<double>::kMonotoneSpline)
        return static_cast<KSeExpr::Curve<double>::InterpType>(code);
    return static_cast<KSeExpr::Curve<double>::InterpType>(KSeExpr::Curve<double>::kMonotoneSpline + 1);
}

} // namespace

QuorFloatCurveSamplerBinding::QuorFloatCurveSamplerBinding(
    std::shared_ptr<QuorFloatCurveSampler> const& sampler,
    std::shared_ptr<QuorSamplerContext> const& context, int output)
    : QuorSamplerBinding(sampler, context, output)
{
    m_input = getParameterBinding("parameter");
    m_valid = true;
    if (sampler)
        QuorRampText::read(sampler->config(), m_points);
    for (QuorRampPoint const& point : m_points)
        m_curve.addPoint(point.position, point.value, interpType(point.interpolation));
    // Has to follow the last addPoint and come before the first getValue, since it sorts the
    // curve's points and works out what the lookup needs. m_points keeps the text order.
    m_curve.preparePoints();
}

QuorFloatCurveSamplerBinding::~QuorFloatCurveSamplerBinding() = default;

QuorSample QuorFloatCurveSamplerBinding::evaluate()
{
    // Without an input binding the ramp is read at 0.
    float const x = m_input ? m_input->evaluate().asFloat() : 0.0f;
    return QuorSample(static_cast<float>(m_curve.getValue(x)));
}

} // namespace ZK
