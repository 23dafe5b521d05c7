#!/usr/bin/env python3
"""Builds a reproducible file tree for the sizing benchmarks.

About --files regular files spread over nested folders (three levels, with fan-out 20 x 20 x 10),
with sizes drawn from a fixed seed: a quarter empty, most a few kilobytes, one in a hundred up to 256 KiB.
Every 97th file gets a second hard link in another folder and every 211th folder a symbolic
link, so hard-link counting and links are exercised. A finished tree is marked with
".tree-complete" holding its parameters; running again with the same parameters does nothing.
"""

import argparse
import os
import random
import sys

FAN_OUT = (20, 20, 10)


def file_size(rng):
    roll = rng.random()
    if roll < 0.25:
        return 0
    if roll < 0.99:
        return rng.randint(1, 8192)
    return rng.randint(8193, 256 << 10)


def build(root, files, seed):
    rng = random.Random(seed)
    leaves = [
        os.path.join(root, f"d{a:02}", f"e{b:02}", f"f{c:02}")
        for a in range(FAN_OUT[0])
        for b in range(FAN_OUT[1])
        for c in range(FAN_OUT[2])
    ]
    per_leaf = max(1, files // len(leaves))
    block = b"x" * (256 << 10)
    made = []
    for index, leaf in enumerate(leaves):
        os.makedirs(leaf, exist_ok=True)
        for number in range(per_leaf):
            path = os.path.join(leaf, f"file{number:03}.dat")
            with open(path, "wb") as handle:
                handle.write(block[: file_size(rng)])
            made.append(path)
        if index % 211 == 0:
            os.symlink(os.path.relpath(leaves[(index + 1) % len(leaves)], leaf),
                       os.path.join(leaf, "link-to-neighbour"))
    links = os.path.join(root, "links")
    os.makedirs(links, exist_ok=True)
    for number, path in enumerate(made[::97]):
        os.link(path, os.path.join(links, f"link{number:05}.dat"))
    return len(made)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", help="folder to create the tree in")
    parser.add_argument("--files", type=int, default=200_000)
    parser.add_argument("--seed", type=int, default=20240611)
    options = parser.parse_args()

    marker = os.path.join(options.root, ".tree-complete")
    wanted = f"files={options.files} seed={options.seed}\n"
    try:
        with open(marker) as handle:
            if handle.read() == wanted:
                return 0
    except FileNotFoundError:
        pass
    if os.path.exists(options.root) and os.listdir(options.root):
        print(f"make-tree: {options.root} exists and holds another tree; remove it first",
              file=sys.stderr)
        return 1
    os.makedirs(options.root, exist_ok=True)
    made = build(options.root, options.files, options.seed)
    with open(marker, "w") as handle:
        handle.write(wanted)
    print(f"make-tree: {made} files in {options.root}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
