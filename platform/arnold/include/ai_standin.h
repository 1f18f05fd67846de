#pragma once

// What the stand-in renderer adds for its driver and tests: node types from
// a loaded node library, the record of messages, and the nodes a universe
// holds with the parameters set on them.
#include "ai.h"

#include <string>
#include <vector>

namespace AiStandIn
{

// Registers the node types a library's NodeLoader offers (index 0 upwards
// until it answers false), calling each type's Parameters. Answers how many.
AI_API int registerNodeLibrary(AtNodeLoader loader);
AI_API AtNodeEntry const* findNodeEntry(std::string const& type);
AI_API AtNodeLib const* nodeLibraryRecord(std::string const& type);

struct Message
{
    enum Severity
    {
        Info,
        Warning,
        Error
    } severity;
    std::string text;
};
AI_API std::vector<Message> messages();
AI_API void clearMessages();
AI_API int errorCount();
// Whether messages are echoed to standard error (on by default).
AI_API void echoMessages(bool on);

// Nodes of a universe in creation order (the camera first).
AI_API std::vector<AtNode*> nodes(AtUniverse const* universe);
// Parameter names set on a node (built-in or declared), in the order first set.
AI_API std::vector<std::string> setParameters(AtNode const* node);
AI_API std::uint8_t parameterType(AtNode const* node, std::string const& name);   // AI_TYPE_NONE: none
// The declaration of a user parameter ("constant FLOAT"); empty for built-ins.
AI_API std::string userDeclaration(AtNode const* node, std::string const& name);
// A node and its set parameters as text: one line for the node, one per
// parameter; arrays give their element type, element and key counts and up
// to maxValues values per key (0: all).
AI_API std::string describe(AtNode const* node, std::size_t maxValues);

} // namespace AiStandIn
