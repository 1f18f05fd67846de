#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "samplers_test_support.h"

namespace SamplerTest
{

// A context over a live graph (with an application context) and one
// current object, positioned on an element and a vertex by the test.
class GraphContext : public ElementContext
{
public:
    GraphContext() : liveGraph(std::make_shared<zkQuorGraph>())
    {
        liveGraph->setContext(std::make_shared<zkQuorApplicationContext>());
    }
    std::shared_ptr<ZK::QuorNodeGraph> graph() override { return liveGraph; }
    std::shared_ptr<ZK::GeoObject> object() override { return current; }

    std::shared_ptr<zkQuorGraph> liveGraph;
    std::shared_ptr<ZK::GeoObject> current;
};

template <typename T>
void setValues(ZK::GeoObject& object, std::string const& name, std::vector<T> const& values,
               ZK::AttributeTypes::DetailType detail)
{
    auto attribute = object.addAttribute<T>(name, detail, 0, ZK::AttributeTypes::Static);
    attribute->writable(attribute->time()) = values;
}

// Bindings of one sampler built at once on n threads, as the per-thread data
// blocks of a node build them.
inline std::vector<std::shared_ptr<ZK::QuorSamplerBinding>> bindOnThreads(
    std::shared_ptr<ZK::QuorSampler> const& sampler, std::shared_ptr<ZK::QuorSamplerContext> const& context,
    std::size_t n)
{
    std::vector<std::shared_ptr<ZK::QuorSamplerBinding>> bindings(n);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < n; ++i)
        threads.emplace_back([&, i] { bindings[i] = sampler->prepare(context, 0); });
    for (auto& thread : threads)
        thread.join();
    return bindings;
}

inline void expectNear(Imath::V3f const& a, Imath::V3f const& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace SamplerTest
