"""Writes each hexadecimal line of a seed list as one binary file, so that no binary corpus
needs to be kept in the repository."""
import pathlib
import sys

source, target = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
target.mkdir(parents=True, exist_ok=True)
lines = [line for line in source.read_text().splitlines() if line.strip() and not line.startswith("#")]
for number, line in enumerate(lines):
    (target / f"seed-{number:02d}").write_bytes(bytes.fromhex(line))
