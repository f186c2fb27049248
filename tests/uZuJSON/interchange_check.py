#!/ usr / bin / env python3
"""interchange_check.py - reads JSON documents with Python's own json module
and prints what it found in each, for interchange_test.cpp to compare with the
tree the document was written from.

    python3 interchange_check.py [--doubles] DOCUMENTS
    python3 interchange_check.py --write SEED COUNT

DOCUMENTS holds the documents one after another, each as its length in bytes
in decimal, a line feed, and its bytes. For each document one line is printed:
"ok " and the picture of its value, or "error " and why Python refused it.

Each document is decoded as strict UTF-8 (an invalid byte, an encoded
surrogate or an over-long form is an error) and read by json.loads with
every number kept exact (decimal.Decimal for integers too, so that "-0" keeps
its sign), NaN and Infinity refused, and the members of an object kept in
order with their repeated names. The picture, which the test writes the same
way from its tree, has no separators because each part ends itself:

    null "z", true "t", false "f"
    number "n" and the 20 hex digits of the 80-bit value nearest to it, ties
           to even (sign and exponent, then the 64-bit mantissa)
    string "s", four hex digits for each UTF-16 unit, "."
    array  "[" its elements "]"
    object "{" the name as a string, then the value, for each member "}"

With --write the script makes COUNT random documents itself (the same for
the same SEED) and writes each with json.dumps, as another program would,
with or without ensure_ascii and indentation; each goes out framed as above
and is followed by its picture on a line of its own, its numbers the 80-bit
values nearest to the text that json.dumps wrote.

With --doubles each number is first rounded to the nearest double, as a
program that reads JSON numbers as doubles does (float() of a Decimal rounds
correctly), and its picture is that double's value in the 80-bit format.
"""

import decimal
import json
import math
import random
import struct
import sys
from fractions import Fraction

#The 80 - bit extended format : an explicit 64 - bit mantissa, exponent bias
# 16383, the largest biased exponent of a finite value 0x7FFE; subnormals
#have the biased exponent 0 and the scale of the smallest normal exponent.
MANTISSA_BITS = 64
BIAS = 16383
MAX_BIASED = 0x7FFE
MIN_SHIFT = 1 - BIAS - (MANTISSA_BITS - 1)  # 2^-16445, the smallest subnormal


class OutOfRange(Exception):
    pass


def floor_log2(numerator, denominator):
    """Returns floor(log2(numerator / denominator)) for positive integers."""
    e = numerator.bit_length() - denominator.bit_length()
    if e >= 0:
        return e if numerator >= denominator << e else e - 1
    return e if numerator << -e >= denominator else e - 1


def extended_bits(value):
    """The 20 hex digits of the 80-bit value nearest to the Decimal `value`."""
    negative = value.is_signed()
    exact = abs(Fraction(value))
    mantissa = 0
    biased = 0
    if exact != 0:
        n, d = exact.numerator, exact.denominator
        shift = max(floor_log2(n, d) - (MANTISSA_BITS - 1), MIN_SHIFT)
        if shift >= 0:
            d <<= shift
        else:
            n <<= -shift
        mantissa, rest = divmod(n, d)
        if 2 * rest > d or (2 * rest == d and mantissa & 1):
            mantissa += 1
        if mantissa == 1 << MANTISSA_BITS:  # rounded up to the next binade
            mantissa >>= 1
            shift += 1
        if mantissa >> (MANTISSA_BITS - 1):
            biased = shift + (MANTISSA_BITS - 1) + BIAS
        if biased > MAX_BIASED:
            raise OutOfRange(str(value))
    return "%04X%016X" % ((0x8000 if negative else 0) | biased, mantissa)


def units(text):
    """The UTF-16 units of `text` in hex; a lone surrogate stays itself."""
    data = text.encode("utf-16-le", "surrogatepass")
    return "".join(
        "%02X%02X" % (data[i + 1], data[i]) for i in range(0, len(data), 2))


def number_bits(value, doubles):
    if not doubles:
        return extended_bits(value)
    nearest = float(value)
    if nearest in (float("inf"), float("-inf")):
        raise OutOfRange(str(value))
    return extended_bits(decimal.Decimal(nearest))


class Members:
    """An object's members in text order, repeated names kept."""

    def __init__(self, pairs):
        self.pairs = pairs


def picture(value, out, doubles):
#A loop with its own stack rather than recursion : the documents are not
#deep, but nothing here should depend on that.
    pending = [value]
    while pending:
        item = pending.pop()
        if item is None:
            out.append("z")
        elif item is True:
            out.append("t")
        elif item is False:
            out.append("f")
        elif isinstance(item, decimal.Decimal):
            out.append("n" + number_bits(item, doubles))
        elif isinstance(item, str):
            out.append("s" + units(item) + ".")
        elif isinstance(item, list):
            out.append("[")
            pending.append(_Close("]"))
            pending.extend(reversed(item))
        elif isinstance(item, Members):
            out.append("{")
            pending.append(_Close("}"))
            for name, member_value in reversed(item.pairs):
                pending.append(member_value)
                pending.append(name)
        elif isinstance(item, _Close):
            out.append(item.bracket)
        else:
            raise TypeError("unexpected value %r" % (item,))


class _Close:
    def __init__(self, bracket):
        self.bracket = bracket


def random_text(rng, ascii_only):
    units = []
    for _ in range(rng.randint(0, 10)):
        kind = rng.randint(0, 6)
        if kind == 0:
            units.append(chr(rng.randint(0x20, 0x7E)))
        elif kind == 1:
            units.append(chr(rng.randint(0, 0x1F)))
        elif kind == 2:
            units.append(rng.choice('"\\/'))
        elif kind == 3:
            units.append(chr(rng.choice([rng.randint(0x80, 0xD7FF),
                                         rng.randint(0xE000, 0xFFFF)])))
        elif kind == 4 or not ascii_only:
            units.append(chr(rng.randint(0x10000, 0x10FFFF)))
        else:
            # A lone surrogate: only an ASCII-only text can carry it, as an
            # escape; UTF-8 has no form for it.
            units.append(chr(rng.randint(0xD800, 0xDFFF)))
    return "".join(units)


def random_number(rng):
    kind = rng.randint(0, 5)
    if kind == 0:
        return rng.randint(-1000, 1000)
    if kind == 1:  # integers near 2^53 and 2^64, and past any double
        return rng.choice([1, -1]) * (rng.choice([2**53, 2**64, 10**30]) +
                                      rng.randint(-3, 3))
    if kind == 2:
        return rng.uniform(-1, 1) * 10.0 ** rng.randint(-30, 30)
    if kind == 3:  # any finite double, subnormals included
        while True:
            value = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
            if math.isfinite(value):
                return value
    if kind == 4:
        return rng.choice([0.0, -0.0, 5e-324, 2.2250738585072014e-308,
                           1.7976931348623157e308, 0.1, 1e21, 1e-7])
    return rng.getrandbits(64) * rng.choice([1, -1])


def random_value(rng, depth, ascii_only):
    kind = rng.randint(0, 8 if depth > 0 else 4)
    if kind == 0:
        return random_number(rng)
    if kind == 1:
        return random_text(rng, ascii_only)
    if kind == 2:
        return rng.choice([True, False])
    if kind <= 4:
        return None
    if kind <= 6:
        return [random_value(rng, depth - 1, ascii_only)
                for _ in range(rng.randint(0, 4))]
    return {random_text(rng, ascii_only): random_value(rng, depth - 1, ascii_only)
            for _ in range(rng.randint(0, 4))}


def write_documents(seed, count):
    rng = random.Random(seed)
    out = sys.stdout.buffer
    for _ in range(count):
        ascii_only = rng.random() < 0.5
        value = random_value(rng, 3, ascii_only)
        text = json.dumps(value, ensure_ascii=ascii_only, allow_nan=False,
                          indent=rng.choice([None, 0, 2, "\t"]))
        document = text.encode("utf-8")
        # What a reader must find: the value as json.loads reads the text
        # back, numbers exact.
        found = check(document, False)
        if not found.startswith("ok "):
            raise ValueError("json.loads refuses what json.dumps wrote: " + found)
        out.write(b"%d\n" % len(document) + document +
                  found[3:].encode("ascii") + b"\n")


def refuse_constant(name):
    raise ValueError("not JSON: " + name)


def check(document, doubles):
    try:
        text = document.decode("utf-8", errors="strict")
        value = json.loads(
            text,
            parse_float=decimal.Decimal,
            parse_int=decimal.Decimal,
            parse_constant=refuse_constant,
            object_pairs_hook=Members,
        )
        out = []
        picture(value, out, doubles)
        return "ok " + "".join(out)
    except OutOfRange as error:
        return "error number out of range: " + str(error)
    except (UnicodeDecodeError, ValueError) as error:
        return "error " + str(error).replace("\n", " ")


def main():
#Enough digits for any exact conversion of a Decimal to a Fraction, and
#no limit on the digits of an integer.
    decimal.getcontext().prec = 20000
    if hasattr(sys, "set_int_max_str_digits"):
        sys.set_int_max_str_digits(0)
    if sys.argv[1] == "--write":
        write_documents(int(sys.argv[2]), int(sys.argv[3]))
        return
    doubles = sys.argv[1] == "--doubles"
    with open(sys.argv[-1], "rb") as source:
        data = source.read()
    pos = 0
    lines = []
    while pos < len(data):
        eol = data.index(b"\n", pos)
        length = int(data[pos:eol])
        pos = eol + 1
        lines.append(check(data[pos:pos + length], doubles))
        pos += length
    sys.stdout.write("\n".join(lines) + ("\n" if lines else ""))


if __name__ == "__main__":
    main()
