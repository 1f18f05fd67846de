// The batch noise kernels, included once per instruction set by
// zkQuorNoiseBatch.cpp inside a namespace of their own and under that
// instruction set's target options. A block of kLanes points is one vector of
// each quantity (Lanes for doubles, Words for 32-bit lattice words), so every
// operation below is one operation on all of them; within a lane the
// operations follow the library's order exactly.
//
// Expects from the includer: kLanes and the vector types Lanes, Words, Pair
// and Mask (kLanes doubles, kLanes and 2 kLanes 32-bit unsigned words, kLanes
// 64-bit masks), pairOf, the tables gradientRows<D>() (rows of
// kRowStride<D> = 1 << kRowShift<D> values) and kPermutation, the helpers
// cellIndex, temper, rowsByLane and rowNumbers(row, at) (the words of a Pair
// to an array), and floorLanes(x), truncateLanes(x) (each lane truncated to
// int as the processor truncates: INT_MIN, the "integer indefinite" value,
// where it does not fit, NaN included) and loadRows<D>(table, at, grad) for
// rows of four (grad[k] lane l = table[at[l] + k], for the first D values),
// and kGroupsLanes: whether the path has cornersByGroup<D>(cell, table,
// values, groups, related), which works out every corner's value as
// cornersByLane does, from the rows of the block's distinct seeds, or answers
// false and writes nothing where the block has too many of them (declared for
// every path, defined only where kGroupsLanes holds), keeping its grouping of
// the lanes in a LaneGroups (an empty type where kGroupsLanes does not hold)
// for the next evaluation of the block, whose cell is `related` to this one
// when it may be this one moved along the lattice.

// The gradient rows of a block: rows of three or four values come whole.
template <int D>
inline void gatherRows(double const* table, std::uint32_t const* at, Lanes (&grad)[D])
{
    if constexpr (D < 3)
        rowsByLane<D>(table, at, grad);
    else
        loadRows<D>(table, at, grad);
}

// What a point's lattice cell gives every corner: the offsets to the lower
// and upper corner in each dimension, and the lattice hash of the lowest
// corner (lanes 0 to 7) and of the lowest corner moved up in the last
// dimension (lanes 8 to 15), so that one 16-word vector hashes two corners.
template <int D>
struct Cell
{
    Lanes low[D];
    Lanes high[D];
    Pair base;
};

// Always inlined: its floors and hash then overlap the corners of the cell
// before.
template <int D>
__attribute__((always_inline)) inline Cell<D> cellOf(Lanes const (&X)[4])
{
    Cell<D> cell;
    Words index[D];
    for (int k = 0; k < D; ++k)
    {
        Lanes const f = floorLanes(X[k]);
        index[k] = truncateLanes(f);
        cell.low[k] = X[k] - f;
        cell.high[k] = cell.low[k] - 1;
    }
    // The lattice hash is seed = seed * 1664525 + (index[k] + bit k of the
    // corner) + 1013904223 over k, in 32-bit words: it wraps, so it is linear
    // in the corner's bits, and each corner's seed is the lowest corner's plus
    // a constant. One multiply a dimension instead of one a corner and
    // dimension, with the same bits.
    Words base = Words{};
    for (int k = 0; k < D; ++k)
        base = base * 1664525u + index[k] + 1013904223u;
    cell.base = pairOf(base, base + 1u);
    return cell;
}

// A corner's value: its gradient dotted with the offset to it, summed from
// zero in the library's order. The first term of a corner above the point's
// floor in the first dimension is the gradient times an offset in [-1, 0),
// never zero, so adding it to zero changes nothing and is left out.
template <int D>
inline Lanes cornerValue(int corner, Cell<D> const& cell, Lanes const (&grad)[D])
{
    Lanes value = (corner & 1) != 0 ? grad[0] * cell.high[0] : Lanes{} + grad[0] * cell.low[0];
    for (int k = 1; k < D; ++k)
        value = value + grad[k] * (((corner >> k) & 1) != 0 ? cell.high[k] : cell.low[k]);
    return value;
}

// Lattice hashes (seeds) to the numbers of their gradient rows of
// 1 << kShift values each.
template <int kShift>
inline Pair rowsOfSeeds(Pair s)
{
    s ^= s >> 11;
    s ^= (s << 7) & 0x9d2c5680u;
    s ^= (s << 15) & 0xefc60000u;
    // The library reduces the tempered hash to a byte as
    // ((s & 0xff0000) >> 4) + (s & 0xff), kept to its low byte: the shifted
    // term lies in bits 12 to 19, so the byte is s's own. The last tempering
    // step, s ^= s >> 18, and the scaling to the row are one step here.
    return ((s << kShift) ^ (s >> (18 - kShift))) & (0xffu << kShift);
}

// The offset of a corner's seed from the lowest corner's (see cellOf).
template <int D>
constexpr std::uint32_t cornerOffset(int corner)
{
    std::uint32_t offset = 0;
    for (int k = 0; k < D; ++k)
        offset = offset * 1664525u + std::uint32_t((corner >> k) & 1);
    return offset;
}

// Every corner's value at the cell's points, each lane's gradients loaded
// for that lane.
template <int D>
__attribute__((always_inline)) inline void cornersByLane(Cell<D> const& cell, double const* table,
                                                         Lanes (&values)[1 << D])
{
    constexpr int kCorners = 1 << D;
    constexpr int kTop = kCorners / 2;
    // The corners go in three passes, each over all of them: the hashes,
    // the row numbers out of the vector registers, then the rows and values.
    // Each pass's results are then ready when the next pass needs them, and
    // the processor has independent work in reach while the rows load.
    Pair rows[kTop];
#pragma GCC unroll 8
    for (int corner = 0; corner < kTop; ++corner)
        // The hashes of this corner and of the one above it in the last
        // dimension, reduced to the numbers of their gradient rows.
        rows[corner] = rowsOfSeeds<kRowShift<D>>(cell.base + cornerOffset<D>(corner));
    std::uint32_t at[kTop][2 * kLanes];
#pragma GCC unroll 8
    for (int corner = 0; corner < kTop; ++corner)
        rowNumbers(rows[corner], at[corner]);
#pragma GCC unroll 8
    for (int corner = 0; corner < kTop; ++corner)
    {
        Lanes grad[D];
        gatherRows<D>(table, at[corner], grad);
        values[corner] = cornerValue<D>(corner, cell, grad);
        gatherRows<D>(table, at[corner] + kLanes, grad);
        values[corner + kTop] = cornerValue<D>(corner + kTop, cell, grad);
    }
}

// The quintic fade of the cell's offsets in each dimension (alpha), and one
// less it (beta): the weights of the upper and the lower corners.
template <int D>
struct Fades
{
    Lanes alpha[D];
    Lanes beta[D];
};

template <int D>
inline Fades<D> fadesOf(Cell<D> const& cell)
{
    Fades<D> fades;
    for (int k = 0; k < D; ++k)
    {
        Lanes const t = cell.low[k];
        fades.alpha[k] = t * t * t * (t * (6 * t - 15) + 10);
        fades.beta[k] = double(1) - fades.alpha[k];
    }
    return fades;
}

// Blends the cell's corners one at a time, in their order, to the values of
// noiseOfCell's blend: a corner whose bit k is set meets the blend of the
// corners below it in dimension k (below[k], kept until then) as
// beta * below + alpha * above, and the blend of all corners lands in `noise`.
template <int D>
inline void blendCorner(int corner, Lanes value, Fades<D> const& fades, Lanes (&below)[D], Lanes& noise)
{
    for (int k = 0; k < D; ++k)
    {
        if (((corner >> k) & 1) == 0)
        {
            below[k] = value;
            return;
        }
        value = fades.beta[k] * below[k] + fades.alpha[k] * value;
    }
    noise = value;
}

// The noise at the cell's points: every corner's value, blended by the
// quintic fade of the offsets. `table` holds the gradients of D values in
// rows of `kRowStride<D>`. Always inlined: called out of line, the cell goes
// through memory and the corners lose their overlap with the next cell.
// Where the path can, lanes whose cells hash alike (points of a strand
// mostly share a few cells) load their rows once for all of them; `groups`
// carries how the lanes group from one evaluation of a block to the next,
// whose cell is `related` where it is the same points moved (the next
// output).
template <int D>
__attribute__((always_inline)) inline Lanes noiseOfCell(Cell<D> const& cell, double const* table,
                                                        [[maybe_unused]] LaneGroups& groups,
                                                        [[maybe_unused]] bool related)
{
    Lanes values[1 << D];
    bool grouped = false;
    if constexpr (kGroupsLanes && D >= 3)
        grouped = cornersByGroup<D>(cell, table, values, groups, related);
    if (!grouped)
        cornersByLane<D>(cell, table, values);

    Fades<D> const fades = fadesOf<D>(cell);
    for (int reduced = D - 1; reduced >= 0; --reduced)
    {
        int const count = 1 << reduced;
        int const k = D - reduced - 1;
        Lanes const alpha = fades.alpha[k];
        Lanes const beta = fades.beta[k];
        for (int c = 0; c < count; ++c)
        {
            int const at = c * (1 << (D - reduced));
            values[at] = beta * values[at] + alpha * values[at + (1 << k)];
        }
    }
    return values[0];
}

// The library moves the point by 1000 on its first `outputs` coordinates
// for each output after the first.
template <int O>
inline void moveToNextOutput(Lanes (&X)[4])
{
    for (int k = 0; k < O; ++k)
        X[k] += double(1000);
}

template <int D>
inline void loadBlock(double const* in, std::size_t first, int lanes, Lanes (&P)[4])
{
    for (int k = 0; k < 4; ++k)
        P[k] = Lanes{};
    for (int l = 0; l < lanes; ++l)
        for (int k = 0; k < D; ++k)
            P[k][l] = in[(first + static_cast<std::size_t>(l)) * D + k];
}

// Points of D floats, each widened to double exactly.
template <int D>
inline void loadBlock(float const* in, std::size_t first, int lanes, Lanes (&P)[4])
{
    if constexpr (kWholeTriples && D == 3)
        if (lanes == kLanes)
        {
            loadTriples(in + first * 3, P);
            return;
        }
    for (int k = 0; k < 4; ++k)
        P[k] = Lanes{};
    for (int l = 0; l < lanes; ++l)
        for (int k = 0; k < D; ++k)
            P[k][l] = double(in[(first + static_cast<std::size_t>(l)) * D + k]);
}

template <int O>
inline void storeBlock(Lanes const (&values)[O], std::size_t first, int lanes, double* out)
{
    for (int l = 0; l < lanes; ++l)
        for (int i = 0; i < O; ++i)
            out[(first + static_cast<std::size_t>(l)) * O + i] = values[i][l];
}

// Each value rounded to float and mapped from -1..1 to 0..1 as v 0.5 + 0.5,
// three floats a point: the three outputs, or the one output three times.
template <int O>
inline void storeBlock(Lanes const (&values)[O], std::size_t first, int lanes, UnsignedVectors out)
{
    if constexpr (kWholeTriples)
        if (lanes == kLanes)
        {
            Lanes const triple[3] = {values[0], values[O == 1 ? 0 : 1], values[O == 1 ? 0 : 2]};
            storeTriples(triple, out.values + first * 3);
            return;
        }
    for (int l = 0; l < lanes; ++l)
        for (int c = 0; c < 3; ++c)
        {
            float const f = static_cast<float>(values[O == 1 ? 0 : c][l]);
            out.values[(first + static_cast<std::size_t>(l)) * 3 + static_cast<std::size_t>(c)] = f * 0.5f + 0.5f;
        }
}

// Each output is its own noise evaluation. The cell of the next one is worked
// out before the corners of the current one, so that its floors and hash are
// ready when the processor reaches its corners.
template <int D, int O, class In, class Out>
void noiseRun(In const* in, Out out, std::size_t count)
{
    double const* const table = gradientRows<D>();
    for (std::size_t first = 0; first < count; first += kLanes)
    {
        int const lanes = static_cast<int>(std::min<std::size_t>(kLanes, count - first));
        Lanes X[4];
        loadBlock<D>(in, first, lanes, X);
        Lanes values[O];
        LaneGroups groups;
        Cell<D> cell = cellOf<D>(X);
#pragma GCC unroll 4
        for (int i = 0; i < O; ++i)
        {
            Cell<D> next = cell;
            if (i + 1 < O)
            {
                moveToNextOutput<O>(X);
                next = cellOf<D>(X);
            }
            values[i] = noiseOfCell<D>(cell, table, groups, i > 0);
            cell = next;
        }
        storeBlock<O>(values, first, lanes, out);
    }
}

// The cells of a point's outputs, moving X from each to the next.
template <int D, int O>
__attribute__((always_inline)) inline void cellsOf(Lanes (&X)[4], Cell<D> (&cells)[O])
{
    cells[0] = cellOf<D>(X);
    for (int i = 1; i < O; ++i)
    {
        moveToNextOutput<O>(X);
        cells[i] = cellOf<D>(X);
    }
}

// The cells of all the outputs of the next octave, and where the path can
// how they go through their corners, are worked out before the corners of
// this one, so that they are ready when the processor reaches them. Outputs
// whose cells are one another moved along the lattice go through their
// corners together (see planOutputs), and otherwise one by one.
template <int D, int O, class In, class Out>
void fbmRun(In const* in, Out out, std::size_t count, int octaves, double lacunarity, double gain)
{
    double const* const table = gradientRows<D>();
    constexpr bool kTogether = kGroupsLanes && D >= 3 && O > 1;
    for (std::size_t first = 0; first < count; first += kLanes)
    {
        int const lanes = static_cast<int>(std::min<std::size_t>(kLanes, count - first));
        Lanes P[4];
        loadBlock<D>(in, first, lanes, P);
        Lanes X[4] = {P[0], P[1], P[2], P[3]};
        Lanes sum[O];
        for (int i = 0; i < O; ++i)
            sum[i] = Lanes{};
        double scale = 1;
        // The octave's cells and plan at [octave % 2], the next one's at the
        // other.
        Cell<D> cells[2][O];
        OutputsPlan<O> plans[2];
        cellsOf<D, O>(X, cells[0]);
        if constexpr (kTogether)
            planOutputs<D, O>(cells[0], plans[0]);
        for (int octave = 0;;)
        {
            int const now = octave & 1;
            bool const last = octave + 1 >= octaves;
            if (!last)
            {
                for (int k = 0; k < D; ++k)
                {
                    P[k] *= lacunarity;
                    P[k] += double(1234);
                    X[k] = P[k];
                }
                cellsOf<D, O>(X, cells[now ^ 1]);
                if constexpr (kTogether)
                    planOutputs<D, O>(cells[now ^ 1], plans[now ^ 1]);
            }
            Lanes noise[O];
            if (kTogether && plans[now].together)
                outputsOfPlan<D, O>(cells[now][0], plans[now], table, noise);
            else
            {
                LaneGroups groups;
                // Not unrolled: the body holds both ways of loading the
                // rows, and three copies of it measured no faster than one.
#pragma GCC unroll 1
                for (int i = 0; i < O; ++i)
                    noise[i] = noiseOfCell<D>(cells[now][i], table, groups, i > 0);
            }
            for (int i = 0; i < O; ++i)
                sum[i] += noise[i] * scale;
            if (last)
                break;
            ++octave;
            scale *= gain;
        }
        storeBlock<O>(sum, first, lanes, out);
    }
}

// Cell noise hashes each point's cell through the permutation table byte by
// byte: there is nothing for wide registers to share, so it runs point by
// point over the arrays.
template <int D, int O>
void cellRun(double const* in, double* out, std::size_t count)
{
    for (std::size_t p = 0; p < count; ++p)
    {
        std::uint32_t index[D];
        for (int k = 0; k < D; ++k)
            index[k] = cellIndex(std::floor(in[p * D + static_cast<std::size_t>(k)]));
        for (int i = 0; i < O; ++i)
        {
            std::uint32_t h = 0;
            for (int k = 0; k < D; ++k)
                h = h * 1664525u + index[k] + 1013904223u;
            h = temper(h);
            // The bytes of the hash, lowest first, each permuted through the
            // table with the byte permuted before it.
            unsigned const b0 = h & 0xffu, b1 = (h >> 8) & 0xffu, b2 = (h >> 16) & 0xffu, b3 = h >> 24;
            unsigned const c3 = static_cast<unsigned char>(kPermutation[b0]);
            unsigned const c2 = static_cast<unsigned char>(kPermutation[b1 + c3]);
            unsigned const c1 = static_cast<unsigned char>(kPermutation[b2 + c2]);
            unsigned const c0 = static_cast<unsigned char>(kPermutation[b3 + c1]);
            std::uint32_t const permuted = c0 | (c1 << 8) | (c2 << 16) | (c3 << 24);
            out[p * O + static_cast<std::size_t>(i)] = permuted * (1.0 / 0xffffffffu);
            for (int k = 0; k < D; ++k)
                index[k] += 1000;
        }
    }
}

inline bool noiseDispatch(int inputs, int outputs, double const* in, double* out, std::size_t count)
{
    switch (outputs * 10 + inputs)
    {
    case 11: noiseRun<1, 1>(in, out, count); return true;
    case 12: noiseRun<2, 1>(in, out, count); return true;
    case 13: noiseRun<3, 1>(in, out, count); return true;
    case 14: noiseRun<4, 1>(in, out, count); return true;
    case 33: noiseRun<3, 3>(in, out, count); return true;
    case 34: noiseRun<4, 3>(in, out, count); return true;
    default: return false;
    }
}

inline bool fbmDispatch(int inputs, int outputs, double const* in, double* out, std::size_t count, int octaves,
                        double lacunarity, double gain)
{
    switch (outputs * 10 + inputs)
    {
    case 13: fbmRun<3, 1>(in, out, count, octaves, lacunarity, gain); return true;
    case 14: fbmRun<4, 1>(in, out, count, octaves, lacunarity, gain); return true;
    case 33: fbmRun<3, 3>(in, out, count, octaves, lacunarity, gain); return true;
    case 34: fbmRun<4, 3>(in, out, count, octaves, lacunarity, gain); return true;
    default: return false;
    }
}

// Points of three floats to unsigned vectors of floats (see UnsignedVectors),
// one output or three.
inline bool noiseVectorsDispatch(int outputs, float const* in, float* out, std::size_t count)
{
    if (outputs == 1)
        noiseRun<3, 1>(in, UnsignedVectors{out}, count);
    else if (outputs == 3)
        noiseRun<3, 3>(in, UnsignedVectors{out}, count);
    else
        return false;
    return true;
}

inline bool fbmVectorsDispatch(int outputs, float const* in, float* out, std::size_t count, int octaves,
                               double lacunarity, double gain)
{
    if (outputs == 1)
        fbmRun<3, 1>(in, UnsignedVectors{out}, count, octaves, lacunarity, gain);
    else if (outputs == 3)
        fbmRun<3, 3>(in, UnsignedVectors{out}, count, octaves, lacunarity, gain);
    else
        return false;
    return true;
}

inline bool cellDispatch(int inputs, int outputs, double const* in, double* out, std::size_t count)
{
    if (inputs != 3 || (outputs != 1 && outputs != 3))
        return false;
    if (outputs == 1)
        cellRun<3, 1>(in, out, count);
    else
        cellRun<3, 3>(in, out, count);
    return true;
}
