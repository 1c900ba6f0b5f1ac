#pragma once
// Which site a window works on: the site's name, and its path below it
// (elided in the middle, in full as tooltip, when the room is short). Plain
// text only.

#include <filesystem>
#include <string>

#include <QWidget>

namespace plotwell {

class SiteLabel : public QWidget {
    Q_OBJECT
public:
    // The name is the site folder's own name; `prefix` stands in for a
    // folder without one (the file system's root).
    SiteLabel(const std::filesystem::path& folder, const std::string& prefix,
              QWidget* parent = nullptr);
};

} // namespace plotwell
