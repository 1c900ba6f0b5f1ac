#pragma once
// The folder dialog that asks for a site folder, behind a seam so tests can
// answer it.

#include <filesystem>
#include <optional>
#include <vector>

namespace plotwell {

class SiteChooser {
public:
    virtual ~SiteChooser() = default;
    // Asks for a site folder, offering `recent` (most recent first, all
    // existing folders). nullopt when the user cancels.
    virtual std::optional<std::filesystem::path>
    choose_site(const std::vector<std::filesystem::path>& recent) = 0;
};

// The real thing: a QFileDialog for folders that opens in the most recent
// site and lists the recent sites in its side bar and history.
class QtSiteChooser final : public SiteChooser {
public:
    std::optional<std::filesystem::path>
    choose_site(const std::vector<std::filesystem::path>& recent) override;
};

} // namespace plotwell
