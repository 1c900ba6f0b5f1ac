// Measures candidate passes one by one on a bench set: for every photo and
// every candidate (shrink factor and turn), the time to make the pass image,
// the time ZBar takes on it, and what it read (type and text). One thread,
// so that the times are comparable. The pass set of the scan was chosen
// from these figures; pass_choice.py sums them up per pass and per set.
//
// Usage: bench_barcode_pass_survey FOLDER [SHRINK:DEGREES ...] > survey.tsv
// (default: a spread of shrink factors 1 to 4 and turns up to 45 degrees)
// SHRINK:cut is the pass that cuts out slanted bars found at that shrink;
// "matrix" is the matrix reader on the whole photo, SHRINK:squares and
// SHRINK:bars its cut-out passes (square patches, bars at any tilt).
// Output lines: file <TAB> pass <TAB> ms <TAB> type:text|type:text...
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "barcodes/barcode_passes.h"
#include "imaging/photo_decoder.h"

using namespace plotwell;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::vector<ScanPass> candidates() {
    std::vector<ScanPass> passes = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {2, 0, true}, {4, 0, true}};
    for (int shrink : {2, 3, 4})
        for (double degrees : {15.0, -15.0, 22.5, -22.5, 30.0, -30.0, 45.0})
            passes.push_back({shrink, degrees});
    return passes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [SHRINK:DEGREES ...]\n", argv[0]);
        return 2;
    }
    std::vector<ScanPass> passes;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string second = arg.substr(arg.find(':') + 1);
        if (arg == "matrix")
            passes.push_back({1, 0, false, PassReader::Matrix});
        else if (second == "squares")
            passes.push_back({std::stoi(arg), 0, true, PassReader::Matrix, Candidates::Squares});
        else if (second == "bars")
            passes.push_back({std::stoi(arg), 0, true, PassReader::Matrix, Candidates::Bars});
        else if (second == "cut")
            passes.push_back({std::stoi(arg), 0, true});
        else
            passes.push_back({std::stoi(arg), std::stod(second)});
    }
    if (passes.empty())
        passes = candidates();
    const std::string folder = argv[1];
    std::ifstream truth(folder + "/truth.txt");
    std::set<std::string> files;
    for (std::string line; std::getline(truth, line);)
        files.insert(line.substr(0, line.find('\t')));

    PhotoDecoder decoder;
    MultiPassReader reader(std::vector<ScanPass>{});
    for (const std::string& file : files) {
        if (const DecodeStatus status = decoder.decode(folder + "/" + file); !status.ok()) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), status.error().c_str());
            return 1;
        }
        reader.start_photo(decoder.image());
        for (const ScanPass& pass : passes) {
            const Clock::time_point t0 = Clock::now();
            const std::vector<FoundSymbol> symbols = reader.read_pass(pass);
            const double ms = ms_since(t0);
            std::ostringstream found;
            for (const FoundSymbol& s : symbols)
                found << (found.tellp() > 0 ? "|" : "") << s.symbology << ":" << s.data;
            char name[32];
            if (pass.reader == PassReader::Matrix)
                std::snprintf(name, sizeof name, "%d:%s", pass.shrink,
                              !pass.cut_outs                           ? "matrix"
                              : pass.candidates == Candidates::Squares ? "squares"
                                                                       : "bars");
            else if (pass.cut_outs)
                std::snprintf(name, sizeof name, "%d:cut", pass.shrink);
            else
                std::snprintf(name, sizeof name, "%d:%g", pass.shrink, pass.degrees);
            std::printf("%s\t%s\t%.1f\t%s\n", file.c_str(), name, ms, found.str().c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
