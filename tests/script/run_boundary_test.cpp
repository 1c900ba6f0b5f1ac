// Runs that stay beneath the site folder, leave photos still being written
// for the next run, and say when items failed.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "base/console.h"
#include "base/fs_ops.h"
#include "script/photo_copy.h"
#include "script/site_script.h"
#include "script_fixtures.h"

namespace plotwell::script_test {
namespace {

// A pod room with desks P1A and P1B; P1A holds a photo of code P1A.
void pod_site(const TempSite& site) {
    Json config = Json::object();
    config["office"] = pod_section("Open Office", "P1", "P1");
    config["office"]["max_pod_desk_size"] = 2;
    site.write_config(config);
    // The folders start out empty; each test adds the photos it needs.
    fs::create_directories(site / "Open Office" / "P1A");
    fs::create_directories(site / "Open Office" / "P1B");
}

struct KindedRun {
    RunOutcome outcome;
    LineCollector lines;
};

// The sink writes into the collector inside this object for the whole run. Keeping the object on
// the heap lets it be returned without the collector changing its address.
std::unique_ptr<KindedRun> run_site(const TempSite& site, ScriptOptions options = {}) {
    auto run = std::make_unique<KindedRun>();
    // The options are a copy, so setting the sink leaves the caller's own options as they were,
    // and a sink the caller chose is replaced.
    options.out = run->lines.kinded_sink();
    run->outcome = run_script_logic(site_context_for(site.dir()), options);
    return run;
}

bool has_line(const KindedRun& run, LineKind kind, std::string_view part) {
    // kinds and lines run in parallel: entry i of one belongs to entry i of the other. Both have
    // to match at the same index, so the text under a different kind does not count.
    for (std::size_t i = 0; i < run.lines.lines.size(); ++i)
        if (run.lines.kinds[i] == kind && run.lines.lines[i].find(part) != std::string::npos)
            return true;
    return false;
}

// Returns bytes and not names, because a run renames photos and a copy can only be recognised by
// its content. A folder that does not exist gives an empty list. Directory order is unspecified,
// so callers should count entries and not rely on their position.
std::vector<std::string> contents_of(const fs::path& folder) {
    std::vector<std::string> contents;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            contents.push_back(read_bytes(entry.path()));
    return contents;
}

bool has_finding(const RunOutcome& outcome, FindingKind kind) {
    const auto& findings = outcome.check.result.findings;
    return std::any_of(findings.begin(), findings.end(),
                       [kind](const Finding& f) { return f.kind == kind; });
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Moving on by one character also finds overlapping matches: "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(RunBoundary, photoLinkIsFollowedOnlyWhenItsTargetLiesInsideTheSite) {
    TempSite site;
    pod_site(site);
    const fs::path desk = site / "Open Office" / "P1A";
    write_barcode_photo(site.outer() / "secret.jpg", "SECRET");
    fs::create_directories(site / "stash");
    write_barcode_photo(site / "stash" / "inner.jpg", "INNER");
    // One link leaves the site by an absolute path. The other is relative to the desk folder, so
    // its two steps up lead to the site folder and it stays inside.
    fs::create_symlink(site.outer() / "secret.jpg", desk / "out.jpg");
    fs::create_symlink("../../stash/inner.jpg", desk / "in.jpg");

    const auto run = run_site(site);
    EXPECT_TRUE(has_line(*run, LineKind::Information, "Found: INNER in in.jpg"));
    EXPECT_FALSE(has_line(*run, LineKind::Information, "SECRET"));
    EXPECT_TRUE(has_line(*run, LineKind::Skipped, "out.jpg: a link to a file outside the site"));
    const std::vector<std::string> copied = contents_of(site / "All Photos");
    EXPECT_EQ(std::count(copied.begin(), copied.end(), read_bytes(site.outer() / "secret.jpg")), 0);
    EXPECT_EQ(std::count(copied.begin(), copied.end(), read_bytes(site / "stash" / "inner.jpg")),
              1);
    // One thumbnail: the inner photo's.
    EXPECT_EQ(occurrences(read_bytes(site / "site_report.html"), "data:image/jpeg"), 1u);
}

TEST(RunBoundary, deskFolderSwappedForALinkBetweenPhasesIsRefusedNotFollowed) {
    TempSite site;
    pod_site(site);
    write_barcode_photo(site / "Open Office" / "P1A" / "a.jpg", "P1A");
    const fs::path elsewhere = site.outer() / "elsewhere";
    fs::create_directories(elsewhere);
    // Planted under the name the run is expected to give a.jpg, so a copy that followed the link
    // would find a file there and take its bytes.
    const std::string renamed = "ABC - Open Office - P1A - 1.jpg";
    write_bytes(elsewhere / renamed, "private bytes");

    ScriptOptions options;
    // The hook is called with the phase about to start. The swap waits until just before
    // consolidation, when the photo has already been read and renamed in the real folder.
    options.between_phases = [&](ScriptPhase next) {
        if (next != ScriptPhase::Consolidation)
            return;
        // The real folder has to move away first, since the link takes over its name.
        fs::rename(site / "Open Office" / "P1A", site.outer() / "moved");
        fs::create_directory_symlink(elsewhere, site / "Open Office" / "P1A");
    };
    const auto run = run_site(site, options);
    // Two things are checked: the file behind the link is unchanged, and its bytes did not reach
    // All Photos under another name.
    EXPECT_EQ(read_bytes(elsewhere / renamed), "private bytes");
    const std::vector<std::string> copied = contents_of(site / "All Photos");
    EXPECT_EQ(std::count(copied.begin(), copied.end(), "private bytes"), 0);
    EXPECT_TRUE(has_line(*run, LineKind::ItemError, "Error copying"));
    EXPECT_EQ(run->outcome.failed_items, 1u);
    EXPECT_FALSE(run->outcome.complete());
    EXPECT_TRUE(has_finding(run->outcome, FindingKind::FailedItem));
}

TEST(RunBoundary, photoThatGrowsBetweenPhasesIsNeitherRenamedNorCopied) {
    TempSite site;
    pod_site(site);
    const fs::path photo = site / "Open Office" / "P1A" / "a.jpg";
    write_barcode_photo(photo, "P1A");
    write_barcode_photo(site / "Open Office" / "P1B" / "b.jpg", "P1B");

    ScriptOptions options;
    // Appending just before naming changes the photo after the run has already read it, as a
    // transfer from a phone that is still going on would.
    options.between_phases = [&](ScriptPhase next) {
        if (next == ScriptPhase::Naming)
            std::ofstream(photo, std::ios::app) << "more bytes from the phone";
    };
    const auto run = run_site(site, options);
    EXPECT_TRUE(fs::exists(photo)) << "renamed";
    EXPECT_TRUE(has_line(*run, LineKind::Deferred,
                         "Left " + photo.string() + ": changed during the run; run again"));
    EXPECT_EQ(contents_of(site / "All Photos").size(), 1u); // b.jpg only
    EXPECT_EQ(run->outcome.deferred_items, 1u);
    EXPECT_TRUE(has_finding(run->outcome, FindingKind::ChangedDuringRun));
    EXPECT_TRUE(has_finding(run->outcome, FindingKind::PhotoNotInAllPhotos));

    // Left alone, the next run handles it as any other photo.
    const auto again = run_site(site);
    // This run has no hook, so the photo keeps still. Its old name is gone because it was renamed,
    // and All Photos now holds both copies.
    EXPECT_TRUE(again->outcome.complete());
    EXPECT_FALSE(fs::exists(photo));
    EXPECT_EQ(contents_of(site / "All Photos").size(), 2u);
}

TEST(RunBoundary, photoThatChangesWhileItIsCopiedLeavesNoCopy) {
    test::TempDir dir;
    const fs::path source = dir.path() / "a.jpg";
    write_bytes(source, "first bytes");
    fs::create_directory(dir.path() / "All Photos");
    FileDescriptor in(::open(source.c_str(), O_RDONLY));
    fs::path destination = dir.path() / "All Photos" / "a.jpg";
    // The result has two levels: an error means the copy failed, while a value of false means the
    // source changed and no copy was kept. Here the call has to succeed with false.
    const Result<bool> copied = copy_open_photo(
        in.get(), source, destination, [&] { return destination; },
        [&] {
            // Changes the source during the copy and then answers that it is no longer the same
            // photo. What was written so far has to be removed, so the folder ends up empty.
            std::ofstream(source, std::ios::app) << " and more";
            return false;
        });
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_FALSE(*copied);
    EXPECT_TRUE(fs::is_empty(dir.path() / "All Photos"));
}

// As root, mounts give real write failures; elsewhere the cases are skipped.
class Mounted {
public:
    bool tmpfs(const fs::path& at, const char* size) {
        if (::geteuid() != 0)
            return false;
        const std::string options = std::string("size=") + size;
        // A mount hides whatever the folder held before, so the files of a test must be written
        // after this call.
        return mounted(at, ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0);
    }
    bool read_only(const fs::path& at) {
        // Binding the folder onto itself makes it a mount point of its own, so it can be made
        // read-only without affecting the rest of the file system.
        if (::geteuid() != 0 || ::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        // Recorded before the remount, so the destructor also undoes the bind when the remount
        // fails.
        mounted(at, true);
        // Linux ignores the read-only flag on the first bind call, which is why a second call is
        // needed to set it.
        return ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
               0;
    }
    ~Mounted() {
        // Undone in reverse order, so a mount lying on top of another goes first. MNT_DETACH lets
        // this work even while something still has a file open there.
        for (auto it = points_.rbegin(); it != points_.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
    }

private:
    bool mounted(const fs::path& at, bool ok) {
        if (ok)
            points_.push_back(at);
        return ok;
    }
    std::vector<fs::path> points_;
};

TEST(RunBoundary, fullDiskGivesFailedItemsAndFindings) {
    TempSite site;
    // Declared after the site, so it is destroyed first and the mount is gone before the site
    // folder is cleaned up.
    Mounted mounts;
    if (!mounts.tmpfs(site.dir(), "400k"))
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    pod_site(site);
    write_barcode_photo(site / "Open Office" / "P1A" / "a.png", "P1A");
    write_barcode_photo(site / "Open Office" / "P1B" / "b.png", "P1B");
    // Fill the rest of the disk.
    {
        // The photos are written before this, so they are complete and only the run's own writes
        // meet the full disk. The loop ends when a write fails, and the block closes the file
        // before the run starts.
        std::ofstream filler(site / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()))
            ;
    }
    const auto run = run_site(site);
    EXPECT_GT(run->outcome.failed_items, 0u);
    EXPECT_TRUE(has_line(*run, LineKind::ItemError, "Error copying"));
    EXPECT_TRUE(has_finding(run->outcome, FindingKind::FailedItem));
    EXPECT_TRUE(has_finding(run->outcome, FindingKind::PhotoNotInAllPhotos));
}

TEST(RunBoundary, readOnlyDeskFolderGivesFailedRenameAndFindings) {
    TempSite site;
    pod_site(site);
    const fs::path desk = site / "Open Office" / "P1A";
    write_barcode_photo(desk / "a.png", "P1A");
    Mounted mounts;
    // The photo is already in place at this point, as the folder accepts no new files once it is
    // read-only.
    if (!mounts.read_only(desk))
        GTEST_SKIP() << "needs root for a read-only bind mount";
    const auto run = run_site(site);
    EXPECT_TRUE(fs::exists(desk / "a.png"));
    EXPECT_TRUE(has_line(*run, LineKind::ItemError, "Error renaming " + (desk / "a.png").string()));
    // The photo counts as one failed item, although it gives two findings: the failure itself and
    // its absence from All Photos.
    EXPECT_EQ(run->outcome.failed_items, 1u);
    EXPECT_TRUE(has_finding(run->outcome, FindingKind::FailedItem));
    EXPECT_TRUE(has_finding(run->outcome, FindingKind::PhotoNotInAllPhotos));
}

TEST(RunBoundary, cleanRunHasOnlyInformationAndOneSummaryLine) {
    TempSite site;
    pod_site(site);
    write_barcode_photo(site / "Open Office" / "P1A" / "a.png", "P1A");
    const auto run = run_site(site);
    EXPECT_TRUE(run->outcome.complete());
    // Calling back() on an empty vector is undefined, so the test stops here if the run printed
    // nothing.
    ASSERT_FALSE(run->lines.kinds.empty());
    EXPECT_EQ(run->lines.kinds.back(), LineKind::Summary);
    // The last line is the summary, so all the others being information rules out a second summary
    // as well as skipped, deferred and error lines.
    EXPECT_EQ(std::count(run->lines.kinds.begin(), run->lines.kinds.end(), LineKind::Information),
              static_cast<long>(run->lines.kinds.size()) - 1);
}

} // namespace
} // namespace plotwell::script_test
