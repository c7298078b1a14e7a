"""What the release scripts and the setup's builder ask of a file: whether it is a Windows program or
library (a PE image), the files that are signed and that a linker map describes."""


def is_pe(path):
    with open(path, "rb") as f:
        head = f.read(64)
        if len(head) < 64 or head[:2] != b"MZ":
            return False
        f.seek(int.from_bytes(head[60:64], "little"))
        return f.read(4) == b"PE\0\0"
