/*
 * Tests how update images are unpacked and how the bundle signature check reacts to changes. Each
 * image here is a tar archive that a Python script builds from one-line entry descriptions.
 * DiskImages::attach either refuses the archive as DiskImages::Unsafe or returns the unpacker's
 * process output. Every test that attaches also detaches afterwards and checks that the mount
 * point folder is gone. The parameterized cases pair each archive shape with whether it must be
 * refused, and every case checks that nothing named outside appears beside the mount point. The
 * last test signs a generated bundle and changes one thing at a time to see which changes the
 * signature notices.
 */
#include "model/ProcessRunner.h"
#include "services/BundleSignature.h"
#include "services/DiskImages.h"
#include "services/SignedBundles.h"
#include "services/UpdateFiles.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::services {
namespace {

using namespace std::chrono_literals;
using testing::FixtureTree;

// Writes a tar archive with Python's tarfile, which writes what GNU tar refuses to: entries
// are "type name [target]" with type file, dir, symlink, hardlink, chr or fifo.
std::string archiveOf(FixtureTree& tree, const std::vector<std::string>& entries) {
    // The entries are joined one per line and passed to the script as a file, not as separate
    // command-line words.
    std::string list;
    for (const std::string& entry : entries) {
        list += entry + "\n";
    }
    const std::string listFile = tree.fileWithContent("entries.txt", list);
    // Every call writes the same image.dmg in the tree, so a second call within one tree replaces
    // the first archive.
    const std::string archive = tree.path("image.dmg");
    // Only file entries carry bytes, the seven bytes "content". Dirs get mode 755 and every other
    // kind gets 644. A third word on a line becomes the link target. The PAX format lets long
    // names and link targets through unchanged.
    static const char* kScript = R"(
import io, sys, tarfile
kinds = {"file": tarfile.REGTYPE, "dir": tarfile.DIRTYPE, "symlink": tarfile.SYMTYPE,
         "hardlink": tarfile.LNKTYPE, "chr": tarfile.CHRTYPE, "fifo": tarfile.FIFOTYPE}
with tarfile.open(sys.argv[2], "w", format=tarfile.PAX_FORMAT) as out:
    for line in open(sys.argv[1]).read().splitlines():
        kind, name, *rest = line.split(" ")
        info = tarfile.TarInfo(name)
        info.type = kinds[kind]
        info.mode = 0o755 if kind == "dir" else 0o644
        if rest:
            info.linkname = rest[0]
        data = b"content" if kind == "file" else b""
        info.size = len(data)
        out.addfile(info, io.BytesIO(data) if data else None)
)";
    // With python3 -c the script sees "-c" as sys.argv[0], so the entry list is sys.argv[1] and
    // the output path is sys.argv[2].
    const auto run = model::ProcessRunner::run(
        "/usr/bin/python3", {"-c", kScript, listFile, archive}, 60s, {}, std::stop_token());
    const auto* output = std::get_if<model::ProcessRunner::Output>(&run);
    // EXPECT is used rather than ASSERT because gtest's fatal assertions only work in functions
    // returning void. The path is returned even when the script failed.
    EXPECT_TRUE(output && output->status == 0) << (output ? output->errorOutput : "");
    return archive;
}

// One parameter of the suite. name labels both the generated test and its printout, and refused
// says that attach must answer DiskImages::Unsafe rather than a process result.
struct ArchiveCase {
    std::string name;
    std::vector<std::string> entries;
    bool refused;
    friend void PrintTo(const ArchiveCase& c, std::ostream* out) { *out << c.name; }
};

class ArchiveExtraction : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveExtraction, RefusesWhatCouldReachOutside) {
    FixtureTree tree;
    const std::string archive = archiveOf(tree, GetParam().entries);
    const std::string mountPoint = tree.path("disk");
    const auto result = DiskImages().attach(archive, mountPoint, 60s);
    if (GetParam().refused) {
        EXPECT_TRUE(std::holds_alternative<DiskImages::Unsafe>(result));
    } else if (const auto* refusal = std::get_if<DiskImages::Unsafe>(&result)) {
        ADD_FAILURE() << refusal->reason;
    } else {
        const auto* output = std::get_if<model::ProcessRunner::Output>(&result);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->status, 0) << output->errorMessage();
    }
    // The escaping cases aim at the tree's own outside path. From the mount point tree/disk, the
    // bundle folder's ../../outside resolves to tree/outside, so this check holds whichever branch
    // attach took.
    EXPECT_FALSE(std::filesystem::exists(tree.path("outside")));
    // Detach runs in every branch and must remove the mount point folder as well.
    DiskImages().detach(mountPoint, 60s);
    EXPECT_FALSE(std::filesystem::exists(mountPoint));
}

// Link targets are relative to the link's own folder. In LinkOutThroughAnotherLink, reading x's
// target here/../.. as text alone ends at the mount point. With here resolved to the bundle folder
// itself, the same target climbs two levels to the tree's root. The Plain case keeps relative
// links that stay inside, a dangling link and a dir ./ entry, and all of them must pass.
INSTANTIATE_TEST_SUITE_P(
    Entries, ArchiveExtraction,
    ::testing::Values(
        ArchiveCase{"Plain",
                    {"dir ./", "dir Tarvik.app", "file Tarvik.app/a", "symlink Tarvik.app/b a",
                     "symlink Tarvik.app/c ../Tarvik.app/a", "symlink Tarvik.app/d missing"},
                    false},
        ArchiveCase{"AbsoluteName", {"file /tmp/outside"}, true},
        ArchiveCase{"DotDot", {"dir Tarvik.app", "file Tarvik.app/../../outside"}, true},
        ArchiveCase{"AbsoluteLink", {"symlink Tarvik.app/x /etc/passwd"}, true},
        ArchiveCase{"LinkUpAndOut", {"symlink Tarvik.app/x ../../outside"}, true},
        ArchiveCase{
            "LinkOutThroughAnotherLink",
            {"dir Tarvik.app", "symlink Tarvik.app/here .", "symlink Tarvik.app/x here/../.."},
            true},
        ArchiveCase{
            "WriteThroughALink", {"symlink Tarvik.app/up ..", "file Tarvik.app/up/outside"}, true},
        ArchiveCase{"HardLink", {"file Tarvik.app/a", "hardlink Tarvik.app/b Tarvik.app/a"}, true},
        ArchiveCase{"DeviceFile", {"chr Tarvik.app/tty"}, true},
        ArchiveCase{"Fifo", {"fifo Tarvik.app/pipe"}, true}),
    [](const auto& testInfo) { return testInfo.param.name; });

TEST(ArchiveExtraction, UnpacksReadOnlyAndOnlyIntoANewFolder) {
    FixtureTree tree;
    const std::string archive = archiveOf(
        tree, {"dir Tarvik.app", "dir Tarvik.app/Contents", "file Tarvik.app/Contents/a"});
    const std::string mountPoint = tree.path("disk");
    const auto result = DiskImages().attach(archive, mountPoint, 60s);
    ASSERT_TRUE(std::holds_alternative<model::ProcessRunner::Output>(result));
    struct stat info {};
    ASSERT_EQ(lstat((mountPoint + "/Tarvik.app/Contents/a").c_str(), &info), 0);
    // The mask 07777 keeps only the permission, setuid, setgid and sticky bits. Files must unpack
    // as 0444 and folders as 0555, neither with write bits.
    EXPECT_EQ(info.st_mode & 07777, 0444U);
    ASSERT_EQ(lstat((mountPoint + "/Tarvik.app/Contents").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0555U);
    EXPECT_EQ(testing::contentOf(mountPoint + "/Tarvik.app/Contents/a"), "content");

    // A second attach onto the mount point that now exists must come back as a process result with
    // a nonzero status.
    const auto again = DiskImages().attach(archive, mountPoint, 60s);
    const auto* output = std::get_if<model::ProcessRunner::Output>(&again);
    ASSERT_NE(output, nullptr);
    EXPECT_NE(output->status, 0);
    // Detach must still remove the mount point even though everything under it is read-only.
    DiskImages().detach(mountPoint, 60s);
    EXPECT_FALSE(std::filesystem::exists(mountPoint));
}

TEST(ArchiveExtraction, AnArchiveThatIsNoTarFailsAndATimeOutIsReported) {
    FixtureTree tree;
    // 4096 bytes of 'x' are not tar data, so the failure must come back as a nonzero status with a
    // non-empty message.
    const std::string junk = tree.fileWithContent("junk.dmg", std::string(4096, 'x'));
    const auto failed = DiskImages().attach(junk, tree.path("disk"), 60s);
    const auto* output = std::get_if<model::ProcessRunner::Output>(&failed);
    ASSERT_NE(output, nullptr);
    EXPECT_NE(output->status, 0);
    EXPECT_FALSE(output->errorMessage().empty());

    const std::string archive = archiveOf(tree, {"file Tarvik.app/a"});
    // A zero timeout makes the run time out whatever the archive holds, and the output must report
    // this through timedOut.
    const auto slow = DiskImages().attach(archive, tree.path("disk2"), 0ms);
    output = std::get_if<model::ProcessRunner::Output>(&slow);
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->timedOut);
}

// Runs python3 with script and the arguments; the test fails when it does.
void runPython(const char* script, const std::vector<std::string>& arguments) {
    // This is the same call as in archiveOf, for scripts that take their own arguments.
    std::vector<std::string> all = {"-c", script};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto run = model::ProcessRunner::run("/usr/bin/python3", all, 60s, {}, std::stop_token());
    const auto* output = std::get_if<model::ProcessRunner::Output>(&run);
    EXPECT_TRUE(output && output->status == 0) << (output ? output->errorOutput : "");
}

// A file that can't be written whole fails the unpacking with the system's own words. The
// full disk is stood in for by a file-size limit (with its signal ignored, a write past it
// fails with EFBIG, as a write to a full disk fails with ENOSPC): no mount is needed.
TEST(ArchiveExtraction, AWriteThatFailsFailsTheUnpackingWithTheSystemsMessage) {
    FixtureTree tree;
    const std::string archive = tree.path("image.dmg");
    // The script writes one 4 MiB entry, four times the 1 MiB limit set below.
    runPython(R"(
import io, sys, tarfile
with tarfile.open(sys.argv[1], "w") as out:
    data = b"x" * (4 * 1024 * 1024)
    info = tarfile.TarInfo("Tarvik.app/big")
    info.size = len(data)
    out.addfile(info, io.BytesIO(data))
)",
              {archive});
    struct rlimit before {};
    // The limit is saved so that it can be restored right after the attach.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // With SIGXFSZ ignored, a write past the limit returns EFBIG instead of ending the process.
    // Both the limit and the ignored signal carry over to any process started while they are set.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit drops, to 1 MiB. The hard limit stays as it was, so raising the soft
    // limit back later needs no privilege.
    small.rlim_cur = 1024 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = DiskImages().attach(archive, tree.path("disk"), 60s);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    const auto* output = std::get_if<model::ProcessRunner::Output>(&result);
    ASSERT_NE(output, nullptr);
    EXPECT_NE(output->status, 0);
    // The error output must be exactly the system's text for EFBIG, with nothing added.
    EXPECT_EQ(output->errorOutput, std::strerror(EFBIG));
}

// The cap counts what an entry says it holds before anything of it is written: a declared
// size past the cap, or a sparse file whose holes make it that large, is refused unwritten.
TEST(ArchiveExtraction, AnEntryLargerThanTheCapIsRefusedBeforeItIsWritten) {
    FixtureTree tree;
    const std::string declared = tree.path("declared.dmg");
    // The header declares 9 GiB, but only 1 MiB of data follows it. A refusal therefore shows that
    // the declared size is checked before any data is written.
    runPython(R"(
import sys, tarfile
info = tarfile.TarInfo("Tarvik.app/big")
info.size = 9 * 1024 ** 3
with open(sys.argv[1], "wb") as out:
    out.write(info.tobuf(tarfile.PAX_FORMAT))
    out.write(b"x" * (1024 * 1024))
)",
              {declared});
    std::vector<std::string> archives = {declared};
    const std::string sparse = tree.path("sparse.dmg");
    tree.folder("sparse/Tarvik.app");
    // Truncating to 9 GiB makes a sparse file that holds no data. Where that truncate or tar
    // --sparse fails, only the archive with the declared size is tested.
    if (::truncate(tree.file("sparse/Tarvik.app/big").c_str(), 9LL * 1024 * 1024 * 1024) == 0) {
        const auto run = model::ProcessRunner::run(
            "/usr/bin/tar", {"--sparse", "-C", tree.path("sparse"), "-cf", sparse, "Tarvik.app"},
            60s, {}, std::stop_token());
        const auto* output = std::get_if<model::ProcessRunner::Output>(&run);
        if (output != nullptr && output->status == 0) {
            archives.push_back(sparse);
        }
    }
    for (std::size_t index = 0; index < archives.size(); ++index) {
        const std::string mountPoint = tree.path("disk" + std::to_string(index));
        const auto result = DiskImages().attach(archives[index], mountPoint, 60s);
        // Both archives must be refused, and neither may leave a partly written big file.
        EXPECT_TRUE(std::holds_alternative<DiskImages::Unsafe>(result)) << archives[index];
        EXPECT_FALSE(std::filesystem::exists(mountPoint + "/Tarvik.app/big")) << archives[index];
    }
}

TEST(BundleSignature, CoversContentsKindsAndModesButNotWriteBits) {
    FixtureTree tree;
    testing::SigningKey key;
    testing::BundleSpec spec;
    const std::string bundle = tree.path("Tarvik.app");
    testing::writeBundle(bundle, spec);
    testing::signBundle(bundle, spec, key);
    const auto genuine = [&] {
        return BundleSignature::isGenuine(bundle, spec.team, spec.bundleIdentifier,
                                          key.publicKey());
    };
    ASSERT_TRUE(genuine());
    // A key other than the signing key, or an empty key, must fail the check.
    EXPECT_FALSE(BundleSignature::isGenuine(bundle, spec.team, spec.bundleIdentifier,
                                            testing::SigningKey().publicKey()));
    EXPECT_FALSE(BundleSignature::isGenuine(bundle, spec.team, spec.bundleIdentifier, ""));

    const std::string program = bundle + "/Contents/MacOS/tarvik";
    // Mode 0555 drops only the write bits and still matches. Mode 0644 drops the execute bits and
    // no longer matches. So the signature records execute permission but not write permission.
    chmod(program.c_str(), 0555);
    EXPECT_TRUE(genuine()) << "write bits are not signed";
    chmod(program.c_str(), 0644);
    EXPECT_FALSE(genuine()) << "the execute bits are";
    // The mode is put back to 0755 so the following checks start from a genuine bundle.
    chmod(program.c_str(), 0755);

    const std::string link = bundle + "/Contents/Frameworks/libtarvik.so";
    unlink(link.c_str());
    // Pointing the link elsewhere breaks the check. Restoring the target the bundle was written
    // with, libtarvik.so.1, makes the check pass again.
    symlink("../MacOS/tarvik", link.c_str());
    EXPECT_FALSE(genuine()) << "a link's target is signed";
    unlink(link.c_str());
    symlink("libtarvik.so.1", link.c_str());
    ASSERT_TRUE(genuine());

    // Even a file placed in the signature folder itself must be listed by the signature.
    tree.fileWithContent("Tarvik.app/Contents/_CodeSignature/extra", "x");
    EXPECT_FALSE(genuine()) << "nothing unlisted, not even beside the signature";
}

} // namespace
} // namespace tarvik::services
