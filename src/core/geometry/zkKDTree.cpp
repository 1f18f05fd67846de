#include "geometry/zkKDTree.h"

#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <atomic>
#include <mutex>

namespace ZK
{

template <typename T>
void KDTree<T>::generate(std::vector<Imath::Vec3<T>> const& points)
{
    clear();
    m_pointSet = std::make_unique<PointSet>(points);
    m_tree = std::make_unique<Index>(
        3, *m_pointSet,
        nanoflann::KDTreeSingleIndexAdaptorParams(LeafSize,
                                                  nanoflann::KDTreeSingleIndexAdaptorFlags::SkipInitialBuildIndex));
    // Isolated, so that a thread waiting for its halves takes no outer
    // task, which could wait for this very tree.
    tbb::this_task_arena::isolate([this] { buildIndex(); });
}

template <typename T>
struct KDTree<T>::NodeSource
{
    Node* nodes;
    std::size_t capacity;
    std::atomic<std::size_t> next;
    std::mutex poolMutex;
    Index& index;

    Node* take()
    {
        std::size_t const at = next.fetch_add(1, std::memory_order_relaxed);
        if (at < capacity)
            return &nodes[at];
        std::lock_guard<std::mutex> lock(poolMutex);
        return index.pool.template allocate<Node>();
    }
};

template <typename T>
void KDTree<T>::buildIndex()
{
    Index& index = *m_tree;
    index.m_size = index.dataset.kdtree_get_point_count();
    index.m_size_at_index_build = index.m_size;
    index.init_vind();
    index.freeIndex(index);
    index.m_size_at_index_build = index.m_size;
    if (index.m_size == 0)
        return;
    index.computeBoundingBox(index.root_bbox);
    m_nodeCount = 2 * index.m_size;
    m_nodes.reset(new Node[m_nodeCount]);
    NodeSource source{m_nodes.get(), m_nodeCount, {0}, {}, index};
    index.root_node = divideTree(index, source, 0, index.m_size, index.root_bbox);
}

template <typename T>
typename KDTree<T>::Node* KDTree<T>::divideTree(Index& index, NodeSource& source, Offset left, Offset right,
                                                BoundingBox& bbox)
{
    Node* node = source.take();
    if ((right - left) <= static_cast<Offset>(index.m_leaf_max_size))
    {
        node->child1 = node->child2 = nullptr;
        node->node_type.lr.left = left;
        node->node_type.lr.right = right;
        for (int i = 0; i < 3; ++i)
        {
            bbox[i].low = index.dataset_get(index, index.vAcc[left], i);
            bbox[i].high = index.dataset_get(index, index.vAcc[left], i);
        }
        for (Offset k = left + 1; k < right; ++k)
        {
            for (int i = 0; i < 3; ++i)
            {
                if (bbox[i].low > index.dataset_get(index, index.vAcc[k], i))
                    bbox[i].low = index.dataset_get(index, index.vAcc[k], i);
                if (bbox[i].high < index.dataset_get(index, index.vAcc[k], i))
                    bbox[i].high = index.dataset_get(index, index.vAcc[k], i);
            }
        }
        return node;
    }
    Offset idx;
    typename Index::Dimension cutfeat;
    T cutval;
    index.middleSplit_(index, left, right - left, idx, cutfeat, cutval, bbox);
    node->node_type.sub.divfeat = cutfeat;

    BoundingBox leftBox(bbox);
    leftBox[cutfeat].high = cutval;
    BoundingBox rightBox(bbox);
    rightBox[cutfeat].low = cutval;
    auto const buildLeft = [&] { node->child1 = divideTree(index, source, left, left + idx, leftBox); };
    auto const buildRight = [&] { node->child2 = divideTree(index, source, left + idx, right, rightBox); };
    if (right - left > ForkSize)
    {
        // Out of reach of an outer cancellation: a cancelled half would
        // leave the tree without a subtree.
        tbb::task_group_context whole(tbb::task_group_context::isolated);
        tbb::parallel_invoke(buildLeft, buildRight, whole);
    }
    else
    {
        buildLeft();
        buildRight();
    }

    node->node_type.sub.divlow = leftBox[cutfeat].high;
    node->node_type.sub.divhigh = rightBox[cutfeat].low;
    for (int i = 0; i < 3; ++i)
    {
        bbox[i].low = std::min(leftBox[i].low, rightBox[i].low);
        bbox[i].high = std::max(leftBox[i].high, rightBox[i].high);
    }
    return node;
}

template class KDTree<float>;

} // namespace ZK
