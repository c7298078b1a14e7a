"""The Ed25519 public keys of small order, and signatures made for them without a private key, computed
here with Python's integers over the curve (RFC 8032, section 5.1) for the tests of the client's and the
key compiler's refusals: an oracle of its own, independent of both (they test a point's order another
way, or compare with a list).

The points of small order are the eight points of the curve's torsion group: the multiples of the group
order L of arbitrary points (L times a point kills its part of order L and leaves its torsion part).
Their encodings: the canonical one, x = 0 with the sign bit set, and y + p where that fits in 255 bits.
"""

import functools
import hashlib

P = 2**255 - 19
L = 2**252 + 27742317777372353535851937790883648493
D = -121665 * pow(121666, -1, P) % P
I = pow(2, (P - 1) // 4, P)
NEUTRAL = (0, 1)


def add(a, b):
    (x1, y1), (x2, y2) = a, b
    t = D * x1 * x2 * y1 * y2 % P
    return (x1 * y2 + x2 * y1) * pow(1 + t, -1, P) % P, (y1 * y2 + x1 * x2) * pow(1 - t, -1, P) % P


def multiple(k, point):
    result = NEUTRAL
    while k:
        if k & 1:
            result = add(result, point)
        point = add(point, point)
        k >>= 1
    return result


def point_with_y(y):
    """A point whose y is |y| (x even), or None."""
    xx = (y * y - 1) * pow(D * y * y + 1, -1, P) % P
    x = pow(xx, (P + 3) // 8, P)
    if (x * x - xx) % P:
        x = x * I % P
    if (x * x - xx) % P:
        return None
    return (P - x) % P if x & 1 else x, y


def encode(point, y_offset=0, sign=None):
    x, y = point
    return ((y + y_offset) | ((x & 1 if sign is None else sign) << 255)).to_bytes(32, "little")


def decode(key):
    """The point of |key| as a lax reader takes it (y modulo P, a sign on x = 0 ignored), or None."""
    number = int.from_bytes(key, "little")
    point = point_with_y((number & ((1 << 255) - 1)) % P)
    if point is None:
        return None
    x, y = point
    return ((P - x) % P, y) if (x & 1) != (number >> 255) else point


@functools.lru_cache(maxsize=None)
def torsion_points():
    """The eight points of small order."""
    found = set()
    seed = 0
    while len(found) < 8:
        seed += 1
        assert seed < 1000, "the torsion group has eight points"
        point = point_with_y(int.from_bytes(hashlib.sha256(b"%d" % seed).digest(), "little") % P)
        if point is not None:
            found.add(multiple(L, point))
    for point in found:
        assert multiple(8, point) == NEUTRAL
    return tuple(sorted(found, key=lambda p: (p[1], p[0])))


def small_order_keys():
    """Every 32-byte encoding of a point of small order: the canonical ones and the non-canonical ones."""
    keys = []
    for point in torsion_points():
        x, y = point
        signs = (0, 1) if x == 0 else (x & 1,)
        offsets = (0, P) if y + P < 2**255 else (0,)
        keys += [encode(point, offset, sign) for offset in offsets for sign in signs]
    return keys


def forged_signature(key, message):
    """A signature (R, S = 0) that a verifier checking [S]B = R + [k]A with k = SHA-512(R || A || M), R as
    the canonical encoding of the point it computes, accepts for |key| over |message|; None when no point
    of small order as R fits this message (then try another message)."""
    a = decode(key)
    for r_point in torsion_points():
        r = encode(r_point)
        k = int.from_bytes(hashlib.sha512(r + key + message).digest(), "little") % L
        # [0]B - [k]A must be R.
        if add(r_point, multiple(k, a)) == NEUTRAL:
            return r + bytes(32)
    return None
