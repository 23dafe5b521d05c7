#!/usr/bin/env python3
"""Builds a reproducible machine for the full-scan benchmark: a developer's home with everything
every scanner of a full scan looks at, and the places outside the home the scan reads.

ROOT/home is the developer home of make-developer-home.py (git repositories with build folders,
large and duplicate files, tool folders the walk never enters) grown with what the other
scanners read: package caches, IDE and editor caches, AI models and agent sessions, application
data, caches and logs of installed and removed applications, browser caches, downloads and
installers, old temporary files, device backups. Next to it: ROOT/Applications (application
bundles), ROOT/data/Trash (the Trash, through XDG_DATA_HOME), ROOT/tmp (a system temporary
root) and ROOT/user-tmp (the per-user temporary folder, through TMPDIR). About --entries entries
in all. A finished machine is marked with ".tree-complete" holding its parameters; running
again with the same parameters does nothing.
"""

import argparse
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def developer_home_module():
    spec = importlib.util.spec_from_file_location(
        "make_developer_home", os.path.join(HERE, "make-developer-home.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def info_plist(identifier, name):
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            f"<key>CFBundleIdentifier</key><string>{identifier}</string>"
            f"<key>CFBundleName</key><string>{name}</string>"
            "<key>CFBundleShortVersionString</key><string>1.0</string>"
            "</dict></plist>\n")


class Extras:
    """What the scanners other than the walk of the scan folders read, counted as made."""

    def __init__(self, dev, root):
        self.dev = dev  # make-developer-home's Home over ROOT/home
        self.root = root
        self.entries = 0

    def home_tree(self, relative, folders, files, depth):
        before = self.dev.entries
        self.dev.tree(relative, folders=folders, files_per_folder=files, depth=depth)
        self.entries += self.dev.entries - before

    def home_file(self, relative, size=None):
        before = self.dev.entries
        self.dev.file(relative, size)
        self.entries += self.dev.entries - before

    def outside(self, relative, content=b"x" * 512):
        path = os.path.join(self.root, relative)
        parent = os.path.dirname(path)
        if not os.path.isdir(parent):
            os.makedirs(parent)
            self.entries += relative.count("/")
        with open(path, "wb") as handle:
            handle.write(content)
        self.entries += 1

    def bundles(self, count):
        for number in range(count):
            name = f"Tool{number:02}"
            bundle = f"Applications/{name}.app/Contents"
            self.outside(f"{bundle}/Info.plist",
                         info_plist(f"com.example.tool{number:02}", name).encode())
            for part in range(40):
                self.outside(f"{bundle}/Resources/r{part:02}.dat")
            self.outside(f"{bundle}/MacOS/{name}", b"\xcf\xfa\xed\xfe" + b"\0" * 4092)
            # Its data in the Library, which the uninstaller measures with it.
            self.home_tree(f"Library/Application Support/com.example.tool{number:02}", 3, 8, 1)
            self.home_file(f"Library/Preferences/com.example.tool{number:02}.plist")
            self.home_tree(f"Library/Caches/com.example.tool{number:02}", 4, 10, 1)
            self.home_tree(f"Library/Logs/com.example.tool{number:02}", 0, 5, 0)
            if number % 3 == 0:
                self.home_file(f"Library/Logs/com.example.tool{number:02}/big.log", 1_200_000)

    def removed_applications(self, count):
        for number in range(count):
            identifier = f"org.sample.gone{number:02}"
            self.home_tree(f"Library/Application Support/{identifier}", 3, 8, 1)
            self.home_file(f"Library/Preferences/{identifier}.plist")

    def developer_data(self):
        self.home_tree("Library/Developer/Xcode/DerivedData/Shop-abcdefghijklmnop", 8, 10, 2)
        self.home_tree("Library/Developer/Xcode/DerivedData/Tool-qrstuvwxyzabcdef", 8, 10, 2)
        self.home_tree(".gradle/caches/modules-2", 8, 10, 2)
        self.home_tree(".gradle/wrapper/dists/gradle-8.5-bin", 4, 10, 2)
        self.home_tree(".android/cache", 4, 10, 1)
        self.home_tree("Library/Caches/Yarn/v6", 8, 10, 2)
        self.home_tree(".cargo/registry/cache", 6, 10, 1)
        self.home_tree(".m2/repository/org", 6, 10, 2)
        self.home_tree("Library/Application Support/Code/CachedData", 4, 10, 2)
        self.home_tree("Library/Caches/JetBrains/IntelliJIdea2024.1", 6, 10, 2)
        self.home_tree(".ollama/models/blobs", 0, 20, 0)
        self.home_file(".ollama/models/blobs/sha256-weights", 2_000_000)
        self.home_tree(".cache/huggingface/hub/models--example--small", 3, 10, 1)
        for project in range(20):
            self.home_tree(f".claude/projects/-Users-me-Code-repo{project:03}", 0, 25, 0)
        self.home_tree(".codex/sessions/2024", 4, 10, 1)

    def everyday_data(self):
        self.home_tree("Library/Caches/Google/Chrome/Default/Cache", 8, 12, 2)
        self.home_tree("Library/Caches/Firefox/Profiles", 6, 10, 2)
        self.home_tree("Library/Application Support/Slack/Cache", 4, 10, 1)
        for number in range(200):
            self.home_file(f"Downloads/file{number:03}.pdf")
        for number in range(20):
            self.home_file(f"Downloads/Setup{number:02}.dmg")
            self.home_file(f"Desktop/Installer{number:02}.pkg")
        self.home_tree("Downloads/Unpacked project", 4, 10, 2)
        self.home_tree("tmp/scratch", 4, 10, 1)
        self.home_tree("Library/Application Support/MobileSync/Backup/00008110-1", 16, 20, 1)
        for number in range(3000):
            self.outside(f"data/Trash/files/batch{number // 500}/old{number:04}.txt")
            if number % 500 == 0:
                self.outside(f"data/Trash/info/batch{number // 500}.trashinfo",
                             b"[Trash Info]\nPath=/x\nDeletionDate=2024-01-01T00:00:00\n")
        for number in range(2000):
            self.outside(f"tmp/session{number // 200}/part{number:04}.log")
        for number in range(500):
            self.outside(f"user-tmp/item{number // 100}/part{number:04}.tmp")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", help="the folder to create (home, Applications, data, tmp, ...)")
    parser.add_argument("--entries", type=int, default=500_000)
    parser.add_argument("--seed", type=int, default=20240612)
    arguments = parser.parse_args()

    marker = os.path.join(arguments.root, ".tree-complete")
    parameters = f"engine entries={arguments.entries} seed={arguments.seed} indexed\n"
    if os.path.exists(marker):
        with open(marker) as handle:
            if handle.read() == parameters:
                return 0
        print(f"{arguments.root} holds another machine; remove it first", file=sys.stderr)
        return 1
    if os.path.exists(arguments.root) and os.listdir(arguments.root):
        print(f"{arguments.root} is not empty; remove it first", file=sys.stderr)
        return 1

    developer = developer_home_module()
    os.makedirs(arguments.root, exist_ok=True)
    home = os.path.join(arguments.root, "home")
    dev = developer.Home(home, developer.random.Random(arguments.seed))
    dev.folder("")
    extras = Extras(dev, arguments.root)
    extras.bundles(30)
    extras.removed_applications(40)
    extras.developer_data()
    extras.everyday_data()
    # The developer home fills the rest: repositories until the total is reached.
    made, repositories = developer.build(home, arguments.entries - extras.entries, arguments.seed)
    with open(marker, "w") as handle:
        handle.write(parameters)
    print(f"made {made + extras.entries} entries ({repositories} repositories) in "
          f"{arguments.root}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
