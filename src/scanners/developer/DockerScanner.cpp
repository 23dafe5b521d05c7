#include "scanners/developer/DockerScanner.h"

#include "model/ByteCountFormatter.h"
#include "model/ListText.h"
#include "model/NotScanned.h"
#include "model/RelativeDate.h"
#include "model/Text.h"
#include "model/Whitespace.h"
#include "platform/SystemInfo.h"
#include "scanners/RowOrder.h"
#include "scanners/developer/DockerCommand.h"
#include "scanners/developer/DockerRecords.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

using model::CleanupItem;
using model::Text::localized;

// The program and the daemon of one scan, and the scan's stop.
struct Session {
    std::string docker;
    std::string host;
    std::stop_token stop;
    // The first command that couldn't be started: what it didn't answer is unknown, not empty.
    mutable std::optional<model::ProcessRunner::Failure> notStarted;

    // The standard output of a command that answered.
    std::optional<std::string> ask(const std::vector<std::string>& arguments) const {
        const auto result = DockerCommand::run(docker, host, arguments, stop);
        // Only the first start failure is kept, so later failures don't replace the reason shown.
        // notStarted is mutable so that ask can stay const while the Session is passed around by
        // const reference.
        if (const auto* failure = std::get_if<model::ProcessRunner::Failure>(&result);
            failure != nullptr && !notStarted) {
            notStarted = *failure;
        }
        return DockerCommand::answer(result);
    }
};

// Makes docker print each record as one JSON object per line, the form read by
// DockerRecords::containers, images and diskUsageRows.
const std::vector<std::string> kFormatJson = {"--format", "{{json .}}"};

std::vector<std::string> joinedArguments(std::vector<std::string> head,
                                         const std::vector<std::string>& tail) {
    // head is taken by value, so it is extended and returned without changing the caller's list.
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

CleanupItem dockerItem(std::string id, std::string title, std::string badge, std::string detail,
                       std::int64_t size, model::DockerOperation operation) {
    CleanupItem item;
    item.id = std::move(id);
    item.category = model::CategoryID::docker;
    item.title = std::move(title);
    item.badge = std::move(badge);
    item.detail = std::move(detail);
    item.size = size;
    item.removal = model::DockerRemoval{std::move(operation)};
    return item;
}

std::int64_t sizeOf(const std::optional<std::string>& size) {
    // A missing size is read as "0B", which is zero bytes.
    return DockerRecords::parseSize(size.value_or("0B"));
}

std::vector<CleanupItem> containerItems(const Session& session) {
    // Repeated status filters are alternatives, so only exited, created and dead containers are
    // listed and running or paused ones never are. "--no-trunc" keeps the full 64-digit IDs that
    // isContainerID requires.
    const auto output = session.ask(
        joinedArguments({"ps", "-a", "--no-trunc", "--size", "--filter", "status=exited",
                         "--filter", "status=created", "--filter", "status=dead"},
                        kFormatJson));
    std::vector<CleanupItem> items;
    if (!output) {
        return items;
    }
    for (const DockerRecords::Container& container : DockerRecords::containers(*output)) {
        // A container whose ID has any other shape is left out, so it can never reach a removal
        // command.
        if (!DockerRecords::isContainerID(container.ID)) {
            continue;
        }
        items.push_back(
            dockerItem("docker:container:" + container.ID, container.Names,
                       localized("Container", "Badge of a stopped Docker container"),
                       container.Image + std::string(model::Text::kSeparator) + container.Status,
                       sizeOf(container.Size), model::DockerContainer{container.ID}));
    }
    return items;
}

struct ContainerRef {
    std::string id;
    std::string name;
};

// Which images containers use: those of running containers, and the stopped containers of each.
struct ImageUse {
    std::set<std::string> used;
    std::map<std::string, std::vector<ContainerRef>> stopped;
};

// Empty fields are kept: "a||b" gives three fields and "" gives one empty field, so
// readInspection's count check sees exactly what docker printed.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t found = text.find(separator, start);
        fields.push_back(text.substr(start, found == std::string::npos ? found : found - start));
        if (found == std::string::npos) {
            return fields;
        }
        start = found + 1;
    }
}

void readInspection(const std::string& output, ImageUse& use) {
    for (const std::string& line : DockerRecords::lines(output)) {
        const std::vector<std::string> fields = split(line, '|');
        if (fields.size() != 4) {
            continue;
        }
        const std::string& image = fields[1];
        // A running container pins its image: the image goes into used and is never offered.
        if (fields[2] == "true") {
            use.used.insert(image);
            continue;
        }
        if (!DockerRecords::isContainerID(fields[0])) {
            // Removing the image would need this container gone too; don't offer it.
            use.used.insert(image);
            continue;
        }
        std::string name = fields[3];
        // docker inspect prints a name with a leading "/", so "/web" is shown as "web".
        if (name.starts_with('/')) {
            name.erase(0, 1);
        }
        // The stopped containers are grouped by image ID; imageItems hands their IDs to the
        // image's removal and names them in its detail.
        use.stopped[image].push_back({fields[0], std::move(name)});
    }
}

// Nothing when docker couldn't tell which images are in use: then no image is offered.
std::optional<ImageUse> imageUse(const Session& session) {
    // "-a -q --no-trunc" lists the full ID of every container, running or not, one per line.
    const auto listed = session.ask({"ps", "-a", "-q", "--no-trunc"});
    if (!listed) {
        return std::nullopt;
    }
    const std::vector<std::string> ids = DockerRecords::lines(*listed);
    ImageUse use;
    // With no containers at all, every image is unused, and inspect is skipped because it would
    // get no IDs.
    if (ids.empty()) {
        return use;
    }
    // A container that can't be inspected could be running on any image.
    if (!std::all_of(ids.begin(), ids.end(), DockerRecords::isContainerID)) {
        return std::nullopt;
    }
    // "--" ends docker's options, so every ID is read as an operand. The template prints ID, image
    // ID, running flag and name, separated by '|'.
    const auto inspected = session.ask(joinedArguments(
        {"inspect", "--format", "{{.Id}}|{{.Image}}|{{.State.Running}}|{{.Name}}", "--"}, ids));
    if (!inspected) {
        return std::nullopt;
    }
    readInspection(*inspected, use);
    return use;
}

std::string imageDetail(const DockerRecords::Image& image, const std::vector<ContainerRef>* stopped,
                        model::Clock::time_point now) {
    // docker's own CreatedSince phrase is the fallback; when CreatedAt parses, the age is worded
    // here relative to now.
    std::string age = image.CreatedSince.value_or("");
    if (const auto created = DockerRecords::date(image.CreatedAt)) {
        age = model::relativeDescription(*created, now);
    }
    std::string detail = localized(
        "Created %@", "Docker image detail; %@ is the image's age like '3 months ago'", {age});
    if (stopped == nullptr || stopped->empty()) {
        return detail;
    }
    detail += model::Text::kSeparator;
    // A single stopped container is named; two or more are joined into a list by listText.
    if (stopped->size() == 1) {
        return detail + localized("also removes stopped container %@",
                                  "Docker image detail; %@ is a container name",
                                  {stopped->front().name});
    }
    std::vector<std::string> names;
    for (const ContainerRef& container : *stopped) {
        names.push_back(container.name);
    }
    return detail +
           localized("also removes stopped containers %@",
                     "Docker image detail; %@ is a comma-separated list of container names",
                     {model::listText(names)});
}

std::vector<CleanupItem> imageItems(const Session& session, const ImageUse& use,
                                    model::Clock::time_point now) {
    std::vector<CleanupItem> items;
    const auto output = session.ask(joinedArguments({"image", "ls", "--no-trunc"}, kFormatJson));
    if (!output) {
        return items;
    }
    const std::vector<DockerRecords::Image> images = DockerRecords::images(*output);
    std::map<std::string, std::vector<std::string>> references;
    // offered starts as the set of images in use, so insert(...).second below is false for them.
    // The same set also lets only the first of an image's several tag rows become a row.
    std::set<std::string> offered = use.used;
    for (const DockerRecords::Image& image : images) {
        if (image.Repository != "<none>" && image.Tag != "<none>") {
            std::string reference = image.Repository + ":" + image.Tag;
            // One reference that can't go back to docker safely withholds the whole image, since
            // all of its rows are then skipped.
            if (!DockerRecords::isReference(reference)) {
                offered.insert(image.ID); // a name that can't go back to docker safely
            }
            references[image.ID].push_back(std::move(reference));
        }
    }
    for (const DockerRecords::Image& image : images) {
        // A row is skipped when its ID isn't "sha256:" plus 64 hex digits, when the image is in
        // use, or when an earlier row already offered it.
        if (!DockerRecords::isImageID(image.ID) || !offered.insert(image.ID).second) {
            continue;
        }
        const auto stoppedFound = use.stopped.find(image.ID);
        const std::vector<ContainerRef>* stopped =
            stoppedFound == use.stopped.end() ? nullptr : &stoppedFound->second;
        model::DockerImage operation{image.ID, {}, {}};
        if (stopped != nullptr) {
            for (const ContainerRef& container : *stopped) {
                operation.stoppedContainers.push_back(container.id);
            }
        }
        if (const auto found = references.find(image.ID); found != references.end()) {
            operation.references = found->second;
        }
        // The title uses this row's name; an image with several tags is titled by the first row
        // docker listed for it.
        const std::string title =
            image.Repository == "<none>"
                ? localized("Untagged image", "Title of a Docker image without a name")
                : image.Repository + ":" + image.Tag;
        items.push_back(dockerItem(
            "docker:image:" + image.ID, title, localized("Image", "Badge of a Docker image"),
            imageDetail(image, stopped, now), sizeOf(image.Size), std::move(operation)));
    }
    return items;
}

std::string summaryPart(const DockerRecords::DiskUsageRow& row) {
    const std::string size = model::formatBytes(sizeOf(row.Size));
    static const std::map<std::string, model::Text::Key> kParts = {
        {"Images", model::Text::textKey(
                       "images %@", "Part of the Docker summary list; %@ is a size like '1.2 GB'")},
        {"Containers",
         model::Text::textKey("containers %@",
                              "Part of the Docker summary list; %@ is a size like '1.2 GB'")},
        {"Local Volumes",
         model::Text::textKey("local volumes %@",
                              "Part of the Docker summary list; %@ is a size like '1.2 GB'")},
        {"Build Cache",
         model::Text::textKey("build cache %@",
                              "Part of the Docker summary list; %@ is a size like '1.2 GB'")},
    };
    // Known types get a translated phrase. Any other type is shown lower-cased and followed by its
    // size, so "Foo" becomes "foo".
    if (const auto found = kParts.find(row.TypeName); found != kParts.end()) {
        return localized(found->second.key, found->second.note, {size});
    }
    std::string type = row.TypeName;
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return type + " " + size;
}

// Adds one summary part per disk-usage row, and the build-cache item when it holds anything.
void readDiskUsage(const Session& session, std::vector<std::string>& parts,
                   std::vector<CleanupItem>& items) {
    const auto output = session.ask(joinedArguments({"system", "df"}, kFormatJson));
    if (!output) {
        return;
    }
    const std::vector<DockerRecords::DiskUsageRow> rows = DockerRecords::diskUsageRows(*output);
    for (const DockerRecords::DiskUsageRow& row : rows) {
        parts.push_back(summaryPart(row));
    }
    const auto cache = std::find_if(rows.begin(), rows.end(),
                                    [](const auto& row) { return row.TypeName == "Build Cache"; });
    if (cache == rows.end()) {
        return;
    }
    // Size is preferred. Reclaimable is used only when Size is absent, and "0B" when both are.
    const std::int64_t size =
        DockerRecords::parseSize(cache->Size ? *cache->Size : cache->Reclaimable.value_or("0B"));
    // A build cache of zero bytes, or one whose size couldn't be read, gets no row.
    if (size > 0) {
        items.push_back(dockerItem(
            "docker:buildcache", localized("Build cache", "Title of Docker's build cache row"),
            localized("Cache", "Badge of Docker's build cache row"),
            localized("Layers kept by docker build; the next build takes longer",
                      "Detail of Docker's build cache row; docker build is a command"),
            size, model::DockerBuildCache{}));
    }
}

std::map<std::string, std::string> volumeCreationTimes(const Session& session,
                                                       const std::vector<std::string>& names) {
    std::map<std::string, std::string> created;
    // One inspect covers all unused volumes. Their names already passed isVolumeName, and "--"
    // ends options as well.
    const auto output = session.ask(joinedArguments(
        {"volume", "inspect", "--format", "{{.Name}}\t{{.CreatedAt}}", "--"}, names));
    if (!output) {
        return created;
    }
    for (const std::string& line : DockerRecords::lines(*output)) {
        const std::size_t tab = line.find('\t');
        // A line needs a tab with text after it. A volume that gets no usable line has no creation
        // time and, in volumeItems, no row.
        if (tab != std::string::npos && tab + 1 < line.size()) {
            created.emplace(line.substr(0, tab), line.substr(tab + 1));
        }
    }
    return created;
}

CleanupItem volumeItem(const DockerRecords::Volume& volume, const std::string& created) {
    const std::string labels = volume.Labels.value_or("");
    constexpr std::string_view kProjectLabel = "com.docker.compose.project=";
    std::optional<std::string> project;
    // Labels arrive as one "key=value,key=value" text; the first compose-project label gives the
    // project name.
    for (const std::string& piece : split(labels, ',')) {
        if (!piece.empty() && piece.starts_with(kProjectLabel)) {
            project = piece.substr(kProjectLabel.size());
            break;
        }
    }
    // Any mention of the anonymous label marks the volume as anonymous. Its title then shows only
    // the first 12 characters of its name.
    const bool anonymous = labels.find("com.docker.volume.anonymous") != std::string::npos;
    std::vector<std::string> facts;
    if (project) {
        facts.push_back(localized("Compose project %@",
                                  "Docker volume detail; %@ is a Compose project name",
                                  {*project}));
    }
    facts.push_back(localized("no container uses it", "Docker volume detail"));
    facts.push_back(localized("may hold a database or uploads", "Docker volume detail"));
    const std::string title =
        anonymous
            ? localized("Anonymous volume %@",
                        "Title of an unnamed Docker volume; %@ is the start of its identifier",
                        {volume.Name.substr(0, 12)})
            : volume.Name;
    return dockerItem("docker:volume:" + volume.Name, title,
                      localized("Volume", "Badge of a Docker volume"), model::Text::joined(facts),
                      sizeOf(volume.Size), model::DockerVolume{volume.Name, created});
}

std::vector<CleanupItem> volumeItems(const Session& session) {
    std::vector<CleanupItem> items;
    // This command is used because it reports each volume's link count and size; "{{json
    // .Volumes}}" prints them as the single JSON array that volumes reads.
    const auto output = session.ask({"system", "df", "-v", "--format", "{{json .Volumes}}"});
    const auto volumes = output ? DockerRecords::volumes(*output) : std::nullopt;
    if (!volumes) {
        return items;
    }
    std::vector<const DockerRecords::Volume*> unused;
    std::vector<std::string> names;
    for (const DockerRecords::Volume& volume : *volumes) {
        // Only Links equal to "0" counts as unused. A missing Links is not "0", so such a volume
        // is not offered.
        if (volume.Links == "0" && DockerRecords::isVolumeName(volume.Name)) {
            unused.push_back(&volume);
            names.push_back(volume.Name);
        }
    }
    if (unused.empty()) {
        return items;
    }
    const std::map<std::string, std::string> created = volumeCreationTimes(session, names);
    for (const DockerRecords::Volume* volume : unused) {
        // A volume with no creation time from inspect is left out, because its removal carries
        // that time.
        if (const auto found = created.find(volume->Name); found != created.end()) {
            items.push_back(volumeItem(*volume, found->second));
        }
    }
    return items;
}

std::optional<std::string> diskImagePart(const std::string& home) {
    const std::string path =
        home + "/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw";
    // lstat measures a symbolic link at this path itself, not what it points to. st_blocks × 512
    // counts the space actually allocated, which for a sparse disk image can be far below its
    // apparent size.
    struct stat status {};
    if (home.empty() || ::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return localized("Docker Desktop's disk image takes %@ on this Mac",
                     "Part of the Docker summary list; %@ is a size like '60 GB'",
                     {model::formatBytes(static_cast<std::int64_t>(status.st_blocks) * 512)});
}

// Whether the daemon that answered `docker info` with "VERSION<tab>KERNEL" runs on another kernel
// than this computer's: inside a virtual machine (Docker Desktop, Colima and the like), whose
// disk gives freed space back to the computer only gradually. The engine on this computer runs
// on its kernel and frees the space at once.
bool runsInVirtualMachine(const std::string& info) {
    // The info text is "VERSION\tKERNEL". Without a tab there is nothing to compare, which is
    // taken as not virtual.
    const auto tab = info.find('\t');
    if (tab == std::string::npos) {
        return false;
    }
    const std::string kernel = model::Whitespace::trimmed(info.substr(tab + 1));
    const std::string own = platform::SystemInfo::kernelRelease();
    // If either kernel is unknown the result is false, so the note appears only on a definite
    // mismatch.
    return !kernel.empty() && !own.empty() && kernel != own;
}

model::ScanOutput noteOnly(std::string note) {
    return model::ScanOutput{{}, {std::move(note)}, std::nullopt};
}

// A docker that couldn't be started says nothing about Docker: the note says why it didn't
// start, or that the system was short of what a start needs.
model::ScanOutput notStartedOnly(const model::ProcessRunner::Failure& failure) {
    // A shortage gets the general not-scanned note; any other failure shows the system's own
    // reason.
    if (failure.isShortage()) {
        return noteOnly(model::notScannedNote());
    }
    return noteOnly(localized("Docker couldn't be started: %@",
                              "Note in the Docker category; %@ is the system's reason, like "
                              "'Permission denied'",
                              {failure.description()}));
}

} // namespace

// A null state is replaced by a private one, so m_state is never null.
DockerScanner::DockerScanner(std::shared_ptr<DockerScanState> state)
    : m_state(state ? std::move(state) : std::make_shared<DockerScanState>()) {}

model::ScanResults DockerScanner::scan(const model::ScanContext& context,
                                       std::stop_token stop) const {
    return {{model::CategoryID::docker, scanDocker(context, std::move(stop))}};
}

model::ScanOutput DockerScanner::scanDocker(const model::ScanContext& context,
                                            std::stop_token stop) const {
    const auto docker = DockerCommand::executable(context.tools, context.home);
    if (!docker) {
        return noteOnly(localized("Docker isn't installed.", "Note in the Docker category"));
    }
    // The host is forgotten before anything can fail, so a scan that stops early leaves no earlier
    // host for the removal engine. The time of the last confirmed scan is kept.
    m_state->forgetHost();
    std::optional<model::ProcessRunner::Failure> notStarted;
    const auto host =
        DockerCommand::localHost(*docker, DockerCommand::environmentHost(), stop, &notStarted);
    // The start failure is checked before host, because localHost returns nothing in that case
    // too. Otherwise it would be misreported as a remote daemon.
    if (notStarted) {
        return notStartedOnly(*notStarted);
    }
    if (!host) {
        return noteOnly(localized(
            "Docker is set to use another computer. Tarvik cleans only Docker on this computer.",
            "Note in the Docker category when the Docker context points to a remote daemon"));
    }
    const Session session{*docker, *host, stop, std::nullopt};
    // info is the first command that needs the daemon. No answer means the daemon isn't reachable,
    // unless docker itself failed to start.
    const auto info = session.ask({"info", "--format", "{{.ServerVersion}}\t{{.KernelVersion}}"});
    if (!info) {
        if (session.notStarted) {
            return notStartedOnly(*session.notStarted);
        }
        return noteOnly(localized(
            "Docker isn't running. Start Docker and scan again to see its containers and images.",
            "Note in the Docker category"));
    }
    // The state is confirmed only after the daemon has answered, so scannedHost names only a host
    // that responded.
    m_state->confirm(*host, std::chrono::system_clock::now());

    std::vector<CleanupItem> items = containerItems(session);
    // Images are listed only when their use is known; otherwise none are, since an image in use
    // could be offered.
    if (const auto use = imageUse(session)) {
        std::vector<CleanupItem> images = imageItems(session, *use, context.now);
        std::move(images.begin(), images.end(), std::back_inserter(items));
    }
    std::vector<std::string> parts;
    readDiskUsage(session, parts, items);
    std::vector<CleanupItem> volumes = volumeItems(session);
    std::move(volumes.begin(), volumes.end(), std::back_inserter(items));
    if (auto part = diskImagePart(context.home)) {
        parts.push_back(std::move(*part));
    }
    if (session.notStarted) {
        // A list with what some commands didn't say would pass for complete.
        return notStartedOnly(*session.notStarted);
    }

    // Rows of every kind are merged first, so the sort orders containers, images, cache and
    // volumes together by size.
    sortBySize(items);
    std::optional<std::string> summary;
    if (!parts.empty()) {
        summary = localized("Docker uses: %@.",
                            "Summary above the Docker list; %@ is a comma-separated list like "
                            "'images 3 GB, build cache 5 GB'",
                            {model::listText(parts)});
    }
    std::vector<std::string> notes;
    // info was checked above to hold an answer, so it can be dereferenced here.
    if (runsInVirtualMachine(*info)) {
        notes.push_back(localized("Docker runs in a virtual machine, which may return freed "
                                  "space to your computer gradually.",
                                  "Note in the Docker category when Docker runs inside a virtual "
                                  "machine, as Docker Desktop does"));
    }
    return model::ScanOutput{std::move(items), std::move(notes), std::move(summary)};
}

} // namespace tarvik::scanners
