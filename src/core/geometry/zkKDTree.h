#pragma once

#include <Imath/ImathVec.h>
#include <nanoflann.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace ZK
{

// One answer of a proximity query: the position of a point in the vector the
// tree was built over, its squared distance from the query point and a weight
// that the queries set to 1 and never read (callers use it to mask entries).
template <typename T>
struct TDistancedIndex
{
    TDistancedIndex() = default;
    TDistancedIndex(std::size_t i, T squaredDistance) : index(i), distance(squaredDistance) {}

    std::size_t index = 0;
    T distance = T(0);
    T weight = T(1);
};

// The adaptor through which the index reads the caller's points. The points are
// never copied: the vector must outlive every use of the tree and stay
// unchanged between generate and the queries.
template <typename T>
class KDTreePointSet
{
public:
    explicit KDTreePointSet(std::vector<Imath::Vec3<T>> const& points) : m_points(&points) {}

    std::vector<Imath::Vec3<T>> const& points() const { return *m_points; }

    // The interface the index expects of its data set.
    std::size_t kdtree_get_point_count() const { return m_points->size(); }
    T kdtree_get_pt(std::size_t i, std::size_t d) const { return (*m_points)[i][static_cast<int>(d)]; }
    template <class BBox>
    bool kdtree_get_bbox(BBox&) const
    {
        return false; // let the index compute the bounds from the points
    }

private:
    std::vector<Imath::Vec3<T>> const* m_points;
};

// A k-d tree over a vector of 3D points, answering "every point within a
// radius" and "the nearest few points within a radius". The tree refers to the
// points; owners keep the vector next to the tree and generate again after the
// points move.
//
// Queries are const and keep their working state on the stack, so any number
// of threads may query one tree at once. generate and clear must not overlap a
// query on the same tree.
template <typename T>
class KDTree
{
public:
    using PointSet = KDTreePointSet<T>;
    using Metric = nanoflann::L2_Simple_Adaptor<T, PointSet, T, std::size_t>;
    using Index = nanoflann::KDTreeSingleIndexAdaptor<Metric, PointSet, 3, std::size_t>;

    static constexpr std::size_t LeafSize = 12;

    KDTree();
    ~KDTree();

    KDTree(KDTree const&) = delete;
    KDTree& operator=(KDTree const&) = delete;

    // Drops any previous index and builds a new one over points. An empty
    // vector leaves the index unbuilt, and every query then answers nothing.
    // The subtrees of large cells are built on several threads; the tree,
    // and so every query answer, is the one the index builds on one thread.
    void generate(std::vector<Imath::Vec3<T>> const& points);

    // Frees the index, then the point set.
    void clear();

    // The index itself, for searches of its own (k-nearest, single nearest).
    // Null when the tree was never generated, was cleared, or its point vector
    // now holds fewer points than it was built over; an index over no points
    // finds nothing.
    Index const* index() const { return usable() ? m_tree.get() : nullptr; }

    // The count nearest points to point, nearest first, written to indices
    // and squaredDistances (each with room for count): the answer of the
    // index's own k-nearest search (knnSearch), bit for bit, equal distances
    // in the order its tree walk meets them. Returns how many it wrote; none
    // when the index is not usable.
    //
    // Where the nearest count + 1 distances stand clearly apart, that answer
    // is the only one any exact search can give, and a faster exact search
    // gives it; otherwise the index's own search answers.
    std::size_t nearestQuery(Imath::Vec3<T> const& point, std::size_t count, std::size_t* indices,
                             T* squaredDistances) const;

    // The same through the index's own search only, the answer nearestQuery
    // must always give.
    std::size_t indexNearestQuery(Imath::Vec3<T> const& point, std::size_t count, std::size_t* indices,
                                  T* squaredDistances) const
    {
        if (count == 0 || !usable())
            return 0;
        return m_tree->knnSearch(point.getValue(), count, indices, squaredDistances);
    }

    // Appends every point whose distance from point is strictly less than
    // radius, in search order, as (index, squared distance, weight 1); returns
    // how many it appended.
    int radiusQuery(Imath::Vec3<T> const& point, T const& radius,
                    std::vector<TDistancedIndex<T>>& results) const
    {
        if (!usable())
            return 0;
        RadiusCollector collector(radius * radius, results);
        m_tree->findNeighbors(collector, point.getValue(), nanoflann::SearchParams());
        return static_cast<int>(collector.size());
    }

    // Appends the at most maxCount nearest points strictly within radius,
    // nearest first (equal distances by ascending index), and returns how many
    // it appended. A maxCount of 0 or less appends nothing.
    int nearestInRadiusQuery(Imath::Vec3<T> const& point, T const& radius, int maxCount,
                             std::vector<TDistancedIndex<T>>& results) const
    {
        if (maxCount <= 0 || !usable())
            return 0;
        NearestCollector collector(radius * radius, static_cast<std::size_t>(maxCount), results);
        searchTree(collector, point);
        collector.finish();
        return static_cast<int>(collector.size());
    }

private:
    using Node = typename Index::Node;
    using Offset = typename Index::Offset;
    using BoundingBox = typename Index::BoundingBox;

    // Cells of more points than this build their two halves at once.
    static constexpr std::size_t ForkSize = 2048;

    // The index's own build (the same order of the points, the same cuts and
    // bounds), with the nodes taken from an array of this tree: a cell of n
    // points splits into two non-empty cells, so 2n nodes always suffice for
    // finite points; past them (points the splits cannot separate) nodes come
    // from the index's own pool, one thread at a time.
    void buildIndex();
    struct NodeSource;
    static Node* divideTree(Index& index, NodeSource& source, Offset left, Offset right, BoundingBox& bbox,
                            std::size_t depth);

    // The index's own search (the same nodes visited and pruned, the same
    // distances) with the points read straight from the caller's vector:
    // the few-nearest query runs once per strand of a brush stroke.
    template <class Collector>
    void searchTree(Collector& collector, Imath::Vec3<T> const& point) const
    {
        Index const& index = *m_tree;
        if (!index.root_node)
            throw std::runtime_error("k-d tree searched before it was built");
        std::array<T, 3> dists{T(0), T(0), T(0)};
        T distsq = T(0);
        for (int i = 0; i < 3; ++i)
        {
            if (point[i] < index.root_bbox[i].low)
            {
                dists[i] = (point[i] - index.root_bbox[i].low) * (point[i] - index.root_bbox[i].low);
                distsq += dists[i];
            }
            if (point[i] > index.root_bbox[i].high)
            {
                dists[i] = (point[i] - index.root_bbox[i].high) * (point[i] - index.root_bbox[i].high);
                distsq += dists[i];
            }
        }
        searchNode(collector, point, index.root_node, distsq, dists, m_pointSet->points().data(),
                     index.vAcc.data());
    }

    template <class Collector>
    static void searchNode(Collector& collector, Imath::Vec3<T> const& q, Node const* node, T mindistsq,
                             std::array<T, 3>& dists, Imath::Vec3<T> const* points, std::size_t const* order)
    {
        if (!node->child1 && !node->child2)
        {
            T const worst = collector.worstDist();
            for (std::size_t i = node->node_type.lr.left; i < node->node_type.lr.right; ++i)
            {
                std::size_t const at = order[i];
                Imath::Vec3<T> const& p = points[at];
                T const dx = q.x - p.x;
                T const dy = q.y - p.y;
                T const dz = q.z - p.z;
                T const dist = dx * dx + dy * dy + dz * dz;
                if (dist < worst)
                    collector.addPoint(dist, at);
            }
            return;
        }
        int const feature = node->node_type.sub.divfeat;
        T const value = q[feature];
        T const diff1 = value - node->node_type.sub.divlow;
        T const diff2 = value - node->node_type.sub.divhigh;
        Node const* best;
        Node const* other;
        T cut;
        if (diff1 + diff2 < 0)
        {
            best = node->child1;
            other = node->child2;
            cut = diff2 * diff2;
        }
        else
        {
            best = node->child2;
            other = node->child1;
            cut = diff1 * diff1;
        }
        searchNode(collector, q, best, mindistsq, dists, points, order);
        T const saved = dists[feature];
        mindistsq = mindistsq + cut - saved;
        dists[feature] = cut;
        if (mindistsq <= collector.worstDist())
            searchNode(collector, q, other, mindistsq, dists, points, order);
        dists[feature] = saved;
    }

    // The faster k-nearest search (zkKDTree.cpp): false, with nothing
    // written, where it leaves the query to the index.
    struct FastNearest;
    bool fastNearest(Imath::Vec3<T> const& point, std::size_t count, std::size_t* indices, T* squaredDistances,
                     std::size_t& found) const;
    // What it needs, made for the first query after generate.
    FastNearest const& fastState() const;
    // The points a cell of its grid keeps, made for the cell's first query.
    struct CellPoints;
    CellPoints const* cellPoints(FastNearest const& fast, std::size_t cell) const;

    bool usable() const
    {
        return m_tree && m_pointSet && m_tree->size(*m_tree) > 0 &&
               m_pointSet->kdtree_get_point_count() >= m_tree->size(*m_tree);
    }

    // Collects every point strictly inside the squared radius straight into
    // the caller's vector.
    class RadiusCollector
    {
    public:
        RadiusCollector(T squaredRadius, std::vector<TDistancedIndex<T>>& out)
            : m_radius(squaredRadius), m_out(out), m_start(out.size())
        {
        }
        std::size_t size() const { return m_out.size() - m_start; }
        bool full() const { return true; }
        T worstDist() const { return m_radius; }
        bool addPoint(T dist, std::size_t index)
        {
            if (dist < m_radius)
                m_out.emplace_back(index, dist);
            return true;
        }

    private:
        T m_radius;
        std::vector<TDistancedIndex<T>>& m_out;
        std::size_t m_start;
    };

    // Keeps the best maxCount points strictly inside the squared radius in
    // the tail of the caller's vector, sorted nearest first (the callers ask
    // for a few points, where an insertion beats a heap); once the tail is
    // full the search radius shrinks to its last entry.
    class NearestCollector
    {
    public:
        NearestCollector(T squaredRadius, std::size_t maxCount, std::vector<TDistancedIndex<T>>& out)
            : m_radius(squaredRadius), m_bound(squaredRadius), m_maxCount(maxCount), m_out(out),
              m_start(out.size())
        {
        }
        std::size_t size() const { return m_out.size() - m_start; }
        bool full() const { return size() == m_maxCount; }
        // While full, a point at exactly the worst kept distance may still win
        // on its index, so the bound sits just above that distance; it is
        // kept up to date as the tail changes.
        T worstDist() const { return m_bound; }
        bool addPoint(T dist, std::size_t index)
        {
            if (!(dist < m_radius))
                return true;
            TDistancedIndex<T> const entry(index, dist);
            if (full())
            {
                if (!Before()(entry, m_out.back()))
                    return true;
                m_out.pop_back();
            }
            m_out.push_back(entry);
            std::size_t i = m_out.size() - 1;
            for (; i > m_start && Before()(entry, m_out[i - 1]); --i)
                m_out[i] = m_out[i - 1];
            m_out[i] = entry;
            if (full())
                m_bound = nextAbove(m_out.back().distance);
            return true;
        }
        void finish() {}

    private:
        // The next value above a distance (>= 0 and below the radius), as
        // std::nextafter toward the radius gives it, without the call.
        static T nextAbove(T distance)
        {
            if constexpr (std::is_same_v<T, float>)
            {
                std::uint32_t bits;
                std::memcpy(&bits, &distance, sizeof bits);
                ++bits;
                std::memcpy(&distance, &bits, sizeof bits);
                return distance;
            }
            else
                return std::nextafter(distance, std::numeric_limits<T>::infinity());
        }

        // Nearest first; equal distances by ascending index.
        struct Before
        {
            bool operator()(TDistancedIndex<T> const& a, TDistancedIndex<T> const& b) const
            {
                return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
            }
        };

        T m_radius;
        T m_bound;
        std::size_t m_maxCount;
        std::vector<TDistancedIndex<T>>& m_out;
        std::size_t m_start;
    };

    std::size_t m_depth = 0; // of the deepest leaf, the root's children at 1
    mutable std::unique_ptr<FastNearest> m_fast;
    mutable std::atomic<bool> m_fastReady{false};
    mutable std::mutex m_fastMutex;

    std::unique_ptr<PointSet> m_pointSet;
    std::unique_ptr<Node[]> m_nodes; // the index's nodes, but for those from its pool
    std::size_t m_nodeCount = 0;
    std::unique_ptr<Index> m_tree; // declared last, so destroyed before the point set
};

} // namespace ZK
