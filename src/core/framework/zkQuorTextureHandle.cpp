/*
 * Resolves a texture once at construction, then answers colour lookups through the stored handle;
 * a separate function writes float images to disk. The constructor turns the channel number into a
 * first channel and a count, which sample passes to the texture system. The first failed lookup
 * sets a flag tested before each later one, so a handle that failed once keeps answering false.
 */
#include "framework/zkQuorTextureHandle.h"

#include <OpenImageIO/imageio.h>
#include <OpenImageIO/texture.h>

#include "foundation/zkLog.h"

#include <atomic>

char const* const zkQuorTextureHandle::s_exists = "exists";

struct zkQuorTextureHandle::Lookup
{
    OIIO::TextureOpt options;
    OIIO::TextureSystem::TextureHandle* handle = nullptr;
    // Set by the first lookup that failed: pixels the texture system keeps
    // of a file it could not read whole are never handed out.
    std::atomic<bool> broken{false};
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
        // Callers count channels from 1, the texture system from 0: channel 3 gives first channel
        // 2 and a count of 1.
        firstChannel = channel - 1;
    }
    m_lookup->options.firstchannel = firstChannel;
    if (m_system)
        m_lookup->handle = m_system->get_texture_handle(OIIO::ustring(m_path), nullptr);
}

// Defaulted here because unique_ptr can only delete Lookup where that type is complete.
zkQuorTextureHandle::~zkQuorTextureHandle() = default;

bool zkQuorTextureHandle::valid() const
{
    return m_system && m_lookup->handle;
}

bool zkQuorTextureHandle::sample(float s, float t, Imath::Color4<float>& result, std::string* problem) const
{
    if (!valid())
        return false;
    // The options are only read by the lookup; a per-call copy keeps the
    // handle untouched while many threads sample through it.
    OIIO::TextureOpt options = m_lookup->options;
    float values[4] = {result.r, result.g, result.b, result.a};
    if (m_lookup->broken.load(std::memory_order_relaxed))
    {
        if (problem)
            *problem = "an earlier lookup failed";
        result = Imath::Color4<float>(0.0f, 0.0f, 0.0f, 0.0f);
        return false;
    }
    if (!m_system->texture(m_lookup->handle, nullptr, options, s, t, 0.0f, 0.0f, 0.0f, 0.0f, m_channelCount,
                           values))
    {
        // The flag guards no other data, so relaxed order is enough; a thread already past the
        // test above may still make its own lookup.
        m_lookup->broken.store(true, std::memory_order_relaxed);
        // What the lookup left in values was never read from the file.
        std::string const reason = m_system->geterror();
        if (problem)
            *problem = reason;
        result = Imath::Color4<float>(0.0f, 0.0f, 0.0f, 0.0f);
        return false;
    }
    // A one-channel lookup fills values[0] only, and the rest still hold the caller's old colour:
    // 0.4 read becomes (0.4, 0.4, 0.4, 0.4).
    if (m_channelCount == 1)
        values[1] = values[2] = values[3] = values[0];
    result = Imath::Color4<float>(values[0], values[1], values[2], values[3]);
    return true;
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
    // close() stands first so that it runs even after a failed write; the write's error was
    // fetched before it, and the one below is fetched only when none was found.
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
