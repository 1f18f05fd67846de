// Scraggle's offsets N vertices a block, each lane the operations of the
// one-vertex offset in its order, for the files that build it for their
// registers (the file including it opens a namespace of its own for it, and
// includes zkQuorVectorLanes.h and zkQuorScraggleOffsets.h first). Writes
// the lanes it can and answers a mask of the lanes (bit l for vertex
// first + l) whose vectors are tiny, whose rotation turns by more than a
// right angle or whose offset is not a finite number: those are left to the
// one-vertex offset.

template <int N>
int offsetBlock(Imath::V3f const* segments, Imath::V3f const* directions, Imath::V3f const* noises,
                std::size_t count, std::size_t first, Imath::V3f* offsets)
{
    using namespace ZK::VectorLanes;
    typedef typename Width<N>::F F;
    typedef typename Width<N>::I I;
    typedef V<F> VN;
    std::size_t at[N];
    int lanes = 0;
    for (int l = 0; l < N; ++l)
    {
        std::size_t const j = first + static_cast<std::size_t>(l);
        lanes += j < count ? 1 : 0;
        at[l] = j < count ? j : count - 1;
    }
    bool const whole = lanes == N;
    auto const lanesOf = [&](Imath::V3f const* values) __attribute__((always_inline)) {
        return whole ? Whole<N>::load(values + first) : load(values, at);
    };
    F const zero{};
    I alone{};

    VN const d = lanesOf(segments);
    F const segment = length(d, alone);
    VN const along = d / segment;
    // The shortest arc of Imath's setRotation where it turns by no more
    // than a right angle.
    VN const f0 = normalized(lanesOf(directions), alone);
    VN const t0 = normalized(along, alone);
    alone |= ~(dot(f0, t0) >= zero);
    VN const h0 = normalized(f0 + t0, alone);
    Q<F> const turn{dot(f0, h0), cross(f0, h0)};
    VN const R = rotate(turn, lanesOf(noises));
    VN const offset = R - dot(R, along) * along;
    alone |= notFinite(offset);
    if (whole && !any(alone))
    {
        Whole<N>::store(offset, offsets + first);
        return 0;
    }
    int mask = 0;
    for (int l = 0; l < lanes; ++l)
    {
        if (alone[l] != 0)
        {
            mask |= 1 << l;
            continue;
        }
        Imath::V3f& o = offsets[at[l]];
        o.x = offset.x[l];
        o.y = offset.y[l];
        o.z = offset.z[l];
    }
    return mask;
}
