#!/usr/bin/env python3
"""Writes convert_cases.inc: the expected results of the number conversion
and of the rounding to single precision for a table of texts.

It is an independent model of the rules in exact rational arithmetic:
digits accumulated as v := v*10 + d with every step rounded to a 64-bit
significand, powers of ten exact up to 10^27 and correctly rounded above,
one rounded multiplication or division, the sign last; an overflow of the
extended range makes the text invalid. Then rounding to the nearest float,
ties to even, with an overflow from 2^128 - 2^103 on.

Run: python3 gen_convert_cases.py > convert_cases.inc
"""
from fractions import Fraction

EXT_PREC, EXT_EMIN, EXT_EMAX = 64, -16382, 16383
FLT_PREC, FLT_EMIN, FLT_EMAX = 24, -126, 127
INF = None


def floor_log2(x):
    """floor(log2(x)) for a positive Fraction."""
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** e > x:
        e -= 1
    elif Fraction(2) ** (e + 1) <= x:
        e += 1
    return e


def round_binary(x, prec, emin, emax):
    """Round |x| > 0 to prec bits, ties to even, subnormals below 2^emin.
    Returns (n, s) meaning n * 2^s, or INF on overflow."""
    e = max(floor_log2(x), emin)
    s = e - (prec - 1)
    y = x / Fraction(2) ** s
    n = y.numerator // y.denominator
    rest = y - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2 == 1):
        n += 1
    if n == 2 ** prec:
        n //= 2
        s += 1
    if n != 0 and floor_log2(Fraction(n) * Fraction(2) ** s) > emax:
        return INF
    return (n, s)


def ext(x):
    """Round a Fraction (any sign) to extended; returns a Fraction or INF."""
    if x == 0:
        return Fraction(0)
    r = round_binary(abs(x), EXT_PREC, EXT_EMIN, EXT_EMAX)
    if r is INF:
        return INF
    v = Fraction(r[0]) * Fraction(2) ** r[1]
    return v if x > 0 else -v


POW10 = {}


def pow10(k):
    if k not in POW10:
        POW10[k] = Fraction(10) ** k if k <= 27 else ext(Fraction(10) ** k)
    return POW10[k]


MAX_POW10 = 4932


class Invalid(Exception):
    pass


def accumulate(v, digit):
    t = ext(v * 10)
    if t is INF:
        raise Invalid
    t = ext(t + digit)
    if t is INF:
        raise Invalid
    return t


def convert(text):
    """The value (Fraction, sign kept apart for -0) or raises Invalid."""
    i, n = 0, len(text)
    negative = False
    if i < n and text[i] in '+-':
        negative = text[i] == '-'
        i += 1
    start = i
    v = Fraction(0)
    frac_digits = 0
    while i < n and text[i].isdigit():
        v = accumulate(v, int(text[i]))
        i += 1
    if i < n and text[i] == '.':
        i += 1
        while i < n and text[i].isdigit():
            v = accumulate(v, int(text[i]))
            frac_digits += 1
            i += 1
    if i == start:
        raise Invalid
    exponent = 0
    if i < n and text[i] in 'eE':
        i += 1
        eneg = False
        if i < n and text[i] in '+-':
            eneg = text[i] == '-'
            i += 1
        while i < n and exponent < 500 and text[i].isdigit():
            exponent = exponent * 10 + int(text[i])
            i += 1
        if eneg:
            exponent = -exponent
    if i != n:
        raise Invalid
    p = exponent - frac_digits
    if v != 0:
        if p > 0:
            if p > MAX_POW10:
                raise Invalid
            v = ext(v * pow10(p))
            if v is INF:
                raise Invalid
        elif p < 0:
            k = -p
            # Tornel's choice where 10^k itself overflows: divide in steps.
            while k > MAX_POW10 and v != 0:
                v = ext(v / pow10(MAX_POW10))
                k -= MAX_POW10
            if v != 0:
                v = ext(v / pow10(k))
    return negative, v


def to_float(negative, v):
    """'overflow' or (negative, n, s) of the float value."""
    if v >= Fraction(2) ** 128 - Fraction(2) ** 103:
        return 'overflow'
    if v == 0:
        return (negative, 0, 0)
    r = round_binary(v, FLT_PREC, FLT_EMIN, FLT_EMAX)
    assert r is not INF
    return (negative, r[0], r[1])


def hex_literal(negative, v, suffix):
    sign = '-' if negative else ''
    if v == 0:
        return sign + '0.0' + suffix
    # v is n * 2^s exactly with n < 2^64
    s = floor_log2(v) - 63
    while True:
        n = v / Fraction(2) ** s
        if n.denominator == 1:
            break
        s -= 1
    n = n.numerator
    while n % 2 == 0 and n > 1:
        n //= 2
        s += 1
    return '%s0x%xp%dL' % (sign, n, s) if suffix == 'L' else '%s0x%xp%df' % (sign, n, s)


CASES = [
    # the documented examples and plain forms
    '0', '-0', '+0', '5.', '-.5', '.5', '1e', '1E', '1e+', '1e-', '.', '-.', '+.',
    '.e5', '-.e5', '2.5', '3', '+2', '1.5', '-1.25', '0.1', '16777216', '16777217',
    '16777218', '16777219', '-123.45678901', '0.00012345', '1e500', '1e0020',
    '0e4999', '-0e4999', '1e-50', '-1e-50', '3.5e38', '-3.5e38', '1e5', '1E+05',
    '123456789', '0.000000001', '1e-8', '4.9e-9',
    # invalid forms
    '', '-', '+', '--1', '+-1', '-+1', '-e5', 'e5', '1-2', '1.5+2', '1.2.3',
    '$1F', '$', '1e5000', '0e5000', '1e-5000', '1ee5', '1e+-5', '1e5.5',
    '1.5e2.5', '1,5', ' 1', '1 ', '1e5e', '1.5-2.5', '0x1F', '1d', '..', '1..',
    '-.-', '1e5-',
    # the exponent digit rule
    '1e499', '1e0500', '1e05000', '1e4999', '1e-4999', '-1e-4999', '1e00000000000000000005',
    '1e4932', '1e4933', '0.1e4933', '10e4932', '1.18e4932', '1.19e4932', '1e-4932',
    '1e-4951', '1e-4950', '5e-4952',
    # more than 19 digits
    '1234567890123456789', '9999999999999999999', '12345678901234567890',
    '18446744073709551615', '18446744073709551616', '18446744073709551617',
    '123456789012345678901', '99999999999999999999999', '1.00000000000000000000000000000',
    '0.1000000000000000000000000000001', '3.14159265358979323846264338327950288',
    '0.000000000000000000000000000000000001', '1' + '0' * 40, '1' + '0' * 40 + 'e-40',
    '9' * 4932, '9' * 4933, '0.' + '0' * 5000 + '1', '1' + '0' * 4900 + 'e-4940',
    '1' + '0' * 4900 + 'e-4945', '-' + '1' + '0' * 4900 + 'e-4960',
    # near the float overflow threshold 2^128 - 2^103
    '340282346638528859811704183484516925440',  # FLT_MAX
    '3.4028234663852886e38', '3.40282356779733661637e38', '3.4028235677973366e38',
    '3.4028235677973367e38', '340282356779733661637539395458142568447',
    '340282356779733661637539395458142568448', '340282356779733642999999999999999999999',
    '-3.4028235677973366e38', '-3.4028235677973367e38', '3.402823567797336e38',
    '3.40282357e38', '3.40282356e38',
    # subnormals and the bottom of the float range
    '1e-45', '1.4e-45', '1.401298464324817e-45', '7e-46', '7.006e-46', '7.0065e-46',
    '7.00649232162408535e-46', '7.00649232162408536e-46', '-1e-45', '-7e-46',
    '1.17549435e-38', '1.1754943e-38', '1.1754942e-38', '5.877471754e-39',
    '1e-40', '-1e-40', '1e-38',
    # double rounding: the extended value decides, then the float rounding
    # 1 + 2^-24 + 2^-70 (exact): extended gives the float tie 1 + 2^-24
    '1.000000059604644775390625000847032947254300339068322500679641962051391602',
    # 1 + 2^-24 + 2^-62: above the tie in extended too
    '1.00000005960464477539085236509338',
    '1.000000059604644775390625',  # an exact tie: to even
    '1.000000178813934326171875',  # 1 + 3*2^-24: tie, up to even
    '0.333333333333333333333333333333', '2.718281828459045235360287471352662497757',
]


def main():
    print('// Generated by gen_convert_cases.py: do not edit.')
    print('// { text, valid, long double value, float result or overflow }')
    for text in CASES:
        assert '"' not in text and '\\' not in text
        try:
            negative, v = convert(text)
        except Invalid:
            print('{"%s", false, 0.0L, false, 0.0f},' % text)
            continue
        ld = hex_literal(negative, v, 'L')
        f = to_float(negative, v)
        if f == 'overflow':
            print('{"%s", true, %s, true, 0.0f},' % (text, ld))
        else:
            fneg, fn, fs = f
            fv = Fraction(fn) * Fraction(2) ** fs
            print('{"%s", true, %s, false, %s},' % (text, ld, hex_literal(fneg, fv, 'f')))


if __name__ == '__main__':
    main()
