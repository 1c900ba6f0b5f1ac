// The main of every GoogleTest executable: the photo readers' launcher is
// forked first, while the process has one thread, as the programs do.
#include <gtest/gtest.h>

#include "barcodes/reader_pool.h"

int main(int argc, char** argv) {
    plotwell::start_reader_launcher();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
