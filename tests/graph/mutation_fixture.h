#pragma once

// A freshly initialized graph description, the test types installed, and a
// mutation editing the description.

#include "graph/zkQuorGraphMutation.h"

#include "test_types.h"

#include <gtest/gtest.h>

namespace GraphTest
{

struct MutationFixture : ::testing::Test
{
    TestTypes types;
    pugi::xml_document doc;
    ZK::QuorGraphDescription description{doc};
    ZK::QuorGraphMutation mutation{description};

    void SetUp() override { description.initialize(); }

    ZK::QuorGraphContainerDescription items() const { return description.items(); }
    ZK::QuorGraphNodeDescription node(ZK::ID const& id) const { return items().getNode(id, true); }
};

} // namespace GraphTest
