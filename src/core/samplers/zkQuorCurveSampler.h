#pragma once

#include <memory>
#include <string>
#include <vector>

#include <KSeExpr/Curve.h>

#include "framework/zkQuorSampler.h"
#include "framework/zkQuorSamplerBinding.h"

class zkQuorParameter;

namespace ZK
{

class QuorTypeFactory;

// One control point of a float ramp. The interpolation code runs from this
// point to the next: 0 none, 1 linear, 2 smooth, 3 spline, 4 monotone spline.
struct QuorRampPoint
{
    double position = 0.0;
    double value = 0.0;
    int interpolation = 0;
};

// The ramp text stored as a curve element's config: the text layout of a
// serialization archive, version 19, holding position, value and
// interpolation code of every control point, one blank between tokens.
namespace QuorRampText
{

// The archive library version written into new texts and the newest one read.
constexpr int kArchiveVersion = 19;

// The text of the control points, in the given order: positions and values in
// %.17e notation, codes in decimal; no trailing blank or line break.
std::string write(std::vector<QuorRampPoint> const& points);

// Reads control points until the text ends or a record cannot be read;
// positions and values are read at float precision. Answers false (keeping
// what was read before) when the header is wrong or a record is cut short or
// malformed; never reports anything.
bool read(std::string const& text, std::vector<QuorRampPoint>& points);

// The default ramp: (0, 0), (0.5, 0.5) and (1, 1), each a spline point.
std::vector<QuorRampPoint> defaultPoints();

} // namespace QuorRampText

// Maps its "parameter" input (by default $strandu) through a float ramp kept
// as config text.
class QuorFloatCurveSampler : public QuorSampler
{
public:
    QuorFloatCurveSampler();
    ~QuorFloatCurveSampler() override;

    std::shared_ptr<QuorSamplerBinding> prepare(std::shared_ptr<QuorSamplerContext> const& context,
                                                int output) override;
    std::string samplerTypeName() const override { return "curve"; }
    std::string niceName() const override { return "Curve"; }

    std::shared_ptr<zkQuorParameter> const& parameterParameter() const { return m_parameter; }

    static std::shared_ptr<QuorTypeFactory> const factory;

private:
    std::shared_ptr<zkQuorParameter> m_parameter;
};

// The curve sampler prepared for one context: the ramp is read and prepared
// once, then every evaluation is one input evaluation and one curve lookup.
class QuorFloatCurveSamplerBinding : public QuorSamplerBinding
{
public:
    QuorFloatCurveSamplerBinding(std::shared_ptr<QuorFloatCurveSampler> const& sampler,
                                 std::shared_ptr<QuorSamplerContext> const& context, int output);
    ~QuorFloatCurveSamplerBinding() override;

    QuorSample evaluate() override;
    bool validateSelf() override { return m_valid; }

    // The control points read from the config text, in text order.
    std::vector<QuorRampPoint> const& points() const { return m_points; }

private:
    bool m_valid = false;
    std::shared_ptr<QuorSamplerBinding> m_input;
    std::vector<QuorRampPoint> m_points;
    KSeExpr::Curve<double> m_curve;
};

} // namespace ZK
