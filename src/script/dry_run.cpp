#include "script/dry_run.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/fs_ops.h"
#include "script/leftovers.h"
#include "script/site_review.h"

namespace plotwell {

namespace fs = std::filesystem;

namespace {

class ShadowFolder {
public:
    ShadowFolder() {
        std::string pattern = (dry_run_parent() / dry_run_shadow_pattern()).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw ScriptFailure(os_error_text(errno, pattern));
        outer_ = pattern;
    }
    ~ShadowFolder() {
        std::error_code ignored;
        fs::remove_all(outer_, ignored); // removes links, never what they lead to
    }
    ShadowFolder(const ShadowFolder&) = delete;
    ShadowFolder& operator=(const ShadowFolder&) = delete;
    const fs::path& path() const { return outer_; }

private:
    fs::path outer_;
};

void fail(const std::error_code& ec, const fs::path& path) {
    throw ScriptFailure(os_error_text(ec.value(), path));
}

// Mirrors `from` into the existing folder `to`: sub-folders as folders,
// every other entry (links to folders included) as a link to the original.
void mirror(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = to / it->path().filename();
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::create_directory(target, ec);
            if (ec)
                fail(ec, target);
            mirror(it->path(), target);
        } else {
            fs::create_symlink(it->path(), target, ec);
            if (ec)
                fail(ec, target);
        }
    }
    // A folder that cannot be listed is mirrored empty, as a run passes it over.
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A folder line of the folder phase ("Created folder: ...", "  Created desk
// folder: ...") with the real site's path gets " (new)" when the run would
// make the folder and " (already there)" when the site has it.
void mark_folder_line(std::string& text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos || text.compare(start, 8, "Created ") != 0)
        return;
    const std::size_t colon = text.find(" folder: ", start);
    if (colon == std::string::npos)
        return;
    const fs::path folder = text.substr(colon + 9);
    std::error_code ec;
    text += fs::exists(folder, ec) ? " (already there)" : " (new)";
}

} // namespace

RunOutcome run_dry(const SiteContext& site, const ScriptOptions& options) {
    const fs::path real = fs::absolute(site.base_dir).lexically_normal();
    const fs::path real_site = real.has_filename() ? real : real.parent_path();
    ShadowFolder shadow;
    const fs::path shadow_site = shadow.path() / real_site.filename();
    std::error_code ec;
    fs::create_directory(shadow_site, ec);
    if (ec)
        fail(ec, shadow_site);

    // The site folder itself: its folders, and config.json and
    // site_review.json as copies; the files the run writes there (manifest,
    // codes, report) are left out.
    for (fs::directory_iterator it(real_site, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = shadow_site / it->path().filename();
        if (it->path().filename() == "config.json") {
            fs::copy_file(it->path(), target, ec); // follows a link; a folder fails below
            if (ec && it->is_directory())
                fs::create_directory(target, ec);
            ec.clear();
        } else if (it->path().filename() == kSiteReviewFile && it->is_regular_file(ec) &&
                   !it->is_symlink(ec)) {
            // The check reads the review; a copy, so a link at its name stays
            // a link (refused alike) and the shadow writes nothing back.
            fs::copy_file(it->path(), target, ec);
            ec.clear();
        } else if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::create_directory(target, ec);
            if (ec)
                fail(ec, target);
            mirror(it->path(), target);
        } else if (it->is_symlink(ec)) {
            fs::create_symlink(fs::read_symlink(it->path()), target, ec);
            ec.clear();
        }
    }

    ScriptOptions shadow_options = options;
    shadow_options.shadow_copies = true;
    shadow_options.links_may_lead_into = real_site;
    const std::string shadow_text = shadow_site.string();
    const std::string real_text = real_site.string();
    shadow_options.out = [&options, &shadow_text, &real_text](LineKind kind,
                                                              std::string_view line) {
        std::string text(line);
        replace_all(text, shadow_text, real_text);
        mark_folder_line(text);
        if (kind == LineKind::Summary) {
            const std::size_t report = text.find(" Report: ");
            if (report != std::string::npos)
                text.erase(report);
            text += " (dry run: no files written)";
        }
        options.out(kind, text);
    };
    options.out(LineKind::Summary,
                "Dry run of " + real_text +
                    ": nothing on disk is changed; the lines say what a run would do.");
    RunOutcome outcome = run_script_logic(site_context_for(shadow_site), shadow_options);
    SiteCheckSummary& summary = outcome.check;
    summary.line = summary.line.empty() ? summary.line
                                        : summary.line.substr(0, summary.line.find(" Report: ")) +
                                              " (dry run: no files written)";
    summary.report.clear();
    summary.codes.clear();
    return outcome;
}

} // namespace plotwell
