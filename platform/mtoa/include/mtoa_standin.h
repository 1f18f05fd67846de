#pragma once

// What the stand-in integration adds for its tests: loading an extension
// library and exporting a host node through the translator registered for its
// type, in the integration's order.
#include <memory>
#include <string>
#include <vector>

#include "extension/Extension.h"
#include "translators/shape/ShapeTranslator.h"

namespace MtoaStandIn
{

// Attributes the helpers made, per host node type: "type.attribute".
MTOA_API std::vector<std::string> madeAttributes();

// A loaded extension library: initializeExtension has run; the destructor
// runs deinitializeExtension and unloads it.
class MTOA_API LoadedExtension
{
public:
    // Empty (error() says why) when the library or its entry points are missing.
    explicit LoadedExtension(std::string const& path);
    ~LoadedExtension();
    LoadedExtension(LoadedExtension const&) = delete;
    LoadedExtension& operator=(LoadedExtension const&) = delete;

    bool loaded() const { return m_library != nullptr; }
    std::string const& error() const { return m_error; }
    CExtension& extension() { return m_extension; }
    // Runs every registered translator's node initializer, as the integration
    // does once per host node type.
    void initializeNodeTypes();

private:
    void* m_library = nullptr;
    std::string m_error;
    CExtension m_extension;
};

// One export of one host node: makes the translator of the node's type,
// creates its Arnold nodes and calls Export at the first motion frame,
// ExportMotion at every further one (the host's current time set to each
// frame first) and PostExport.
class MTOA_API Session
{
public:
    Session(CExtension& extension, AtUniverse* universe);
    ~Session();

    // The translator's main Arnold node; null when no translator serves the
    // node's type or the node is not found.
    AtNode* exportNode(std::string const& nodeName, double exportFrame, std::vector<double> const& motionFrames);
    CNodeTranslator* translator() const { return m_translator; }

private:
    CExtension& m_extension;
    AtUniverse* m_universe;
    CNodeTranslator* m_translator = nullptr;
};

} // namespace MtoaStandIn
