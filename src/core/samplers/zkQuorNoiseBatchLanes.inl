// The block types and the helpers that only depend on them, included at the
// top of each instruction set's namespace by zkQuorNoiseBatch.cpp once that
// namespace has set kLanes, the number of points a block holds, and
// kGroupsLanes, whether it defines cornersByGroup, planOutputs and outputsOfPlan (see
// the kernels), and kWholeTriples, whether it defines loadTriples and
// storeTriples (see loadBlock and storeBlock).

// kLanes lanes of each kind; the compiler lays each operation on them over
// the registers of the instruction set it compiles for. A Pair holds the
// 32-bit words of two blocks.
typedef double Lanes __attribute__((vector_size(8 * kLanes)));
typedef std::int64_t Mask __attribute__((vector_size(8 * kLanes)));
typedef std::uint32_t Words __attribute__((vector_size(4 * kLanes)));
typedef std::int32_t Ints __attribute__((vector_size(4 * kLanes)));
typedef std::uint32_t Pair __attribute__((vector_size(8 * kLanes)));

// The words of two blocks side by side (a template only so that the shuffles
// for other block sizes are never compiled).
template <class W>
inline Pair pairOf(W first, W second)
{
    if constexpr (sizeof(W) == 32)
        return __builtin_shufflevector(first, second, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    else if constexpr (sizeof(W) == 16)
        return __builtin_shufflevector(first, second, 0, 1, 2, 3, 4, 5, 6, 7);
    else
        return __builtin_shufflevector(first, second, 0, 1, 2, 3);
}

// Each lane truncated to int as the processor truncates, written out for a
// compiler that may not convert a value that does not fit.
inline Words truncateLanesByRule(Lanes f)
{
    Mask const fits = (f >= -2147483648.0) & (f < 2147483648.0);
    Lanes const safe = fits ? f : Lanes{};
    Ints const whole = __builtin_convertvector(safe, Ints);
    Ints const keep = __builtin_convertvector(fits, Ints);
    return Words((whole & keep) | ((Ints{} + INT_MIN) & ~keep));
}

// Lane by lane: grad[k] lane l = table[at[l] + k].
template <int D>
inline void rowsByLane(double const* table, std::uint32_t const* at, Lanes (&grad)[D])
{
    double values[D][kLanes];
    for (int l = 0; l < kLanes; ++l)
        for (int k = 0; k < D; ++k)
            values[k][l] = table[at[l] + std::uint32_t(k)];
    std::memcpy(grad, values, sizeof values);
}

template <int D>
struct Cell;

template <int D>
__attribute__((always_inline)) inline bool cornersByGroup(Cell<D> const& cell, double const* table,
                                                         Lanes (&values)[1 << D], LaneGroups& groups, bool related);

// How the outputs of a block go through their corners (see planOutputs):
// together, or one by one.
template <int O>
struct OutputsPlan
{
    LaneGroups groups;
    Pair shifts[O]; // each output's seeds less the first's, in every lane
    bool together = false;
};

template <int D, int O>
__attribute__((always_inline)) inline void planOutputs(Cell<D> const (&cells)[O], OutputsPlan<O>& plan);
template <int D, int O>
__attribute__((always_inline)) inline void outputsOfPlan(Cell<D> const& cell, OutputsPlan<O> const& plan,
                                                        double const* table, Lanes (&noise)[O]);

// Eight points of three floats: loaded to the lanes of each coordinate
// (P[3] zero), or the three values of each stored as storeBlock stores them
// for the noise sampler.
inline void loadTriples(float const* in, Lanes (&P)[4]);
inline void storeTriples(Lanes const (&values)[3], float* out);
