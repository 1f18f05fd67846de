#pragma once

#include <memory>
#include <string>

#include "framework/zkQuorSampler.h"
#include "framework/zkQuorSamplerBinding.h"

class zkQuorParameter;
class zkQuorTextureHandle;

namespace ZK
{

class QuorTypeFactory;

// Drives a parameter from an image file: the colour (or one channel) at the
// texture coordinate ("uCoord", "vCoord") of every element. The file name may
// hold a printf-style directive that receives the frame number.
class QuorTextureSampler : public QuorSampler
{
public:
    QuorTextureSampler();
    ~QuorTextureSampler() override;

    std::shared_ptr<QuorSamplerBinding> prepare(std::shared_ptr<QuorSamplerContext> const& context,
                                                int output) override;
    std::string samplerTypeName() const override { return "texture"; }
    std::string niceName() const override { return "Texture"; }

    std::shared_ptr<zkQuorParameter> const& fileNameParameter() const { return m_fileName; }
    std::shared_ptr<zkQuorParameter> const& channelsParameter() const { return m_channels; }

    // "RGB", "Red", "Green", "Blue", "Alpha": the values 0 to 4 of "channels".
    static char const* const channelsEnum[];

    static std::shared_ptr<QuorTypeFactory> const factory;

private:
    std::shared_ptr<zkQuorParameter> m_fileName;
    std::shared_ptr<zkQuorParameter> m_frame;
    std::shared_ptr<zkQuorParameter> m_channels;
    std::shared_ptr<zkQuorParameter> m_uCoord;
    std::shared_ptr<zkQuorParameter> m_vCoord;
};

// The texture sampler prepared for one context: the file is found once, when
// the binding is built; every evaluation is two coordinate evaluations and one
// texture lookup.
class QuorTextureSamplerBinding : public QuorSamplerBinding
{
public:
    QuorTextureSamplerBinding(std::shared_ptr<QuorTextureSampler> const& sampler,
                              std::shared_ptr<QuorSamplerContext> const& context, int output);
    ~QuorTextureSamplerBinding() override;

    QuorSample evaluate() override;
    bool validateSelf() override { return m_valid; }

    std::shared_ptr<zkQuorTextureHandle> const& textureHandle() const { return m_handle; }

    // The file name with the frame number put into its directive. A name
    // without a directive comes back unchanged; a malformed one gives false
    // and leaves result untouched.
    static bool formatFileName(std::string const& fileName, int frame, std::string& result);

private:
    std::shared_ptr<QuorSamplerBinding> m_uCoord;
    std::shared_ptr<QuorSamplerBinding> m_vCoord;
    bool m_valid = false;
    // Set once a lookup failed and was reported: one report per binding.
    bool m_failed = false;
    std::shared_ptr<zkQuorTextureHandle> m_handle;
};

} // namespace ZK
