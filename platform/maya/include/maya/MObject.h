// A handle to a node, an attribute or a data value owned by the host.
#pragma once

#include <memory>

#include "MFn.h"

namespace QuorHost
{
struct Node;
struct Attribute;
struct Data;
struct Plugin;
struct Handles;
} // namespace QuorHost

class MObject
{
public:
    MObject() = default;

    bool isNull() const;
    MFn::Type apiType() const;
    bool hasFn(MFn::Type type) const;
    char const* apiTypeStr() const;

    bool operator==(MObject const& other) const;
    bool operator!=(MObject const& other) const { return !(*this == other); }

    static MObject const kNullObj;

private:
    // What the handle refers to; only the host library reads these.
    friend struct QuorHost::Handles;
    friend class MObjectHandle;
    std::shared_ptr<QuorHost::Node> m_node;
    std::shared_ptr<QuorHost::Attribute> m_attribute;
    std::shared_ptr<QuorHost::Data> m_data;
    std::shared_ptr<QuorHost::Plugin> m_plugin;
};
