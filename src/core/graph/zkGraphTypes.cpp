/*
 * Keeps one process-wide lookup function behind a mutex: installing swaps a shared pointer, and a
 * query copies that pointer under the lock.
 */
#include "graph/zkGraphTypes.h"

#include <memory>
#include <mutex>

namespace ZK
{

namespace
{
std::mutex& lookupLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<GraphTypeLookup const>& installedLookup()
{
    static std::shared_ptr<GraphTypeLookup const> lookup;
    return lookup;
}
} // namespace

GraphTypeLookup setGraphTypeLookup(GraphTypeLookup lookup)
{
    auto replacement = lookup ? std::make_shared<GraphTypeLookup const>(std::move(lookup)) : nullptr;
    std::lock_guard<std::mutex> guard(lookupLock());
    std::shared_ptr<GraphTypeLookup const> previous = std::move(installedLookup());
    installedLookup() = std::move(replacement);
    return previous ? *previous : GraphTypeLookup();
}

TypeInfo const* findGraphType(std::string const& typeName)
{
    std::shared_ptr<GraphTypeLookup const> lookup;
    {
        std::lock_guard<std::mutex> guard(lookupLock());
        lookup = installedLookup();
    }
    // Called after the lock is released, so a lookup may itself install or query; the local
    // pointer keeps the function alive if another thread replaces it meanwhile.
    return lookup ? (*lookup)(typeName) : nullptr;
}

} // namespace ZK
