#!/usr/bin/env python3
"""Makes a set of large files for the duplicate benchmark: groups of identical copies, hard links,
files of the same length with other content, files that agree in their first megabyte but differ
later, and files of unique lengths. Every file is at least 1,000,000 bytes. Copies are written
byte by byte (never cloned), so that no file shares blocks with another.

usage: make-duplicate-set.py FOLDER [--groups N] [--seed N]
"""
import argparse
import os
import random
import shutil

MIB = 1 << 20


def write(path, chunks):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        for chunk in chunks:
            out.write(chunk)


def content(rng, size):
    """The same pseudo-random bytes for the same generator state."""
    block = rng.randbytes(MIB)
    left = size
    index = 0
    while left > 0:
        piece = block[: min(left, MIB)]
        # Each mebibyte differs from the one before, so that no two offsets repeat.
        yield index.to_bytes(8, "little") + piece[8:] if len(piece) >= 8 else piece
        left -= len(piece)
        index += 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--groups", type=int, default=60)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()

    if os.path.exists(args.folder):
        shutil.rmtree(args.folder)
    rng = random.Random(args.seed)
    lengths = set()

    def fresh_length(low, high):
        while True:
            length = rng.randint(low, high)
            if length not in lengths:
                lengths.add(length)
                return length

    for group in range(args.groups):
        length = fresh_length(1_000_000, 60 * MIB)
        seed = rng.getrandbits(64)
        folder = os.path.join(args.folder, f"project-{group % 7}", f"g{group}")
        copies = rng.choice([2, 2, 2, 3, 4])
        for copy in range(copies):
            write(os.path.join(folder, f"copy-{copy}.bin"), content(random.Random(seed), length))
        if group % 3 == 0:
            os.link(os.path.join(folder, "copy-0.bin"), os.path.join(folder, "hard-link.bin"))
        if group % 4 == 0:
            # Same length, other content from the first byte.
            write(os.path.join(folder, "same-length.bin"), content(random.Random(seed + 1), length))
        if group % 5 == 0 and length > 2 * MIB:
            # The same first mebibyte, then other content.
            head = next(content(random.Random(seed), length))
            rest = content(random.Random(seed + 2), length - len(head))
            write(os.path.join(folder, "same-start.bin"), [head, *rest])

    for index in range(args.groups // 2):
        length = fresh_length(1_000_000, 30 * MIB)
        write(os.path.join(args.folder, "unique", f"u{index}.bin"),
              content(random.Random(rng.getrandbits(64)), length))


if __name__ == "__main__":
    main()
