/*
 * Looks up the sampler types in the global registry, checks that they sit at consecutive indices
 * in a fixed order, and has each one's factory build a sampler that reports the same type name.
 */
#include <gtest/gtest.h>

#include "framework/zkQuorSampler.h"
#include "framework/zkQuorTypeRegistry.h"

namespace
{

TEST(SamplerRegistry, SixSamplerTypesInTheirFixedOrder)
{
    auto const registry = zkQuorTypeRegistry::global();
    int const first = registry->getTypeIndex("expression");
    ASSERT_GE(first, 0);
    char const* const names[] = {"expression", "curve", "geometry", "groom", "noise", "texture"};
    for (int i = 0; i < 6; ++i)
    {
        // Indices count on from "expression", so a type registered in between shifts the names
        // compared here.
        ZK::TypeInfo const* info = registry->getTypeInfo(first + i);
        ASSERT_NE(info, nullptr) << names[i];
        EXPECT_EQ(info->typeName, names[i]);
        EXPECT_EQ(info->kind, 4);
        auto const factory = registry->getFactory(names[i]);
        ASSERT_TRUE(factory);
        auto const sampler = std::static_pointer_cast<ZK::QuorSampler>(factory->instantiate());
        ASSERT_TRUE(sampler);
        EXPECT_EQ(sampler->samplerTypeName(), names[i]);
    }
    EXPECT_EQ(registry->getTypeInfo("curve")->config.size(), 178u);
}

} // namespace
