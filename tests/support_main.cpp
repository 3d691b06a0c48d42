// The main of every suite: GoogleTest's, plus `--threads N`, the threads the
// frames of the suite are drawn on (ctest passes KALVORIA_TEST_THREADS).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "pipeline/frame_workers.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--threads")) setFrameThreads(static_cast<uint32_t>(std::atoi(argv[i + 1])));
    const int result = RUN_ALL_TESTS();
    stopFrameWorkers();
    return result;
}
