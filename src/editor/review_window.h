#pragma once
// The review view: the site's desk and equipment folders with their state,
// a filter for those needing attention, and for the folder in hand its
// photos and codes. Typed and scanned codes, no-label marks and struck codes
// are saved to site_review.json at once; each change asks for a check-only
// run, which brings the check, site_codes.csv and site_report.html up to
// date off the user-interface thread. Typing always lands in the code
// field: every action gives the focus back to it, and printable keys and
// Enter typed on the list, the photos or a button are passed to it. Keys:
// Enter in the code field adds the code; Ctrl+Down / Ctrl+Up go to the
// next / previous folder needing attention; Ctrl+L goes to the no-label
// reason (Enter there marks the folder); Ctrl+Z / Ctrl+Shift+Z undo and redo
// the changes made since the view opened, each saved at once; F6 moves a
// photo showing another folder's location label into that folder.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "base/site_context.h"
#include "editor/review_check_run.h"
#include "script/review_state.h"
#include "script/site_review.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace plotwell {

class PhotoCache;
class ReviewCodePanel;
class ReviewFolderList;
class ReviewPhotoStrip;
class ReviewThumbnails;

class ReviewWindow : public QWidget {
    Q_OBJECT
public:
    // Reads site_review.json of the site; shows no folders until a check
    // is shown or has run. `runner` is the check-only run (run_check_only
    // unless a test gives another); `cache` is handed to it.
    ReviewWindow(const SiteContext& site, PhotoCache* cache, ReviewCheckRun::Runner runner,
                 QWidget* parent = nullptr);
    ~ReviewWindow() override;

    // Shows the folders and findings of a check that has run.
    void show_check(const SiteCheckSummary& check);
    // Runs the check-only run now, or once more after the one running.
    void check_again();

    // Goes to the next folder needing attention after the one in hand,
    // wrapping; false when no folder needs attention.
    bool go_to_next_needing_attention();
    bool go_to_previous_needing_attention();
    // Takes back the last change made in this view (or makes the last one
    // taken back again) and saves at once; false when there is none or it
    // could not be saved.
    bool undo();
    bool redo();
    // Makes the folder (its path relative to the site folder) the one in
    // hand; false when it is not listed.
    bool select_folder(const std::string& folder);
    // Moves the photo of the folder in hand that shows another folder's
    // location label into that folder (F6), then checks the site again;
    // false when there is none or it could not be moved (the status line
    // says why).
    bool move_misplaced_photo();

    // What the view holds, for its callers and tests.
    bool edits_allowed() const { return edits_allowed_; }
    const SiteReview& review() const { return review_; }
    const std::vector<CheckFolder>& folders() const { return folders_; }
    std::optional<std::string> current_folder() const;
    QString status_text() const;
    ReviewCheckRun& check_run() { return *check_run_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // After each check-only run; ok when it ran to its end.
    void checkFinished(bool ok);

private:
    QWidget* build_folder_side(QWidget* parent);
    QWidget* build_folder_detail(QWidget* parent);
    void read_review();
    void rebuild_states();
    void refill_list(std::optional<std::size_t> keep);
    void show_folder(std::optional<std::size_t> index);
    void show_tally();
    void set_status(const QString& text, bool problem = false);
    void focus_code_field();
    bool go_to(std::optional<std::size_t> index);
    // Writes `changed` (stamped with who reviewed it and when); on success
    // it is the review in hand and the view shows it. False after showing
    // why it was not saved.
    bool save(SiteReview changed);
    void show_review_change(const std::string& folder);

    // Makes one edit of the folder in hand and saves it at once; `what`
    // says what was done, `refused` why nothing changed.
    void edit(const std::function<bool(SiteReview&, const std::string& folder)>& change,
              const QString& what, const QString& refused);
    void edit_text(bool (SiteReview::*change)(const std::string&, const std::string&),
                   const QString& text, const QString& what, const QString& refused);
    void add_code(const QString& code);
    bool step_back(bool undo);
    // The finding of a photo of the folder in hand that shows another
    // folder's location label (the first); nullptr when none.
    const Finding* misplaced_photo() const;
    void show_move_button();
    void on_check_started();
    void on_check_finished(const ReviewCheckReport& report);

    SiteContext site_;
    ReviewThumbnails* thumbnails_ = nullptr;
    ReviewCheckRun* check_run_ = nullptr;

    SiteReview review_;
    bool edits_allowed_ = false;
    std::vector<CheckFolder> folders_; // desk and equipment folders, site order
    std::vector<Finding> findings_;
    std::vector<FolderReviewState> states_;
    std::optional<std::size_t> current_;

    // A change made in this view, for undo and redo.
    struct Change {
        SiteReview before;
        SiteReview after;
        std::string folder;
        QString what;
    };
    std::vector<Change> undo_;
    std::vector<Change> redo_;
    // The warning of the last code added (held at another folder); empty
    // when none.
    QString warning_;

    QLabel* status_ = nullptr;
    QLabel* problem_ = nullptr;
    QLabel* tally_ = nullptr;
    QCheckBox* filter_ = nullptr;
    ReviewFolderList* list_ = nullptr;
    QLabel* folder_title_ = nullptr;
    QLabel* folder_findings_ = nullptr;
    QPushButton* move_photo_ = nullptr;
    ReviewPhotoStrip* photos_ = nullptr;
    ReviewCodePanel* codes_ = nullptr;
};

} // namespace plotwell
