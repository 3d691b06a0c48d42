// libFuzzer target for our side of the import (fuzz/import_exercise.h).
#include <cstddef>
#include <cstdint>

#include "import_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    exerciseImportInput(data, size);
    return 0;
}
