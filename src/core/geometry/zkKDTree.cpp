#include "geometry/zkKDTree.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

namespace ZK
{

template <typename T>
KDTree<T>::KDTree() = default;

template <typename T>
KDTree<T>::~KDTree()
{
    clear();
}

template <typename T>
void KDTree<T>::clear()
{
    m_tree.reset();
    m_nodes.reset();
    m_nodeCount = 0;
    m_fast.reset();
    m_fastReady.store(false, std::memory_order_relaxed);
    m_depth = 0;
    m_pointSet.reset();
}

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
    std::atomic<std::size_t> depth{0}; // of the deepest leaf

    void reached(std::size_t leafDepth)
    {
        std::size_t known = depth.load(std::memory_order_relaxed);
        while (known < leafDepth && !depth.compare_exchange_weak(known, leafDepth, std::memory_order_relaxed))
        {
        }
    }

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
    index.root_node = divideTree(index, source, 0, index.m_size, index.root_bbox, 0);
    m_depth = source.depth.load();
}

template <typename T>
typename KDTree<T>::Node* KDTree<T>::divideTree(Index& index, NodeSource& source, Offset left, Offset right,
                                                BoundingBox& bbox, std::size_t depth)
{
    Node* node = source.take();
    if ((right - left) <= static_cast<Offset>(index.m_leaf_max_size))
    {
        source.reached(depth);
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
    auto const buildLeft = [&] { node->child1 = divideTree(index, source, left, left + idx, leftBox, depth + 1); };
    auto const buildRight = [&] { node->child2 = divideTree(index, source, left + idx, right, rightBox, depth + 1); };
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

// The faster k-nearest search.
//
// Why it answers what the index answers. The index's search keeps the
// nearest points met so far and skips a cell whose distance, summed along the
// walk from the cuts above it, exceeds the worst kept one; equal distances
// stay in the order they are met. Where the nearest count + 1 distances
// d1 < d2 < ... stand apart by more than the walk's rounding (each above the
// one before by more than the factor 1 + walkError), no cell holding one of
// the nearest count is ever skipped: its summed distance is at most such a
// point's distance times that factor, and the worst kept distance is then
// either that of a point beyond the count nearest, so at least d(count + 1),
// or d(count) itself, already met. The index then answers the count nearest
// points, nearest first: a set and an order that no longer depend on the
// walk, which any exact search with the same distances gives.
//
// The bound: each cut's squared distance is at most that coordinate's
// squared difference for every point beyond the cut (rounding is monotone),
// the walk's running sum gains at most three roundings a level on a sum that
// only grows, and the point's distance loses at most two: a relative error
// below (3 * depth + 6) u, u half the type's epsilon, with no underflow term
// (a rounded sum of floats below the normal range is exact). The factor
// taken is (8 * depth + 32) u. Coordinates are bounded so that no distance
// or sum can overflow; a tree or query outside the bounds, or deeper than the
// bound allows, is left to the index.
//
// The exact search. A grid of small cells covers the points; a cell keeps,
// made the first time a query falls in it, the nearest points to its centre
// c, sorted by that distance. A query q measures them in that order and
// stops at the first whose distance from c exceeds |q - c| plus the
// (count + 1)-th nearest distance found so far: that point and every later
// one (and every point the cell does not keep, beyond the last it keeps) is
// farther from q than the points kept. All of these bounds carry a margin
// for the rounding of the distances.
namespace
{
// Trees deeper than this (only points the cuts can hardly separate) are left
// to the index.
constexpr std::size_t kMaxFastDepth = 1000;
// The points a cell keeps, and so one more than the most a query may ask for.
constexpr std::size_t kCellPoints = 32;
// Margins for a distance against the true one: relative (a few units in the
// last place of a float), and absolute for distances below the normal range.
constexpr double kDistanceMargin = 1e-5;
constexpr double kTinyDistance = 1e-20;
constexpr double kTinySquared = 1e-37;

// Half the type's epsilon: the relative error of one rounding.
template <typename T>
constexpr double kUnit = static_cast<double>(std::numeric_limits<T>::epsilon()) / 2.0;

template <typename T>
T coordinateBound()
{
    return std::sqrt(std::numeric_limits<T>::max()) / T(8);
}

template <typename T>
bool inBounds(Imath::Vec3<T> const& p)
{
    T const bound = coordinateBound<T>();
    return std::abs(p.x) <= bound && std::abs(p.y) <= bound && std::abs(p.z) <= bound;
}

// The nearest points met so far, nearest first, at most capacity of them.
template <typename T>
struct KeptNearest
{
    explicit KeptNearest(std::size_t c) : capacity(c) {}

    // The distance a point must be below to be kept.
    T worst() const { return m_worst; }

    // d is below worst().
    void add(T d, std::uint32_t at)
    {
        std::size_t j = size < capacity ? size++ : size - 1;
        for (; j > 0 && distance[j - 1] > d; --j)
        {
            distance[j] = distance[j - 1];
            position[j] = position[j - 1];
        }
        distance[j] = d;
        position[j] = at;
        if (size == capacity)
            m_worst = distance[size - 1];
    }

    std::size_t capacity; // 1 to kCellPoints
    std::size_t size = 0;
    std::array<T, kCellPoints> distance;
    std::array<std::uint32_t, kCellPoints> position; // in the caller's vector

private:
    T m_worst = std::numeric_limits<T>::infinity();
};

// Collects the nearest capacity points exactly through the index's walk: the
// walk skips a cell only when its summed distance exceeds the bound given,
// the worst kept distance times the walk's factor (rounded up), and so never
// a cell holding a point that could be kept.
template <typename T>
class ExactCollector
{
public:
    ExactCollector(std::size_t capacity, double slack) : kept(capacity), m_slack(slack) {}

    T worstDist() const { return m_bound; }
    bool addPoint(T dist, std::size_t index)
    {
        if (dist < kept.worst())
        {
            kept.add(dist, static_cast<std::uint32_t>(index));
            if (kept.size == kept.capacity)
                m_bound = static_cast<T>(double(kept.worst()) * m_slack * (1.0 + 4.0 * kUnit<T>));
        }
        return true;
    }

    KeptNearest<T> kept;

private:
    double m_slack;
    T m_bound = std::numeric_limits<T>::infinity();
};

} // namespace

// The points a grid cell keeps, nearest its centre first.
template <typename T>
struct KDTree<T>::CellPoints
{
    Imath::Vec3<T> centre;
    std::uint32_t size = 0;
    // Below the distance from the centre of every point not kept (infinite
    // when the cell keeps every point).
    double beyond = 0.0;
    std::array<std::uint32_t, kCellPoints> index;
    std::array<double, kCellPoints> reach; // below each one's distance from the centre
};

template <typename T>
struct KDTree<T>::FastNearest
{
    bool usable = false;
    std::size_t size = 0; // points
    double slack = 1.0;   // 1 + the walk's relative error
    std::array<double, 3> low{};
    double cellSize = 1.0;
    std::array<std::size_t, 3> cells{};
    std::unique_ptr<std::atomic<CellPoints*>[]> grid;

    ~FastNearest()
    {
        if (grid)
            for (std::size_t i = 0; i < cells[0] * cells[1] * cells[2]; ++i)
                delete grid[i].load(std::memory_order_relaxed);
    }
};

template <typename T>
typename KDTree<T>::FastNearest const& KDTree<T>::fastState() const
{
    if (m_fastReady.load(std::memory_order_acquire))
        return *m_fast;
    std::lock_guard<std::mutex> lock(m_fastMutex);
    if (m_fastReady.load(std::memory_order_relaxed))
        return *m_fast;
    auto fast = std::make_unique<FastNearest>();
    Index const& index = *m_tree;
    std::size_t const n = index.m_size;
    std::vector<Imath::Vec3<T>> const& points = m_pointSet->points();
    bool usable = n > 0 && index.root_node && m_depth <= kMaxFastDepth &&
                  n < std::numeric_limits<std::uint32_t>::max();
    Imath::Vec3<T> low(std::numeric_limits<T>::max()), high(-std::numeric_limits<T>::max());
    for (std::size_t i = 0; i < n && usable; ++i)
    {
        Imath::Vec3<T> const& p = points[i];
        usable = inBounds(p);
        for (int a = 0; a < 3; ++a)
        {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    if (usable)
    {
        fast->size = n;
        fast->slack = 1.0 + static_cast<double>(8 * m_depth + 32) * kUnit<T>;
        // Cells a quarter of the spacing of points spread over a surface
        // for a few points, nearer the spacing for many (a cell costs a
        // search the first time it is met): about 16384 + 4 n cells along
        // the surface. Cells off it cost only their slot.
        double extent = 0.0;
        for (int a = 0; a < 3; ++a)
            extent = std::max(extent, double(high[a]) - double(low[a]));
        double const perSpacing =
            std::clamp(std::sqrt((16384.0 + 4.0 * double(n)) / (2.0 * double(n))), 1.0, 4.0);
        double size = extent > 0.0 ? extent / (perSpacing * std::sqrt(double(n))) : 1.0;
        constexpr std::size_t kMostCells = std::size_t(1) << 20;
        for (;;)
        {
            std::size_t total = 1;
            for (int a = 0; a < 3; ++a)
            {
                fast->cells[a] = std::min<std::size_t>(
                    kMostCells, static_cast<std::size_t>((double(high[a]) - double(low[a])) / size) + 1);
                total *= fast->cells[a];
            }
            if (total <= kMostCells)
                break;
            size *= 1.25;
        }
        for (int a = 0; a < 3; ++a)
            fast->low[a] = double(low[a]);
        fast->cellSize = size;
        std::size_t const total = fast->cells[0] * fast->cells[1] * fast->cells[2];
        fast->grid.reset(new std::atomic<CellPoints*>[total]);
        for (std::size_t i = 0; i < total; ++i)
            fast->grid[i].store(nullptr, std::memory_order_relaxed);
        fast->usable = true;
    }
    m_fast = std::move(fast);
    m_fastReady.store(true, std::memory_order_release);
    return *m_fast;
}

template <typename T>
typename KDTree<T>::CellPoints const* KDTree<T>::cellPoints(FastNearest const& fast, std::size_t cell) const
{
    auto made = std::make_unique<CellPoints>();
    std::size_t rest = cell;
    for (int a = 0; a < 3; ++a)
    {
        std::size_t const i = rest % fast.cells[a];
        rest /= fast.cells[a];
        made->centre[a] = static_cast<T>(fast.low[a] + (double(i) + 0.5) * fast.cellSize);
    }
    ExactCollector<T> nearest(std::min(fast.size, kCellPoints), fast.slack);
    searchTree(nearest, made->centre);
    KeptNearest<T> const& kept = nearest.kept;
    made->size = static_cast<std::uint32_t>(kept.size);
    for (std::size_t j = 0; j < kept.size; ++j)
    {
        made->index[j] = kept.position[j];
        made->reach[j] = std::sqrt(double(kept.distance[j])) * (1.0 - kDistanceMargin) - kTinyDistance;
    }
    // Every point not kept is at least as far as the last one kept.
    made->beyond = kept.size == fast.size
                       ? std::numeric_limits<double>::infinity()
                       : std::sqrt(double(kept.distance[kept.size - 1])) * (1.0 - kDistanceMargin) - kTinyDistance;
    CellPoints* expected = nullptr;
    CellPoints* const mine = made.get();
    if (fast.grid[cell].compare_exchange_strong(expected, mine, std::memory_order_acq_rel))
    {
        made.release();
        return mine;
    }
    return expected; // another thread made it first
}

template <typename T>
bool KDTree<T>::fastNearest(Imath::Vec3<T> const& point, std::size_t count, std::size_t* indices,
                            T* squaredDistances, std::size_t& found) const
{
    if (count + 1 > kCellPoints || !inBounds(point))
        return false;
    FastNearest const& fast = fastState();
    if (!fast.usable)
        return false;

    // The query's cell (the nearest one to a query off the grid).
    std::size_t cell = 0;
    for (int a = 2; a >= 0; --a)
    {
        double const at = std::floor((double(point[a]) - fast.low[a]) / fast.cellSize);
        std::size_t const i =
            at <= 0.0 ? 0 : std::min(fast.cells[a] - 1, static_cast<std::size_t>(std::min(at, 1e9)));
        cell = cell * fast.cells[a] + i;
    }
    CellPoints const* points = fast.grid[cell].load(std::memory_order_acquire);
    if (!points)
        points = cellPoints(fast, cell);

    double const cx = double(point.x) - double(points->centre.x);
    double const cy = double(point.y) - double(points->centre.y);
    double const cz = double(point.z) - double(points->centre.z);
    double const fromCentre = std::sqrt(cx * cx + cy * cy + cz * cz) * (1.0 + kDistanceMargin) + kTinyDistance;

    // A point at least reach from the cell's centre is at least
    // reach - fromCentre from the query: past the worst kept once that
    // squared exceeds the worst kept distance with the margin.
    KeptNearest<T> kept(count + 1);
    double limit = std::numeric_limits<double>::infinity();
    constexpr double kSquaredMargin = (1.0 + kDistanceMargin) * (1.0 + kDistanceMargin);
    auto const past = [&](double reach) {
        double const gap = reach - fromCentre;
        return gap > 0.0 && gap * gap > limit;
    };
    Imath::Vec3<T> const* const xyz = m_pointSet->points().data();
    std::uint32_t j = 0;
    for (; j < points->size; ++j)
    {
        if (past(points->reach[j]))
            break;
        std::uint32_t const at = points->index[j];
        Imath::Vec3<T> const& p = xyz[at];
        T const dx = point.x - p.x;
        T const dy = point.y - p.y;
        T const dz = point.z - p.z;
        T const d = dx * dx + dy * dy + dz * dz;
        if (d < kept.worst())
        {
            kept.add(d, at);
            if (kept.size == kept.capacity)
                limit = double(kept.worst()) * kSquaredMargin + kTinySquared;
        }
    }
    if (j == points->size && points->beyond != std::numeric_limits<double>::infinity() && !past(points->beyond))
        return false; // the nearest might lie beyond the points the cell keeps
    for (std::size_t i = 1; i < kept.size; ++i)
        if (!(double(kept.distance[i]) > double(kept.distance[i - 1]) * fast.slack))
            return false; // two of the nearest too close to tell apart
    found = std::min(count, kept.size);
    for (std::size_t i = 0; i < found; ++i)
    {
        indices[i] = kept.position[i];
        squaredDistances[i] = kept.distance[i];
    }
    return true;
}

template <typename T>
std::size_t KDTree<T>::nearestQuery(Imath::Vec3<T> const& point, std::size_t count, std::size_t* indices,
                                    T* squaredDistances) const
{
    if (count == 0 || !usable())
        return 0;
    std::size_t found = 0;
    if (fastNearest(point, count, indices, squaredDistances, found))
        return found;
    return m_tree->knnSearch(point.getValue(), count, indices, squaredDistances);
}

template class KDTree<float>;

} // namespace ZK
