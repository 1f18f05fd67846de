#pragma once

#include <memory>
#include <string>

#include <Imath/ImathColor.h>
#include <OpenImageIO/oiioversion.h>

OIIO_NAMESPACE_BEGIN
class TextureSystem;
OIIO_NAMESPACE_END

// Samples one image file through a texture system. Made by
// zkQuorTextureHandleManager::createTextureHandle; keeps its own reference to
// the texture system, so it stays usable after whoever made it is gone.
//
// Channels: 0 or less reads four channels from the file's first (red, green,
// blue, alpha); k > 0 reads the single channel k - 1 into all four components.
class zkQuorTextureHandle
{
public:
    zkQuorTextureHandle(std::shared_ptr<OIIO::TextureSystem> const& system, std::string const& path,
                        int channel);
    ~zkQuorTextureHandle();
    zkQuorTextureHandle(zkQuorTextureHandle const&) = delete;
    zkQuorTextureHandle& operator=(zkQuorTextureHandle const&) = delete;

    std::string const& path() const { return m_path; }
    int channel() const { return m_channel; }
    int channelCount() const { return m_channelCount; }
    // Whether the texture system gave a handle for the file.
    bool valid() const;

    // The filtered colour at (s, t); t is used as given. Without a file handle
    // result is left as it was and the answer is false; a lookup that fails
    // (a file whose pixels cannot be read) sets result to 0 and answers false,
    // with the texture system's reason in problem when one is given. Safe to
    // call from many threads at once.
    bool sample(float s, float t, Imath::Color4<float>& result, std::string* problem = nullptr) const;

    // The name of the texture-information query that tests whether a file exists.
    static char const* const s_exists;

private:
    struct Lookup;

    std::string m_path;
    int m_channel;
    int m_channelCount;
    std::shared_ptr<OIIO::TextureSystem> m_system;
    std::unique_ptr<Lookup> m_lookup;
};

namespace ZK
{

// Writes a float image of width x height pixels with `channels` interleaved
// channels (row by row, top row first) to path, in the format its extension
// names. False, with an error line, when the file cannot be written. Used for
// exported groom attribute textures.
bool writeImage(std::string const& path, int width, int height, int channels, float const* pixels);

} // namespace ZK
