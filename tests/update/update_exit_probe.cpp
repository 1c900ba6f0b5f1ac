// Starts the update check, closes its window soon after and ends the way the
// program does: std::_Exit after the event loop ("exit"), or a normal return
// from main with static destructors ("return"). Arguments: base URL, CA file,
// mode.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/console.h"
#include "editor/update_ui.h"

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    plotwell::UpdateSettings settings;
    settings.base_url = argv[1];
    settings.ca_file = argv[2];
    const auto out = plotwell::stdout_sink();
    plotwell::start_update_check(&window, settings, out, {});
    QTimer::singleShot(300, &window, &QWidget::close);
    const int status = app.exec();
    out("[probe] event loop ended");
    if (std::string(argv[3]) == "exit") {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
