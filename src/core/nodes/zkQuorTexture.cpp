/*
 * Keeps a retired node type loadable: it declares the type with its full set of parameters, but
 * pre does nothing except report the retirement message.
 */
#include "nodes/zkQuorTexture.h"

#include "framework/zkQuorTypeRegistry.h"

namespace
{

// The null ends the list. The parameter holds an integer, 0 (RGB) by default, so reordering the
// names would change what stored values select.
char const* const s_channelOptions[] = {"RGB", "Red", "Green", "Blue", "Alpha", nullptr};

// The parameters of the node as it was, kept so that stored values load.
struct TextureParameters : ZK::ParameterDeclarations
{
    // The names and types must stay as they are for stored values to find their parameters, though
    // nothing here reads them.
    ZK::DeclaredParameter<std::string> fileName = addString("file_name", "File", "").ui(ZK::kUIFilePath);
    ZK::DeclaredParameter<float> frame = addFloat("frame", "Frame", "$F").expressionHint();
    ZK::DeclaredParameter<std::string> attribute = addString("attribute", "Attribute", "");
    ZK::DeclaredParameter<int> channels = addInt("channels", "Channels", 0).options(s_channelOptions);
    ZK::DeclaredParameter<float> uCoord = addFloat("uCoord", "U Coordinate", "$s").expressionHint();
    ZK::DeclaredParameter<float> vCoord = addFloat("vCoord", "V Coordinate", "$t").expressionHint();
};

} // namespace

char const* const zkQuorTexture::kRetiredMessage =
    "Texture nodes have been deprecated - please refer to the Texture Sampler migration documentation for more "
    "information.";

std::shared_ptr<ZK::QuorTypeFactory> zkQuorTexture::factory = ZK::QuorTypeFactory::create<zkQuorTexture>();

ZK::NodeDeclaration const& zkQuorTexture::declaration()
{
    static ZK::NodeDeclaration const declaration{"texture_", "Texture", 1, 1, false, {},
                                                ZK::Accepts::MeshesParticlesAndFibres,
                                                ZK::declared<TextureParameters>()};
    return declaration;
}

// Fails whatever the input or parameters hold, without looking at either, and sets no output.
bool zkQuorTexture::pre()
{
    error(kRetiredMessage);
    return false;
}
