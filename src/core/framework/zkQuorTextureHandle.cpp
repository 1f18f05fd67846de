#include "framework/zkQuorTextureHandle.h"

#include <OpenImageIO/imageio.h>
#include <OpenImageIO/texture.h>

#include "foundation/zkLog.h"

char const* const zkQuorTextureHandle::s_exists = "exists";

struct zkQuorTextureHandle::Lookup
{
    OIIO::TextureOpt options;
    OIIO::TextureSystem::TextureHandle* handle = nullptr;
};

zkQuorTextureHandle::zkQuorTextureHandle(std::shared_ptr<OIIO::TextureSystem> const& system,
                                         std::string const& path, int channel)
    : m_path(path), m_channel(channel), m_system(system), m_lookup(std::make_unique<Lookup>())
{
    int firstChannel = 0;
    if (channel <= 0)
    {
        m_channelCount = 4;
    }
    else
    {
        m_channelCount = 1;
        firstChannel = channel - 1;
    }
    m_lookup->options.firstchannel = firstChannel;
    if (m_system)
        m_lookup->handle = m_system->get_texture_handle(OIIO::ustring(m_path), nullptr);
}

zkQuorTextureHandle::~zkQuorTextureHandle() = default;

bool zkQuorTextureHandle::valid() const
{
    return m_system && m_lookup->handle;
}

void zkQuorTextureHandle::sample(float s, float t, Imath::Color4<float>& result) const
{
    if (!valid())
        return;
    // The options are only read by the lookup; a per-call copy keeps the
    // handle untouched while many threads sample through it.
    OIIO::TextureOpt options = m_lookup->options;
    float values[4] = {result.r, result.g, result.b, result.a};
    m_system->texture(m_lookup->handle, nullptr, options, s, t, 0.0f, 0.0f, 0.0f, 0.0f, m_channelCount,
                      values);
    if (m_channelCount == 1)
        values[1] = values[2] = values[3] = values[0];
    result = Imath::Color4<float>(values[0], values[1], values[2], values[3]);
}

namespace ZK
{

bool writeImage(std::string const& path, int width, int height, int channels, float const* pixels)
{
    if (width <= 0 || height <= 0 || channels <= 0 || !pixels)
    {
        ZK_LOG_ERROR("Can't write image " + path + ": empty image");
        return false;
    }
    std::unique_ptr<OIIO::ImageOutput> output = OIIO::ImageOutput::create(path);
    if (!output)
    {
        ZK_LOG_ERROR("Can't write image " + path + ": " + OIIO::geterror());
        return false;
    }
    OIIO::ImageSpec const spec(width, height, channels, OIIO::TypeDesc::FLOAT);
    bool ok = output->open(path, spec) && output->write_image(OIIO::TypeDesc::FLOAT, pixels);
    std::string problem = ok ? std::string() : output->geterror();
    ok = output->close() && ok;
    if (!ok)
    {
        if (problem.empty())
            problem = output->geterror();
        ZK_LOG_ERROR("Can't write image " + path + ": " + problem);
    }
    return ok;
}

} // namespace ZK
