// Compares the software extended type with the native x87 long double,
// operation by operation, on all cores:
//
//   ops_exhaustive COUNT [SEED] [-j N]
//
// COUNT operand pairs, in equal shares from these families: random bit
// patterns over the whole range; ties at the 64th bit of sums; carries
// across the whole significand; subnormal results of sums, products and
// quotients; results at the overflow threshold; cancellation to zero and
// near it, with both signs; and infinities, zeros and NaNs among the
// operands. Every pair is added, subtracted, multiplied, divided and
// compared, and its first operand converted to float and double; a double
// and a float drawn from it are converted in. Every ten seconds it prints
// the count checked, the rate, the time left and the mismatches, and it
// ends with the totals; exits with 1 when anything differed.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extended.h"
#include "x87_bits.h"

namespace {

constexpr uint64_t kChunk = uint64_t(1) << 16;  // pairs a thread takes at a time
constexpr uint64_t kInt = uint64_t(1) << 63;
constexpr int kFamilies = 8;

// A canonical encoding: the integer bit set exactly for normal values and
// infinities and NaNs.
Extended Make(bool negative, int biased, uint64_t significand)
{
    biased = std::clamp(biased, 0, 0x7FFF);
    if (biased == 0)
        significand &= ~kInt;
    else
        significand |= kInt;
    if (biased == 0x7FFF && (significand & ~kInt) == 0 && (significand & 1) == 0)
        significand = kInt;  // infinity
    return Extended::FromBits(uint16_t((negative ? 0x8000 : 0) | biased), significand);
}

// SplitMix64: cheap to seed per chunk and fast.
struct Random {
    uint64_t state;
    uint64_t operator()()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

int Biased(Extended x) { return x.SignExponent() & 0x7FFF; }

// A significand with runs of ones and zeros as often as random bits.
uint64_t Significand(Random& r)
{
    const uint64_t bits = r();
    switch (bits & 3) {
    case 0: return r();
    case 1: return ~uint64_t(0) << (bits >> 2 & 63);              // ones then zeros
    case 2: return ~uint64_t(0) >> (bits >> 2 & 63) | kInt;       // one, zeros, ones
    default: return r() & (~uint64_t(0) << (bits >> 8 & 63));      // few bits
    }
}

Extended RandomNormal(Random& r, int lo, int hi)
{
    return Make(r() & 1, lo + int(r() % uint64_t(hi - lo + 1)), Significand(r));
}

// One operand pair of the family.
void Draw(int family, Random& r, Extended& a, Extended& b)
{
    constexpr int kBias = 0x3FFF;
    switch (family) {
    case 0: {  // random patterns over the whole range
        a = Make(r() & 1, int(r() % 0x7FFF), r());
        b = Make(r() & 1, int(r() % 0x7FFF), r());
        break;
    }
    case 1: {  // ties at the 64th bit of a sum: b is half a unit of a, or just off it
        a = RandomNormal(r, 1, 0x7FFD);
        const int shift = 64 + int(r() % 3);
        const uint64_t s = (r() & 1) ? kInt : (kInt | (r() & 0xFF));
        b = Make(r() & 1, Biased(a) - shift, (r() & 3) == 0 ? s : kInt);
        break;
    }
    case 2: {  // carries: all ones in a, a small b
        a = Make(r() & 1, 1 + int(r() % 0x7FFD), ~uint64_t(0) << (r() % 4));
        b = Make(a.SignExponent() >> 15, Biased(a) - 63 - int(r() % 4), Significand(r));
        break;
    }
    case 3: {  // subnormal results: small exponents summed or subtracted
        const int e = int(r() % 140);
        a = Make(r() & 1, e, Significand(r));
        b = (r() & 1) ? Make(r() & 1, int(r() % 140), Significand(r))
                      : Make(r() & 1, kBias - e + int(r() % 130) - 64, Significand(r));
        break;
    }
    case 4: {  // the overflow threshold
        const int e = 0x7FFE - int(r() % 70);
        a = Make(r() & 1, e, (r() & 1) ? ~uint64_t(0) : Significand(r));
        b = (r() & 1) ? Make(r() & 1, 0x7FFE - int(r() % 70), Significand(r))
                      : Make(r() & 1, kBias + (0x7FFE - e) + int(r() % 5) - 2, Significand(r));
        if ((r() & 3) == 0)  // dividing by a tiny value
            b = Make(r() & 1, int(r() % 70), Significand(r));
        break;
    }
    case 5: {  // cancellation: b is a with a few low bits changed, either sign
        a = RandomNormal(r, 0, 0x7FFE);
        const uint64_t flip = r() & (r() & 1 ? 0xF : 0xFFFFFFFF);
        b = Make(r() & 1, Biased(a) - int(r() % 2), a.Significand() ^ flip);
        break;
    }
    case 6: {  // the same around 1, where rounding is easy to read
        a = RandomNormal(r, 0x3FFF - 70, 0x3FFF + 70);
        b = RandomNormal(r, 0x3FFF - 70, 0x3FFF + 70);
        break;
    }
    default: {  // infinities, zeros, NaNs among the operands
        const Extended specials[] = {
            Make(false, 0x7FFF, kInt),           Make(true, 0x7FFF, kInt),
            Make(false, 0, 0),                   Make(true, 0, 0),
            Make(false, 0x7FFF, kInt | r() >> 2 | 1), Make(true, 0x7FFF, (kInt >> 1 | r()) | 1),
            Make(r() & 1, 0x7FFF, (r() >> 2 | 1)),    RandomNormal(r, 0, 0x7FFE)};
        a = specials[r() % 8];
        b = specials[r() % 8];
        break;
    }
    }
}

struct Mismatch {
    std::atomic<uint64_t> count{0};
    std::mutex lock;
    int printed = 0;
};

void Report(Mismatch& m, const char* what, Extended a, Extended b)
{
    ++m.count;
    std::lock_guard<std::mutex> guard(m.lock);
    if (m.printed++ < 50)
        std::printf("MISMATCH %s a=%04X:%016" PRIX64 " b=%04X:%016" PRIX64 "\n", what,
                    a.SignExponent(), a.Significand(), b.SignExponent(), b.Significand());
}

template <typename T>
bool SameBits(T x, T y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}

void CheckPair(Extended a, Extended b, Mismatch& m)
{
    const long double x = X87FromExtended(a), y = X87FromExtended(b);
    if (!SameEncoding(a + b, x + y))
        Report(m, "add", a, b);
    if (!SameEncoding(a - b, x - y))
        Report(m, "subtract", a, b);
    if (!SameEncoding(a * b, x * y))
        Report(m, "multiply", a, b);
    if (!SameEncoding(a / b, x / y))
        Report(m, "divide", a, b);
    if ((a < b) != (x < y) || (a == b) != (x == y) || (a <= b) != (x <= y))
        Report(m, "compare", a, b);
    if (!SameBits(float(a), float(x)) || !SameBits(double(a), double(x)))
        Report(m, "convert out", a, b);
    const double d = __builtin_bit_cast(double, a.Significand() ^ b.Significand());
    const float f = __builtin_bit_cast(float, uint32_t(b.Significand() >> 17));
    if (!SameEncoding(Extended(d), d) || !SameEncoding(Extended(f), f))
        Report(m, "convert in", a, b);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-j") {
            jobs = unsigned(std::max(1, std::atoi(args[i + 1].c_str())));
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
            break;
        }
    }
    if (args.empty()) {
        std::fprintf(stderr, "usage: ops_exhaustive COUNT [SEED] [-j N]\n");
        return 2;
    }
    const uint64_t count = std::strtoull(args[0].c_str(), nullptr, 0);
    const uint64_t seed = args.size() > 1 ? std::strtoull(args[1].c_str(), nullptr, 0) : 1;

    std::atomic<uint64_t> next{0}, done{0};
    Mismatch mismatch;
    auto worker = [&] {
        for (;;) {
            const uint64_t first = next.fetch_add(kChunk);
            if (first >= count)
                return;
            const uint64_t last = std::min(count, first + kChunk);
            Random random{seed * 0xD1B54A32D192ED03ull + first};
            Extended a, b;
            for (uint64_t i = first; i < last; ++i) {
                Draw(int(i % kFamilies), random, a, b);
                CheckPair(a, b, mismatch);
            }
            done += last - first;
        }
    };
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < jobs; ++t)
        threads.emplace_back(worker);
    for (;;) {
        for (int i = 0; i < 100 && done < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const uint64_t d = done;
        const double rate = d / std::max(seconds, 1e-9);
        std::printf("%" PRIu64 " of %" PRIu64 " pairs, %.3g pairs/s, %.0f s left, %" PRIu64
                    " mismatches\n",
                    d, count, rate, rate > 0 ? double(count - d) / rate : 0.0,
                    mismatch.count.load());
        std::fflush(stdout);
        if (d >= count)
            break;
    }
    for (std::thread& t : threads)
        t.join();
    std::printf("%" PRIu64 " operand pairs (%d families), each added, subtracted, multiplied, "
                "divided, compared and converted: %" PRIu64 " mismatches\n",
                count, kFamilies, mismatch.count.load());
    return mismatch.count == 0 ? 0 : 1;
}
