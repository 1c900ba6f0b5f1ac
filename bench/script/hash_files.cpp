// Prints "{digest}  {path}" for each file, like md5sum, through the site
// script's own get_file_hash.
#include <cstdio>

#include "script/file_hash.h"

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const plotwell::Result<std::string> digest = plotwell::get_file_hash(argv[i]);
        if (digest) {
            std::printf("%s  %s\n", digest->c_str(), argv[i]);
        } else {
            std::fprintf(stderr, "%s\n", digest.error().c_str());
            status = 1;
        }
    }
    return status;
}
