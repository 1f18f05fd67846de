// The pull of N vertices a block, each lane the operations of the one-vertex
// pull in its order, for the files that build it for their registers (the
// file including it opens a namespace of its own for it, and includes
// zkQuorVectorLanes.h and zkQuorClumpingPull.h first). Writes the lanes it
// can and answers a mask of the lanes (bit l for vertex first + l) whose
// vectors are tiny, zero or along the x axis, or whose result is not a
// finite number: those are left to the one-vertex pull.

template <int N>
int pullBlock(ZK::ClumpingPull::Vertices const& v, std::size_t first, bool opposing)
{
    using namespace ZK::VectorLanes;
    typedef typename Width<N>::F F;
    typedef typename Width<N>::I I;
    typedef V<F> VN;
    typedef Q<F> QN;
    std::size_t at[N];
    int lanes = 0;
    for (int l = 0; l < N; ++l)
    {
        std::size_t const j = first + static_cast<std::size_t>(l);
        lanes += j < v.count ? 1 : 0;
        at[l] = j < v.count ? j : v.count - 1;
    }
    bool const whole = lanes == N;
    auto const lanesOf = [&](auto const* values) __attribute__((always_inline)) {
        return whole ? Whole<N>::load(values + first) : load(values, at);
    };
    F const zero{};
    F const one = zero + 1.0f;
    I alone{};

    VN const p = lanesOf(v.points);
    VN const t = lanesOf(v.tangents);
    VN const A = lanesOf(v.A);
    VN const tHat = normalized(t, alone);
    VN const delta = A - p;
    QN const qr{lanesOf(v.cosAlpha), tHat * lanesOf(v.sinAlpha)};
    QN const qt{lanesOf(v.cosBeta), tHat * lanesOf(v.sinBeta)};

    VN const twisted = rotate(qt, delta);
    // The flat axis t x (1, 0, 0); where it is zero its square was tiny,
    // and the lane goes alone.
    VN const e0 = normalized(cross(t, VN{one, zero, zero}), alone);
    VN const e = rotate(qt, rotate(qr, e0));
    F f = zero;
    if (opposing)
        f = F(I(dot(normalized(twisted, alone), e)) & 0x7fffffff);

    F const phi = lanesOf(v.flatness);
    VN offset = (twisted - e * dot(twisted, e)) * phi + twisted * (one - phi);

    F const u = lanesOf(v.u);
    F const m = lanesOf(v.opposingAttraction) * f + (one - f) * lanesOf(v.attraction);
    F const kappa = (lanesOf(v.attractionTip) * u + (one - u) * lanesOf(v.attractionBase)) * m;
    I const shrinks = kappa > zero;
    F const keep = one - kappa;
    offset = {select(shrinks, offset.x * keep, offset.x), select(shrinks, offset.y * keep, offset.y),
              select(shrinks, offset.z * keep, offset.z)};

    F const omega = lanesOf(v.weight);
    VN const pulled = (p + offset) * omega + A * (one - omega);
    alone |= notFinite(pulled);
    if (whole && !any(alone))
    {
        Whole<N>::store(pulled, v.A + first);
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
        Imath::V3f& a = v.A[at[l]];
        a.x = pulled.x[l];
        a.y = pulled.y[l];
        a.z = pulled.z[l];
    }
    return mask;
}
