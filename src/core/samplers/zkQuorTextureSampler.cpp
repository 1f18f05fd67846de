/*
 * Looks up a texture file at evaluated u and v coordinates and returns red, green and blue. The
 * binding's constructor does the one-time work: it evaluates the frame, checks the channel, builds
 * and resolves the file name and asks the application's texture manager for a handle. After that,
 * evaluate needs just the coordinates and that handle. Without a handle the binding answers zeros.
 */
#include "samplers/zkQuorTextureSampler.h"

#include "foundation/zkFramePattern.h"

#include <Imath/ImathColor.h>

#include "foundation/zkFilePath.h"
#include "foundation/zkString.h"
#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorNodeGraph.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTextureHandle.h"
#include "framework/zkQuorTextureHandleManager.h"
#include "framework/zkQuorTypeRegistry.h"

namespace ZK
{

std::shared_ptr<QuorTypeFactory> const QuorTextureSampler::factory = QuorTypeFactory::create<QuorTextureSampler>();

char const* const QuorTextureSampler::channelsEnum[] = {"RGB", "Red", "Green", "Blue", "Alpha", nullptr};

QuorTextureSampler::QuorTextureSampler()
{
    m_fileName = createParameterString("file_name", "", "File", kUIFilePath);
    m_frame = createParameterFloat("frame", "$F", "Frame", kUIDefault);
    m_channels = createParameterInt("channels", 0, "Channels", kUIDefault);
    m_channels->setEnumOptions(channelsEnum);
    // A channel past the options would be handed to the image library as a
    // channel count.
    m_channels->valueRule.hasMinimum = true;
    // The range 0 to 4 covers the five labels of channelsEnum, the null entry left out.
    m_channels->valueRule.minimum = 0.0f;
    m_channels->valueRule.hasMaximum = true;
    m_channels->valueRule.maximum = 4.0f;
    m_uCoord = createParameterFloat("uCoord", "$s", "U Coordinate", kUIDefault);
    m_vCoord = createParameterFloat("vCoord", "$t", "V Coordinate", kUIDefault);
    createOutput("result", "Result", AttributeTypes::Vector);
}

QuorTextureSampler::~QuorTextureSampler() = default;

std::shared_ptr<QuorSamplerBinding> QuorTextureSampler::prepare(std::shared_ptr<QuorSamplerContext> const& context,
                                                                int output)
{
    return std::make_shared<QuorTextureSamplerBinding>(
        std::static_pointer_cast<QuorTextureSampler>(shared_from_this()), context, output);
}

bool QuorTextureSamplerBinding::formatFileName(std::string const& fileName, int frame, std::string& result)
{
    // An image sequence's name takes printf's reading: a further directive
    // prints nothing.
    std::string why;
    // The reason in why is dropped; the constructor words its own error from the false result.
    // With printf's reading, frame 7 turns a.%04d.tif into a.0007.tif.
    return formatFramePattern(fileName, frame, result, why, FramePattern::FurtherConversions::PrintNothing);
}

QuorTextureSamplerBinding::QuorTextureSamplerBinding(std::shared_ptr<QuorTextureSampler> const& sampler,
                                                     std::shared_ptr<QuorSamplerContext> const& context,
                                                     int output)
    : QuorSamplerBinding(sampler, context, output)
{
    if (!sampler)
        return;
    // The frame is evaluated once, at construction, so the binding stays with one file and another
    // frame takes a new binding. The coordinate bindings are kept as members because evaluate
    // reads them for each lookup.
    std::shared_ptr<QuorSamplerBinding> const frameBinding = getParameterBinding("frame");
    m_uCoord = getParameterBinding("uCoord");
    m_vCoord = getParameterBinding("vCoord");
    std::string const fileName = sampler->fileNameParameter()->asString();
    // The float value truncated toward zero.
    int const frame = frameBinding ? frameBinding->evaluate().asInt() : 0;

    m_valid = false;
    float channelValue = 0.0f;
    // Returning here leaves m_handle null and m_valid false, so no texture is requested when the
    // channel setting is refused.
    if (!readSetting(*sampler->channelsParameter(), channelValue))
        return;
    int const channel = static_cast<int>(channelValue);
    std::string name = fileName;
    // The format call stands first so that it runs without a context too. A failure is reported
    // but doesn't stop the constructor, which goes on with what name holds.
    if (!formatFileName(fileName, frame, name) && context)
        context->error("( " + sampler->name() + " ) Filename " + fileName +
                       " is not valid or contains invalid formatting specifiers.");
    std::string const resolved = FilePath::resolve(name);

    // Each link of this chain may be null; the manager is then null as well, no handle is made,
    // and the error below is raised if there is a context.
    std::shared_ptr<QuorNodeGraph> const graph = context ? context->graph() : nullptr;
    std::shared_ptr<zkQuorApplicationContext> const application = graph ? graph->getContext() : nullptr;
    std::shared_ptr<zkQuorTextureHandleManager> const manager =
        application ? application->getTextureCache() : nullptr;
    if (manager)
        m_handle = manager->createTextureHandle(resolved, channel);
    if (m_handle)
        m_valid = true;
    else if (context)
        context->error("( " + sampler->name() + " ) Invalid texture request " + resolved);
}

QuorTextureSamplerBinding::~QuorTextureSamplerBinding() = default;

QuorSample QuorTextureSamplerBinding::evaluate()
{
    if (output() != 0 || !m_handle)
        return QuorSample();
    float const u = m_uCoord ? m_uCoord->evaluate().asFloat() : 0.0f;
    float const v = m_vCoord ? m_vCoord->evaluate().asFloat() : 0.0f;
    Imath::Color4<float> colour(0.0f, 0.0f, 0.0f, 0.0f);
    std::string problem;
    // The lookup stands on the left so that it still runs after a failure. m_failed limits the
    // reporting to one error per binding, and later lookups pass null instead of a string for the
    // reason.
    if (!m_handle->sample(u, v, colour, m_failed ? nullptr : &problem) && !m_failed)
    {
        // Every read is checked: a file whose pixels cannot be read fails
        // the evaluation instead of giving whatever the lookup left behind.
        m_failed = true;
        if (std::shared_ptr<QuorSamplerContext> const reporter = context())
            reporter->error("( " + sampler()->name() + " ) Texture " + m_handle->path() + " could not be read" +
                            (problem.empty() ? std::string() : ": " + problem));
    }
    return QuorSample(Imath::V3f(colour.r, colour.g, colour.b));
}

} // namespace ZK
