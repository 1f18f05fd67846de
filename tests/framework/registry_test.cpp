/*
 * Checks a type registry and the factories it holds, from lookup by name or index through to the
 * instances a factory makes. Tests of the shared registry read what global() returns, while the
 * registration test fills a local one so that its count starts from nothing. Identity is compared
 * by pointer, which shows that lookups hand back one stored description and not equal copies.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "framework/zkQuorTypeRegistry.h"
#include "node_test_support.h"
#include "samplers/zkQuorExpressionSampler.h"

using QuorTest::RecordingNode;

TEST(TypeRegistry, ConcurrentFirstCallsShareOneRegistry)
{
    std::vector<std::shared_ptr<zkQuorTypeRegistry>> seen(8);
    std::vector<std::thread> threads;
    // The vector has its full size before a thread starts, so each thread writes its own element
    // and nothing reallocates. Growing it here would invalidate the reference the threads hold.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = zkQuorTypeRegistry::global(); });
    // Joining comes before any element is read, as the joins are what make the threads' writes
    // visible here.
    for (auto& thread : threads)
        thread.join();
    for (auto const& registry : seen)
        EXPECT_EQ(registry, seen.front());
    EXPECT_EQ(zkQuorTypeRegistry::global(), seen.front());
}

TEST(TypeRegistry, HoldsTheExpressionSampler)
{
    auto const registry = zkQuorTypeRegistry::global();
    ASSERT_GE(registry->numTypes(), 1);
    ZK::TypeInfo const* info = registry->getTypeInfo("expression");
    ASSERT_NE(info, nullptr);
    // Going from name to index to description must end at the same object as the direct lookup by
    // name.
    EXPECT_EQ(info, registry->getTypeInfo(registry->getTypeIndex("expression")));
    EXPECT_EQ(info->kind, ZK::TypeInfo::kSampler);
    // The graph element form has four float and four vector inputs.
    int inputs = 0;
    // The comparison adds 1 or 0, so this counts the parameters other than the expression text
    // itself.
    for (auto const& parameter : info->parameters)
        inputs += parameter.name != "expression";
    EXPECT_EQ(inputs, 8);

    auto instance = std::static_pointer_cast<ZK::QuorExpressionSampler>(
        registry->getFactory("expression")->instantiate());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->numFloatInputs(), 4);
    EXPECT_EQ(instance->numVectorInputs(), 4);
}

TEST(TypeRegistry, UnknownNamesAndIndicesAnswerNull)
{
    auto const registry = zkQuorTypeRegistry::global();
    EXPECT_EQ(registry->getTypeInfo(-1), nullptr);
    // Valid indices run from 0 to numTypes() - 1, so this is the first one past the end.
    EXPECT_EQ(registry->getTypeInfo(registry->numTypes()), nullptr);
    EXPECT_EQ(registry->getTypeInfo("no such type"), nullptr);
    EXPECT_EQ(registry->getFactory("no such type"), nullptr);
    EXPECT_EQ(registry->getTypeIndex("no such type"), -1);
}

TEST(TypeRegistry, FirstRegistrationOfANameWins)
{
    zkQuorTypeRegistry registry;
    registry.add(RecordingNode::factory);
    // This is a different factory for the same node type, so its name is already taken and it is
    // dropped. The null after it is ignored too, which leaves the count at 1.
    registry.add(ZK::QuorTypeFactory::create<RecordingNode>());
    registry.add(nullptr);
    EXPECT_EQ(registry.numTypes(), 1);
    EXPECT_EQ(registry.getFactory("recording"), RecordingNode::factory);
    EXPECT_EQ(registry.getTypeInfo(0), &RecordingNode::factory->info());
}

TEST(TypeFactory, DescribesOnceAndMakesFreshInstances)
{
    int described = 0;
    ZK::QuorTypeFactory factory([] { return std::shared_ptr<void>(std::make_shared<int>(7)); },
                                [&described] {
                                    ++described;
                                    ZK::TypeInfo info;
                                    info.typeName = "seven";
                                    return info;
                                });
    // Construction alone must not run the description function; the first info() call does, and
    // later calls return the stored result.
    EXPECT_EQ(described, 0);
    EXPECT_EQ(factory.info().typeName, "seven");
    EXPECT_EQ(&factory.info(), &factory.info());
    EXPECT_EQ(described, 1);
    auto a = factory.instantiate();
    auto b = factory.instantiate();
    EXPECT_NE(a, b);
    EXPECT_EQ(*std::static_pointer_cast<int>(a), 7);
}

TEST(TypeFactory, NodeInstancesComeWithoutParametersAndDescriptionsWithThem)
{
    auto node = std::static_pointer_cast<RecordingNode>(RecordingNode::factory->instantiate());
    EXPECT_EQ(node->numParameters(), 0);
    EXPECT_EQ(node->getFactory(), RecordingNode::factory);
    auto const& info = RecordingNode::factory->info();
    EXPECT_EQ(info.parameters.size(), 9u);
    // The description was made from a temporary that is gone again.
    std::weak_ptr<RecordingNode> watcher = node;
    // The local pointer has to be the last owner: if the factory kept a reference to what it made,
    // the watcher would not expire.
    node.reset();
    EXPECT_TRUE(watcher.expired());
}
