#pragma once
// What the phases of one run share: the console, the progress channel, the
// site folder's descriptor and the items that failed.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/site_dir.h"
#include "script/photo_ledger.h"
#include "script/run_options.h"
#include "script/site_check.h"

namespace plotwell {

// An item of the run that failed or was left for the next run, for the
// site check's findings.
struct RunItemProblem {
    LineKind kind = LineKind::ItemError; // ItemError or Deferred
    std::string subject;                 // the path of the item
    std::string reason;                  // why; empty for a deferred item
};

// What a folder the run left out was.
enum class LeftOutKind { Room, Desk, Equipment };

class RunContext {
public:
    // `site`: the site folder, opened; `links_into`: a second folder that
    // photo links may lead into (the real site of a dry run's shadow).
    explicit RunContext(const ScriptOptions& options, const SiteDir* site = nullptr,
                        const SiteDir* links_into = nullptr)
        : options_(options), site_(site), links_into_(links_into) {}

    // A line of progress.
    void line(std::string_view text) { line(LineKind::Information, text); }
    void line(LineKind kind, std::string_view text) {
        if (kind == LineKind::ItemError)
            ++failed_items_;
        else if (kind == LineKind::Deferred)
            ++deferred_items_;
        if (options_.out)
            options_.out(kind, text);
    }
    // Lines of items that failed, and of items left for the next run.
    std::size_t failed_items() const { return failed_items_; }
    std::size_t deferred_items() const { return deferred_items_; }
    // The line of an item that failed; the site check gets a finding for it.
    void item_failed(std::string_view text, std::string subject, std::string reason) {
        line(LineKind::ItemError, text);
        problems_.push_back({LineKind::ItemError, std::move(subject), std::move(reason)});
    }
    // The line of an item left for the next run; the site check gets a
    // finding for it.
    void item_deferred(std::string_view text, std::string subject) {
        line(LineKind::Deferred, text);
        problems_.push_back({LineKind::Deferred, std::move(subject), {}});
    }
    const std::vector<RunItemProblem>& problems() const { return problems_; }
    // A room, desk or equipment folder the run leaves out (its line, if
    // any, printed by the caller): an item that failed, and a finding of
    // the site check about the setting to fix.
    void left_out(LeftOutKind kind, Finding finding) {
        ++failed_items_;
        if (kind == LeftOutKind::Room)
            ++rooms_left_out_;
        else if (kind == LeftOutKind::Desk)
            ++desks_left_out_;
        setting_findings_.push_back(std::move(finding));
    }
    // A setting the run could follow only in part (a name too long for the
    // file system): a finding of the site check, no failed item.
    void setting_to_fix(Finding finding) { setting_findings_.push_back(std::move(finding)); }
    const std::vector<Finding>& setting_findings() const { return setting_findings_; }
    std::size_t rooms_left_out() const { return rooms_left_out_; }
    std::size_t desks_left_out() const { return desks_left_out_; }

    void phase_started(ScriptPhase phase) {
        if (phase != ScriptPhase::Folders && options_.between_phases)
            options_.between_phases(phase);
        progress_ = RunProgress{phase, 0, 0, {}};
        report();
    }
    // Reports the item and, when a stop was asked for, ends the run here,
    // between this item and the next.
    void item_done() {
        ++progress_.done;
        report();
        stop_point();
    }
    // Ends the run here when a stop was asked for.
    void stop_point() const {
        if (options_.stop && options_.stop->load(std::memory_order_relaxed))
            throw RunStopped();
    }
    // The number of items of the phase, known before its first item.
    void set_total(std::size_t total) {
        progress_.total = total;
        report();
    }
    // The folder the next items belong to.
    void set_folder(const std::filesystem::path& folder) { progress_.folder = folder.string(); }
    // Worker threads for photo decoding and hashing (at least 1).
    unsigned threads() const;
    const ScriptOptions& options() const { return options_; }
    // The site folder, opened; nullptr for a phase run on its own (tests),
    // which then opens its folders by path.
    const SiteDir* site() const { return site_; }
    const SiteDir* links_into() const { return links_into_; }
    // Each photo's size and modification time as the run first saw it.
    PhotoLedger& ledger() { return ledger_; }
    const PhotoLedger& ledger() const { return ledger_; }

private:
    void report() const {
        if (options_.on_progress)
            options_.on_progress(progress_);
    }

    const ScriptOptions& options_;
    const SiteDir* site_ = nullptr;
    const SiteDir* links_into_ = nullptr;
    PhotoLedger ledger_;
    RunProgress progress_;
    std::vector<RunItemProblem> problems_;
    std::vector<Finding> setting_findings_;
    std::size_t rooms_left_out_ = 0;
    std::size_t desks_left_out_ = 0;
    std::size_t failed_items_ = 0;
    std::size_t deferred_items_ = 0;
};

} // namespace plotwell
