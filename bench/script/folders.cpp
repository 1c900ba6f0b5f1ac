// Phase 1 against a bare loop: 1000 pods of 8 desks (8000 desk folders).
// Each run gets a fresh folder under WORK; console lines go to a file, one
// flush per line as on a terminal. Prints the best of REPEATS times for each.
// Usage: bench_script_folders WORK [REPEATS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/json_document.h"
#include "config/locators.h"
#include "script/site_script.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Pods 1000 to 1999 with j from 0 to 7 give the 8000 folders. The range and the folder name must
// match the config in phase_one, or the two times cover different work.
double bare_loop(const fs::path& site) {
    const auto start = Clock::now();
    for (int pod = 1000; pod < 2000; ++pod)
        for (int j = 0; j < 8; ++j)
            fs::create_directories(
                site / "Open Office" /
                ("ABC.01.E." + std::to_string(pod) + plotwell::index_to_letters(j)));
    return seconds(Clock::now() - start);
}

// Runs the whole script on a config for the same pods, but returns only the time between two
// progress reports: what happens before the Folders phase opens or after the Barcodes phase opens
// stays out of the figure.
double phase_one(const fs::path& site, const fs::path& log) {
    plotwell::Json config = plotwell::Json::object();
    config["open_office"] = {{"room_available", true},
                             {"desks_start_locator", "ABC.01.E.1000"},
                             {"desks_end_locator", "ABC.01.E.1999"},
                             {"max_pod_desk_size", 8},
                             {"folder_name", "Open Office"}};
    // The temporary stream closes at the end of this statement, so the config is on disk before
    // the script runs.
    std::ofstream(site / "config.json") << plotwell::dump_json(config);
    FILE* out = std::fopen(log.c_str(), "w");
    plotwell::ScriptOptions options;
    options.out = [out](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), out);
        std::fputc('\n', out);
        std::fflush(out);
    };
    Clock::time_point start, end;
    options.on_progress = [&](const plotwell::RunProgress& p) {
        // A report with done and total both 0 is taken as the opening of its phase; reports that
        // carry counts leave both clocks alone.
        if (p.phase == plotwell::ScriptPhase::Folders && p.done == 0 && p.total == 0)
            start = Clock::now();
        if (p.phase == plotwell::ScriptPhase::Barcodes && p.done == 0 && p.total == 0)
            end = Clock::now();
    };
    options.barcode_lib = false;
    plotwell::run_script_logic(plotwell::site_context_for(site), options);
    std::fclose(out);
    return seconds(end - start);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WORK [REPEATS]\n", argv[0]);
        return 2;
    }
    const fs::path work = argv[1];
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    double best_bare = 1e9, best_script = 1e9;
    for (int r = 0; r < repeats; ++r) {
        // Both sides start each round without folders from the round before, since creating one
        // that already exists is different work. WORK itself is deleted with all it holds, here
        // and again at the end.
        fs::remove_all(work);
        fs::create_directories(work / "bare" / "ABC");
        fs::create_directories(work / "script" / "ABC");
        best_bare = std::min(best_bare, bare_loop(work / "bare" / "ABC"));
        best_script = std::min(best_script, phase_one(work / "script" / "ABC", work / "lines.txt"));
    }
    fs::remove_all(work);
    std::printf("%.4f %.4f\n", best_bare, best_script);
    return 0;
}
