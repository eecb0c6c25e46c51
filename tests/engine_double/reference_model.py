#!/usr/bin/env python3
"""Independent model of the double-precision engine, for its bit-exact tests.

Every value is an exact rational; each operation of a formula is rounded to
a 64-bit significand (x87 extended precision, nearest even) and each stored
result once more to double, as the engine does. Cosine and sine come from the
C library's cosl and sinl, as in the engine. The model follows the engine's
rules literally and shares no code with it, so agreement bit for bit checks
the rounding points of the C++ and its x87 primitives.

    reference_model.py N...    prints rows of sim_reference_cases.inc: the
                               FNV-1a hash of the forward and inverse outputs
                               for the two test signals of sim_fft_test.cpp.

Slow (exact arithmetic): lengths up to a few thousand take seconds to minutes.
"""
import ctypes
import math
import struct
import sys
from fractions import Fraction

libm = ctypes.CDLL("libm.so.6")
for name in ("cosl", "sinl"):
    getattr(libm, name).argtypes = [ctypes.c_longdouble]
    getattr(libm, name).restype = ctypes.c_longdouble


def round_bits(q, bits):
    """q rounded to `bits` significant bits, nearest even."""
    if q == 0:
        return q
    sign = -1 if q < 0 else 1
    n, d = abs(q).numerator, abs(q).denominator
    e = n.bit_length() - d.bit_length()
    if (n < (d << e)) if e >= 0 else ((n << -e) < d):
        e -= 1
    shift = bits - 1 - e
    num, den = (n << shift, d) if shift >= 0 else (n, d << -shift)
    m, rest = divmod(num, den)
    if 2 * rest > den or (2 * rest == den and m & 1):
        m += 1
    return Fraction(sign * m) / (Fraction(2) ** shift)


class Ext:
    """An extended-precision value: exact rational plus the sign of a zero."""
    __slots__ = ("q", "negative")

    def __init__(self, q, negative=None):
        self.q = q
        self.negative = (q < 0) if q != 0 or negative is None else negative

    @staticmethod
    def of(x):
        return Ext(Fraction(x), math.copysign(1.0, x) < 0)

    def _rounded(self, q, negative):
        return Ext(round_bits(q, 64), negative)

    def __add__(self, other):
        q = self.q + other.q
        # An exact zero sum is -0 only when both operands are -0.
        negative = self.negative and other.negative if q == 0 and self.q == 0 else False
        return self._rounded(q, negative if q == 0 else None)

    def __neg__(self):
        return Ext(-self.q, not self.negative)

    def __sub__(self, other):
        return self + (-other)

    def __mul__(self, other):
        return self._rounded(self.q * other.q, self.negative != other.negative)

    def stored(self):
        """The double that storing this value gives."""
        v = round_bits(self.q, 53)
        return (-0.0 if self.negative else 0.0) if v == 0 else float(v)


def E(x):
    return Ext.of(x)


def add(a, b): return ((E(a[0]) + E(b[0])).stored(), (E(a[1]) + E(b[1])).stored())
def sub(a, b): return ((E(a[0]) - E(b[0])).stored(), (E(a[1]) - E(b[1])).stored())
def scale(a, r): return ((E(r) * E(a[0])).stored(), (E(r) * E(a[1])).stored())


def mul(a, b):
    return ((E(a[0]) * E(b[0]) - E(a[1]) * E(b[1])).stored(),
            (E(a[1]) * E(b[0]) + E(a[0]) * E(b[1])).stored())


C31, C32 = -1.5, 0.86602540378444
C51, C52, C53, C54, C55 = -1.25, 0.55901699437495, -0.95105651629515, -1.5388417685876, 0.36327126400268
C81 = 0.70710678118655


def butterfly2(z):
    t1, t2 = add(z[0], z[1]), sub(z[0], z[1])
    z[1], z[0] = t2, t1


def butterfly3(z):
    t1 = add(z[1], z[2])
    z[0] = add(z[0], t1)
    m1 = scale(t1, C31)
    m2 = (((E(z[1][1]) - E(z[2][1])) * E(C32)).stored(), ((E(z[2][0]) - E(z[1][0])) * E(C32)).stored())
    s1 = add(z[0], m1)
    z[1], z[2] = add(s1, m2), sub(s1, m2)


def butterfly4(z):
    t1, t2, t3 = add(z[0], z[2]), add(z[1], z[3]), sub(z[0], z[2])
    t4 = ((E(z[1][1]) - E(z[3][1])).stored(), (E(z[3][0]) - E(z[1][0])).stored())
    z[0], z[2], z[1], z[3] = add(t1, t2), sub(t1, t2), add(t3, t4), sub(t3, t4)


def butterfly5(z):
    t1, t2, t3, t4 = add(z[1], z[4]), add(z[2], z[3]), sub(z[1], z[4]), sub(z[3], z[2])
    t5 = add(t1, t2)
    z[0] = add(z[0], t5)
    m1, m2 = scale(t5, C51), scale(sub(t1, t2), C52)
    m3 = (((E(t3[1]) + E(t4[1])) * E(-C53)).stored(), ((E(t3[0]) + E(t4[0])) * E(C53)).stored())
    m4 = ((E(-C54) * E(t4[1])).stored(), (E(C54) * E(t4[0])).stored())
    m5 = ((E(-C55) * E(t3[1])).stored(), (E(C55) * E(t3[0])).stored())
    s3, s5 = sub(m3, m4), add(m3, m5)
    s1 = add(z[0], m1)
    s2, s4 = add(s1, m2), sub(s1, m2)
    z[1], z[2], z[3], z[4] = add(s2, s3), add(s4, s5), sub(s4, s5), sub(s2, s3)


def butterfly8(z):
    a, b = [z[0], z[2], z[4], z[6]], [z[1], z[3], z[5], z[7]]
    butterfly4(a)
    butterfly4(b)
    b1, b2, b3 = b[1], b[2], b[3]
    b[1] = (((E(b1[0]) + E(b1[1])) * E(C81)).stored(), ((E(b1[1]) - E(b1[0])) * E(C81)).stored())
    b[2] = (b2[1], -b2[0])
    b[3] = (((E(b3[1]) - E(b3[0])) * E(C81)).stored(), ((E(b3[0]) + E(b3[1])) * E(-C81)).stored())
    for k in range(4):
        z[k], z[k + 4] = add(a[k], b[k]), sub(a[k], b[k])


def butterfly10(z):
    a, b = [z[0], z[2], z[4], z[6], z[8]], [z[5], z[7], z[9], z[1], z[3]]
    butterfly5(a)
    butterfly5(b)
    for k, (plus, minus) in enumerate([(0, 5), (6, 1), (2, 7), (8, 3), (4, 9)]):
        z[plus], z[minus] = add(a[k], b[k]), sub(a[k], b[k])


def butterfly_odd(r, z, T):
    h = (r + 1) // 2
    P, Q = [None] * h, [None] * h
    for j in range(1, h):
        P[j] = ((E(z[j][0]) + E(z[r - j][0])).stored(), (E(z[j][1]) - E(z[r - j][1])).stored())
        Q[j] = ((E(z[j][0]) - E(z[r - j][0])).stored(), (E(z[j][1]) + E(z[r - j][1])).stored())
    z0 = z[0]
    for j in range(1, h):
        lo, hi, k = z0, z0, j
        for m in range(1, h):
            u1 = (E(T[k][0]) * E(P[m][0])).stored()
            u2 = (E(T[k][1]) * E(P[m][1])).stored()
            u3 = (E(T[k][0]) * E(Q[m][1])).stored()
            u4 = (E(T[k][1]) * E(Q[m][0])).stored()
            hi = ((E(hi[0]) + E(u1) + E(u2)).stored(), (E(hi[1]) + E(u3) - E(u4)).stored())
            lo = ((E(lo[0]) + E(u1) - E(u2)).stored(), (E(lo[1]) + E(u3) + E(u4)).stored())
            k = k + j - r if k + j >= r else k + j
        z[j], z[r - j] = lo, hi
    for j in range(1, h):
        z0 = ((E(z0[0]) + E(P[j][0])).stored(), (E(z0[1]) + E(Q[j][1])).stored())
    z[0] = z0


TWO_PI = Fraction(0xC90FDAA22168C235, 2 ** 61)


def unit_root(n):
    omega = Ext(round_bits(TWO_PI / n, 64)).stored()
    return (float(libm.cosl(omega)), -float(libm.sinl(omega)))


def root_table(r):
    T = [(1.0, 0.0), unit_root(r)]
    for k in range(1, r - 1):
        T.append(mul(T[1], T[k]))
    return T[:r]


def factorize(N):
    found, n = ([1] if N == 1 else []), N
    for radix in (10, 8, 5, 4, 3, 2):
        while n > 1 and n % radix == 0:
            found.append(radix)
            n //= radix
    if found and found[-1] == 2:
        for i in range(len(found) - 2, -1, -1):
            if found[i] == 8:
                found[i] = found[-1] = 4
                break
    if n > 1:
        for d in range(2, math.isqrt(n) + 1):
            while n % d == 0:
                found.append(d)
                n //= d
        if n > 1:
            found.append(n)
    return found[::-1]


BUTTERFLIES = {2: butterfly2, 3: butterfly3, 4: butterfly4, 5: butterfly5, 8: butterfly8, 10: butterfly10}


def twiddle_pass(S, r, R, data):
    T = root_table(r)
    w, tw, W = unit_root(S * r), (1.0, 0.0), [None] * r
    for d in range(S):
        if S > 1:
            W[0] = (1.0, 0.0)
            if r > 1:
                W[1] = tw
            for k in range(2, r):
                W[k] = mul(tw, W[k - 1])
            tw = mul(w, tw)
        for g in range(R):
            base = d + g * S * r
            y = [data[base + k * S] for k in range(r)]
            if S > 1 and d > 0:
                y = [y[0]] + [mul(W[k], y[k]) for k in range(1, r)]
            if r in BUTTERFLIES:
                BUTTERFLIES[r](y)
            else:
                butterfly_odd(r, y, T)
            for k in range(r):
                data[base + k * S] = y[k]


def forward(x):
    N = len(x)
    f = factorize(N)
    assert f[0] <= 1021
    m = len(f)
    R = [N]
    for j in range(m):
        R.append(R[-1] // f[j])
    # Output i takes input k(i): the digits of i in radix f (f[0] fastest)
    # weighted with R[1], R[2], ...
    y = []
    for i in range(N):
        k, rest = 0, i
        for j in range(m):
            k += (rest % f[j]) * R[j + 1]
            rest //= f[j]
        y.append(x[k])
    S = 1
    for j in range(m):
        twiddle_pass(S, f[j], R[j + 1], y)
        S *= f[j]
    return y


def inverse(x):
    N = len(x)
    out = forward([(v[0], -v[1]) for v in x])
    s = Ext(round_bits(Fraction(1, N), 64)).stored()
    return [((E(s) * E(v[0])).stored(), (E(-s) * E(v[1])).stored()) for v in out]


def signal(N, kind):
    """The test signals of sim_fft_test.cpp: 0 complex, 1 real with zeros."""
    if kind == 1:
        return [(0.0 if n % 3 == 0 else ((n * 7919 + 13) % 2003 - 1001) / 997.0, 0.0) for n in range(N)]
    return [(((n * 7919 + 13) % 2003 - 1001) / 997.0, ((n * 104729 + 7) % 1999 - 999) / 1009.0)
            for n in range(N)]


def fnv1a(values):
    h = 0xCBF29CE484222325
    for re, im in values:
        for byte in struct.pack("<dd", re, im):
            h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


if __name__ == "__main__":
    for N in map(int, sys.argv[1:]):
        for kind in (0, 1):
            x = signal(N, kind)
            print("    {%d, %d, 0x%016xu, 0x%016xu}," % (N, kind, fnv1a(forward(x)), fnv1a(inverse(x))))
            sys.stdout.flush()
