// Times the pod size editor's rebuild that follows each keystroke in a
// locator field, for a range of 50 pods (the row cap), against a baseline
// measured in the same run: building and destroying 50 plain QLineEdits in a
// layout inside the same shown window.

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include "editor/pod_size_editor.h"

using namespace plotwell;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// One baseline step: a fresh container with 50 entries, laid out and shown.
void build_plain(QWidget* host) {
    static QWidget* last = nullptr;
    delete last;
    auto* w = new QWidget();
    auto* l = new QVBoxLayout(w);
    for (int i = 0; i < PodSizeEditor::kMaxPodRows; ++i)
        l->addWidget(new QLineEdit(QStringLiteral("8"), w));
    host->layout()->addWidget(w);
    last = w;
}

// The offscreen platform warns on every new top-level layout; keep the
// output to the figures.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (!msg.contains("propagateSizeHints"))
        std::fprintf(stderr, "%s\n", qPrintable(msg));
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new QWidget(&window);
    auto* plain_host = new QWidget(&window);
    new QVBoxLayout(plain_host);
    layout->addWidget(panel);
    layout->addWidget(plain_host);
    window.resize(600, 800);
    window.show();

    const Json section = Json::parse(
        R"({"desks_start_locator": "ABC.01.E.41", "desks_end_locator": "ABC.01.E.90",
            "variable_pod_sizes": true, "max_pod_desk_size": 8, "pod_counts": {"41": "6"}})");
    auto bindings = std::make_shared<BindingMap>();
    TextHolderPtr start = make_text_holder("01.E.41");
    TextHolderPtr end = make_text_holder("01.E.90");
    bindings->set("desks_start_locator", Binding::of_text(FieldKind::Locator, start));
    bindings->set("desks_end_locator", Binding::of_text(FieldKind::Locator, end));
    PodSizeEditor* editor = PodSizeEditor::attach(
        {panel, make_flag_holder(true), bindings, nullptr, [&section] { return &section; }});

    // Warm up both paths.
    for (int i = 0; i < 10; ++i) {
        end->set(i % 2 ? "01.E.90" : "01.E.91");
        QCoreApplication::processEvents();
        build_plain(plain_host);
        QCoreApplication::processEvents();
    }

    double editor_ms = 0, plain_ms = 0;
    for (int i = 0; i < rounds; ++i) {
        // A keystroke: the locator field's holder is written, the editor
        // rebuilds, and the event loop lays out and paints the result.
        auto t0 = Clock::now();
        end->set(i % 2 ? "01.E.90" : "01.E.91");
        QCoreApplication::processEvents();
        editor_ms += ms_since(t0);

        t0 = Clock::now();
        build_plain(plain_host);
        QCoreApplication::processEvents();
        plain_ms += ms_since(t0);
    }
    const int rows = int(editor->pod_entry_vars()->rows.size());
    std::printf("pod size editor rebuild (%d rows): %.3f ms per rebuild\n", rows,
                editor_ms / rounds);
    std::printf("baseline, 50 plain QLineEdits:    %.3f ms per build\n", plain_ms / rounds);
    std::printf("ratio rebuild / baseline: %.2f\n", editor_ms / plain_ms);
    return 0;
}
