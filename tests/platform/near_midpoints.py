#!/usr/bin/env python3
"""Finds the extended values nearest to a midpoint between two 18-digit
decimals, for the kNearMidpoints rows of float_text_test.cpp.

For each binary exponent e (value = m * 2^(e-63), 2^63 <= m < 2^64) and each
decimal scale q with 10^17 <= value * 10^q < 10^18, value * 10^q = m*A/B for
integers A and B, and the distance of its fraction from one half, above and
below, is the minimum of a linear function of m modulo B. A Euclid-style
recursion finds that minimum over all 2^63 mantissas in a few dozen steps.

    near_midpoints.py [first_exponent last_exponent [step]]

prints "exponent mantissa above|below log2(distance) last3 text", the
distance in units of the 18th digit, nearest first; last3 ends the 18 digits
below the value, and at 499 the side decides the 15 digits of the text. The whole range (the
default) takes some minutes. A value at distance 0 is an exact tie.
"""
import math
import sys
from fractions import Fraction


def min_up(n, m, a, b):
    """min over 0 <= x < n of (b + a*x) mod m."""
    if n <= 0:
        return math.inf
    a %= m
    b %= m
    if a == 0:
        return b
    # After each wrap the run starts at its smallest value, (b - k*m) mod a.
    wraps = (a * (n - 1) + b) // m
    if wraps == 0:
        return b
    r = m % a
    return min(b, min_down(wraps, a, r, (b - r) % a))


def min_down(n, m, a, b):
    """min over 0 <= x < n of (b - a*x) mod m."""
    if n <= 0:
        return math.inf
    a %= m
    b %= m
    if a == 0:
        return b
    # Each complete run ends at its smallest value, (b + j*m) mod a; the
    # last run may be cut short.
    last = (b - a * (n - 1)) % m
    runs = (a * (n - 1) - b + m - 1) // m if a * (n - 1) > b else 0
    if runs == 0:
        return last
    return min(last, min_up(runs, a, m % a, b % a))


def check_min_functions():
    import random
    rng = random.Random(1)
    for _ in range(5000):
        m = rng.randint(1, 300)
        a, b, n = rng.randrange(m), rng.randrange(m), rng.randint(1, 400)
        assert min_up(n, m, a, b) == min((b + a * x) % m for x in range(n))
        assert min_down(n, m, a, b) == min((b - a * x) % m for x in range(n))


def solve(a, m, b, d, n):
    """The x in [0, n) with (b + a*x) mod m == d."""
    g = math.gcd(a, m)
    mg = m // g
    x = ((d - b) // g * pow(a // g, -1, mg)) % mg if mg > 1 else 0
    assert x < n and (b + a * x) % m == d
    return x


def text(m, e):
    """The library's text of m * 2^(e-63), in exact arithmetic."""
    v = Fraction(m) * Fraction(2) ** (e - 63)
    k = math.floor(math.log10(m) + (e - 63) * math.log10(2)) + 1
    while Fraction(10) ** (k - 1) > v:
        k -= 1
    while Fraction(10) ** k <= v:
        k += 1
    w = v * Fraction(10) ** (18 - k)
    d = math.floor(w)
    f = w - d
    last3 = d % 1000  # before rounding: at 499 the direction shows
    if f > Fraction(1, 2) or (f == Fraction(1, 2) and d % 2 == 1):
        d += 1
    if d == 10 ** 18:
        d, k = 10 ** 17, k + 1
    d15 = d // 1000 + (1 if d % 1000 >= 500 else 0)
    if d15 == 10 ** 15:
        d15, k = 10 ** 14, k + 1
    s = str(d15).rstrip('0')
    if k > 15 or k < -3:
        return last3, s[0] + ('.' + s[1:] if len(s) > 1 else '') + 'E' + str(
            k - 1)
    if k <= 0:
        return last3, '0.' + '0' * -k + s
    if len(s) <= k:
        return last3, s + '0' * (k - len(s))
    return last3, s[:k] + '.' + s[k:]


def main():
    check_min_functions()
    first, last = -16382, 16383  # the normal range
    step = 1
    if len(sys.argv) >= 3:
        first, last = int(sys.argv[1]), int(sys.argv[2])
    if len(sys.argv) >= 4:
        step = int(sys.argv[3])
    rows = []
    for e in range(first, last + 1, step):
        two = e - 63
        k0 = (e * 1292913986 >> 32) + 1
        for k in (k0, k0 + 1):
            q = 18 - k
            if q >= 0:
                if two >= 0:
                    continue  # an integer: no fraction
                a_num, b_den = 10 ** q, 2 ** -two
            else:
                a_num = 2 ** max(two, 0)
                b_den = 10 ** -q * 2 ** max(-two, 0)
            lo = max(2 ** 63, -(-(10 ** 17) * b_den // a_num))
            hi = min(2 ** 64 - 1, (10 ** 18 * b_den - 1) // a_num)
            if lo > hi:
                continue
            n, half, a = hi - lo + 1, b_den // 2, a_num % b_den
            for side, step_a, start in (
                    ('above', a, (a_num * lo - half) % b_den),
                    ('below', -a % b_den, (half - a_num * lo) % b_den)):
                d = (min_up if side == 'above' else min_down)(
                    n, b_den, a, start)
                m = lo + solve(step_a, b_den, start, d, n)
                distance = math.log2(d / b_den) if d else -math.inf
                rows.append((distance, e, m, side))
    rows.sort()
    for distance, e, m, side in rows:
        last3, t = text(m, e)
        print(e, m, side, '%.2f' % distance, '%03d' % last3, t)


if __name__ == '__main__':
    main()
