#pragma once
// The box that ends a run of the site script: a headline, an informative text
// below it (how many items failed, what was done before a stop) and the run's
// error lines and console lines in the details, shown on demand, one line
// each (the details scroll sideways). More buttons can be added (for example to open a report)
// before the box is shown.

#include <functional>
#include <vector>

#include <QMessageBox>
#include <QString>

class QScreen;
class QUrl;

namespace plotwell {

// A button of the result box that closes it and then runs `run` (e.g. to
// open a window the box would otherwise keep from taking input).
struct SummaryAction {
    QString text;
    QString object_name;
    std::function<void()> run;
};

struct RunSummary {
    QString title;        // window title
    QString text;         // the headline
    QString informative;  // empty: none
    QString details;      // empty: no details button
    bool failed = false;  // an error icon instead of the information icon
    QString report_path;  // the site report: an "Open Report" button; empty: none
    QString folder_path;  // the site folder: an "Open Folder" button; empty: none
    bool warning = false; // a warning icon: the run ended, but items failed
    // More buttons, after "Open Report" and "Open Folder".
    std::vector<SummaryAction> actions{};
};

class ResultBox : public QMessageBox {
    Q_OBJECT
public:
    explicit ResultBox(const RunSummary& summary, QWidget* parent = nullptr);
    // With "Open Report" and "Open Folder" buttons (for the summary's paths
    // that are set; object names "open_report_button", "open_folder_button"),
    // which hand their file URL to `open_url`. When that returns false (the
    // desktop could not open it), `report_failure` gets the message to show.
    // Then a button for each of the summary's actions.
    ResultBox(const RunSummary& summary, std::function<bool(const QUrl&)> open_url,
              std::function<void(const QString&)> report_failure = {}, QWidget* parent = nullptr);

    // Adds a button that runs `action` and leaves the box open.
    QPushButton* add_action(const QString& text, std::function<void()> action);
    // Adds a button that closes the box and runs `action` once control is
    // back in the event loop that showed it.
    QPushButton* add_closing_action(const QString& text, std::function<void()> action);

    // The narrowest the box gets on `screen`: about 520 px, never more than
    // 90% of the screen's width.
    static int minimum_width(const QScreen* screen);
    // The height of the details when shown: about 18 lines, never more than
    // half of the screen's height.
    static int details_height(const QScreen* screen, int line_spacing);

private:
    void keep_readable_width();
};

} // namespace plotwell
