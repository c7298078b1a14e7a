"""Flutter's standard message and method codec, written for the tests from the format's public
description: a type byte per value, little-endian numbers, sizes in one byte (below 254), or 254 and
two bytes, or 255 and four bytes; float64 and typed lists aligned to their element size from the
message's start. A method call is the method name then the arguments; a success envelope is 0 then
the value; an error envelope is 1 then code, message and details.

Python values map as: None, bool, int (int32 when it fits, else int64), float, str, bytes (Uint8List),
Int32List, list, Map (ordered pairs; a dict works too, in its insertion order).
"""

import struct

NULL, TRUE, FALSE, INT32, INT64, LARGE_INT, FLOAT64, STRING = range(8)
UINT8_LIST, INT32_LIST, INT64_LIST, FLOAT64_LIST, LIST, MAP, FLOAT32_LIST = range(8, 15)


class Int32List(list):
    """A list of 32-bit integers sent as the Int32List type."""


class Map(list):
    """A map as its (key, value) pairs, in order."""


class DecodeError(Exception):
    pass


def _size(value):
    if value < 254:
        return bytes([value])
    if value <= 0xFFFF:
        return bytes([254]) + struct.pack("<H", value)
    return bytes([255]) + struct.pack("<I", value)


def _align(out, alignment):
    out.extend(b"\x00" * (-len(out) % alignment))


def _write(out, value):
    if value is None:
        out.append(NULL)
    elif value is True:
        out.append(TRUE)
    elif value is False:
        out.append(FALSE)
    elif isinstance(value, int):
        if -(2**31) <= value < 2**31:
            out.append(INT32)
            out.extend(struct.pack("<i", value))
        else:
            out.append(INT64)
            out.extend(struct.pack("<q", value))
    elif isinstance(value, float):
        out.append(FLOAT64)
        _align(out, 8)
        out.extend(struct.pack("<d", value))
    elif isinstance(value, str):
        data = value.encode("utf-8", "surrogateescape")
        out.append(STRING)
        out.extend(_size(len(data)) + data)
    elif isinstance(value, (bytes, bytearray)):
        out.append(UINT8_LIST)
        out.extend(_size(len(value)) + bytes(value))
    elif isinstance(value, Int32List):
        out.append(INT32_LIST)
        out.extend(_size(len(value)))
        _align(out, 4)
        out.extend(struct.pack("<%di" % len(value), *value))
    elif isinstance(value, (Map, dict)):
        pairs = list(value.items()) if isinstance(value, dict) else list(value)
        out.append(MAP)
        out.extend(_size(len(pairs)))
        for key, item in pairs:
            _write(out, key)
            _write(out, item)
    elif isinstance(value, list):
        out.append(LIST)
        out.extend(_size(len(value)))
        for item in value:
            _write(out, item)
    else:
        raise TypeError("no standard-codec form for %r" % (value,))


def encode(*values):
    out = bytearray()
    for value in values:
        _write(out, value)
    return bytes(out)


def encode_method_call(method, arguments):
    return encode(method, arguments)


class _Reader:
    def __init__(self, data):
        self.data = data
        self.position = 0

    def take(self, count):
        if self.position + count > len(self.data):
            raise DecodeError("truncated at %d" % self.position)
        chunk = self.data[self.position : self.position + count]
        self.position += count
        return chunk

    def size(self):
        first = self.take(1)[0]
        if first < 254:
            return first
        if first == 254:
            return struct.unpack("<H", self.take(2))[0]
        return struct.unpack("<I", self.take(4))[0]

    def align(self, alignment):
        self.take(-self.position % alignment)

    def value(self):
        kind = self.take(1)[0]
        if kind == NULL:
            return None
        if kind == TRUE:
            return True
        if kind == FALSE:
            return False
        if kind == INT32:
            return struct.unpack("<i", self.take(4))[0]
        if kind == INT64:
            return struct.unpack("<q", self.take(8))[0]
        if kind == FLOAT64:
            self.align(8)
            return struct.unpack("<d", self.take(8))[0]
        if kind == STRING:
            return self.take(self.size()).decode("utf-8", "surrogateescape")
        if kind == UINT8_LIST:
            return bytes(self.take(self.size()))
        if kind == INT32_LIST:
            count = self.size()
            self.align(4)
            return Int32List(struct.unpack("<%di" % count, self.take(4 * count)))
        if kind == LIST:
            return [self.value() for _ in range(self.size())]
        if kind == MAP:
            return Map((self.value(), self.value()) for _ in range(self.size()))
        raise DecodeError("type %d not used by these tests" % kind)


def decode(data):
    """All values in |data|, which must hold nothing else."""
    reader = _Reader(data)
    values = []
    while reader.position < len(data):
        values.append(reader.value())
    return values


def decode_envelope(data):
    """("success", value) or ("error", code, message, details)."""
    if not data:
        raise DecodeError("empty reply")
    values = decode(data[1:])
    if data[0] == 0 and len(values) == 1:
        return ("success", values[0])
    if data[0] == 1 and len(values) == 3:
        return ("error",) + tuple(values)
    raise DecodeError("not an envelope: %s" % data.hex())
