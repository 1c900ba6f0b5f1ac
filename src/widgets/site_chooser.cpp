/*
 * Asks for a site folder with a folders-only QFileDialog and converts between Qt strings and
 * std::filesystem paths on the way in and out. The recent sites fill both the history and the side
 * bar, where they follow the home folder.
 */
#include "widgets/site_chooser.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QList>
#include <QStringList>
#include <QUrl>

namespace plotwell {

namespace {

// Decodes the path's bytes with Qt's file name encoding; encodeName() in choose_site() is the way
// back.
QString folder_text(const std::filesystem::path& folder) {
    return QFile::decodeName(folder.c_str());
}

} // namespace

std::optional<std::filesystem::path>
QtSiteChooser::choose_site(const std::vector<std::filesystem::path>& recent) {
    QFileDialog dialog(nullptr, QStringLiteral("Plotwell: choose the site folder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Open Site"));

    QStringList history;
    QList<QUrl> side_bar = {QUrl::fromLocalFile(QDir::homePath())};
    for (const auto& site : recent) {
        history << folder_text(site);
        side_bar << QUrl::fromLocalFile(folder_text(site));
    }
    dialog.setHistory(history);
    dialog.setSidebarUrls(side_bar);
    // Opening in the last site lets one click on "Open Site" open it again.
    dialog.setDirectory(recent.empty() ? QDir::homePath() : folder_text(recent.front()));

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    // cleanPath() drops a trailing separator, so "/srv/ABC/" is returned as "/srv/ABC".
    return std::filesystem::path(QFile::encodeName(QDir::cleanPath(chosen.front())).toStdString());
}

} // namespace plotwell
