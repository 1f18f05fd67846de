// The batch noise kernels, included once per instruction set by
// zkQuorNoiseBatch.cpp inside a namespace of their own and under that
// instruction set's target options. Every loop runs over the lanes of a block
// of points, so the compiler puts the lanes of one operation in one register;
// within a lane the operations follow the library's order exactly.
//
// Expects from the includer: kLanes, the tables gradient<D>() and kPermutation,
// the helpers latticeIndex and cellIndex, gatherLanes(base, index, out), which
// sets out[l] = base[index[l]] for every lane, and cornerLookup<D>(index,
// corner, lookup), which sets lookup[l] to D times the gradient number of the
// lattice corner (index + the corner's offsets) of lane l.

template <int D>
inline void noiseBlock(double const (&X)[4][kLanes], double (&result)[kLanes])
{
    double weights[2][D][kLanes];
    std::uint32_t index[D][kLanes];
    for (int k = 0; k < D; ++k)
        for (int l = 0; l < kLanes; ++l)
        {
            double const f = std::floor(X[k][l]);
            index[k][l] = static_cast<std::uint32_t>(latticeIndex(f));
            weights[0][k][l] = X[k][l] - f;
            weights[1][k][l] = weights[0][k][l] - 1;
        }

    constexpr int kCorners = 1 << D;
    double values[kCorners][kLanes];
    double const* const table = gradient<D>();
    for (int corner = 0; corner < kCorners; ++corner)
    {
        // Each lane's gradient: the lattice hash of the corner, times D.
        int lookup[kLanes];
        cornerLookup<D>(index, corner, lookup);
        for (int l = 0; l < kLanes; ++l)
            values[corner][l] = 0;
        for (int k = 0; k < D; ++k)
        {
            int const side = (corner & (1 << k)) != 0 ? 1 : 0;
            double grad[kLanes];
            gatherLanes(table + k, lookup, grad);
            for (int l = 0; l < kLanes; ++l)
                values[corner][l] = values[corner][l] + grad[l] * weights[side][k][l];
        }
    }

    double alphas[D][kLanes];
    for (int k = 0; k < D; ++k)
        for (int l = 0; l < kLanes; ++l)
        {
            double const t = weights[0][k][l];
            alphas[k][l] = t * t * t * (t * (6 * t - 15) + 10);
        }
    for (int reduced = D - 1; reduced >= 0; --reduced)
    {
        int const count = 1 << reduced;
        int const k = D - reduced - 1;
        for (int c = 0; c < count; ++c)
        {
            int const at = c * (1 << (D - reduced));
            int const other = at + (1 << k);
            for (int l = 0; l < kLanes; ++l)
            {
                double const alpha = alphas[k][l];
                double const beta = double(1) - alphas[k][l];
                values[at][l] = beta * values[at][l] + alpha * values[other][l];
            }
        }
    }
    for (int l = 0; l < kLanes; ++l)
        result[l] = values[0][l];
}

// One octave: output i at the point moved by 1000 on its first `outputs`
// coordinates i times, as the library moves it.
template <int D, int O>
inline void noiseOctave(double (&P)[4][kLanes], double (&out)[O][kLanes])
{
    double moved[4][kLanes];
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < kLanes; ++l)
            moved[k][l] = P[k][l];
    for (int i = 0; i < O; ++i)
    {
        noiseBlock<D>(moved, out[i]);
        if (i + 1 < O)
            for (int k = 0; k < O; ++k)
                for (int l = 0; l < kLanes; ++l)
                    moved[k][l] += double(1000);
    }
}

template <int D>
inline void loadBlock(double const* in, std::size_t first, int lanes, double (&P)[4][kLanes])
{
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < kLanes; ++l)
            P[k][l] = 0;
    for (int l = 0; l < lanes; ++l)
        for (int k = 0; k < D; ++k)
            P[k][l] = in[(first + static_cast<std::size_t>(l)) * D + k];
}

template <int O>
inline void storeBlock(double const (&values)[O][kLanes], std::size_t first, int lanes, double* out)
{
    for (int l = 0; l < lanes; ++l)
        for (int i = 0; i < O; ++i)
            out[(first + static_cast<std::size_t>(l)) * O + i] = values[i][l];
}

template <int D, int O>
void noiseRun(double const* in, double* out, std::size_t count)
{
    for (std::size_t first = 0; first < count; first += kLanes)
    {
        int const lanes = static_cast<int>(std::min<std::size_t>(kLanes, count - first));
        double P[4][kLanes];
        loadBlock<D>(in, first, lanes, P);
        double values[O][kLanes];
        noiseOctave<D, O>(P, values);
        storeBlock<O>(values, first, lanes, out);
    }
}

template <int D, int O>
void fbmRun(double const* in, double* out, std::size_t count, int octaves, double lacunarity, double gain)
{
    for (std::size_t first = 0; first < count; first += kLanes)
    {
        int const lanes = static_cast<int>(std::min<std::size_t>(kLanes, count - first));
        double P[4][kLanes];
        loadBlock<D>(in, first, lanes, P);
        double sum[O][kLanes];
        for (int i = 0; i < O; ++i)
            for (int l = 0; l < kLanes; ++l)
                sum[i][l] = 0;
        double scale = 1;
        for (int octave = 0;;)
        {
            double local[O][kLanes];
            noiseOctave<D, O>(P, local);
            for (int i = 0; i < O; ++i)
                for (int l = 0; l < kLanes; ++l)
                    sum[i][l] += local[i][l] * scale;
            if (++octave >= octaves)
                break;
            scale *= gain;
            for (int k = 0; k < D; ++k)
                for (int l = 0; l < kLanes; ++l)
                {
                    P[k][l] *= lacunarity;
                    P[k][l] += double(1234);
                }
        }
        storeBlock<O>(sum, first, lanes, out);
    }
}

template <int D, int O>
void cellRun(double const* in, double* out, std::size_t count)
{
    for (std::size_t first = 0; first < count; first += kLanes)
    {
        int const lanes = static_cast<int>(std::min<std::size_t>(kLanes, count - first));
        double P[4][kLanes];
        loadBlock<D>(in, first, lanes, P);
        std::uint32_t index[D][kLanes];
        for (int k = 0; k < D; ++k)
            for (int l = 0; l < kLanes; ++l)
                index[k][l] = cellIndex(std::floor(P[k][l]));
        double values[O][kLanes];
        for (int i = 0; i < O; ++i)
        {
            for (int l = 0; l < kLanes; ++l)
            {
                std::uint32_t h = 0;
                for (int k = 0; k < D; ++k)
                    h = h * 1664525u + index[k][l] + 1013904223u;
                h ^= h >> 11;
                h ^= (h << 7) & 0x9d2c5680u;
                h ^= (h << 15) & 0xefc60000u;
                h ^= h >> 18;
                // The bytes of the hash, lowest first, each permuted through
                // the table with the byte permuted before it.
                unsigned const b0 = h & 0xffu, b1 = (h >> 8) & 0xffu, b2 = (h >> 16) & 0xffu, b3 = h >> 24;
                unsigned const c3 = static_cast<unsigned char>(kPermutation[b0]);
                unsigned const c2 = static_cast<unsigned char>(kPermutation[b1 + c3]);
                unsigned const c1 = static_cast<unsigned char>(kPermutation[b2 + c2]);
                unsigned const c0 = static_cast<unsigned char>(kPermutation[b3 + c1]);
                std::uint32_t const permuted = c0 | (c1 << 8) | (c2 << 16) | (c3 << 24);
                values[i][l] = permuted * (1.0 / 0xffffffffu);
            }
            if (i + 1 < O)
                for (int k = 0; k < D; ++k)
                    for (int l = 0; l < kLanes; ++l)
                        index[k][l] += 1000;
        }
        storeBlock<O>(values, first, lanes, out);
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
