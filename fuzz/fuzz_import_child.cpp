// libFuzzer target for the whole import as the program runs it: the bytes go
// to the importer in its child process, and whatever comes back is fitted,
// checked, prepared and drawn. The first byte picks the name's extension
// (the importer's hint). The library runs in the child, so what breaks there
// (a crash, a hang, running out of memory) is a refusal in the program and
// not a finding of libFuzzer: the input is kept instead in the folder named
// by KALVORIA_LIBRARY_FINDINGS (default "library-findings"), with the reason
// beside it, for the list of what the library does with such files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "object_exercise.h"
#include "shell/load_object.h"

namespace {

const char* const extensions[] = {"obj", "stl", "ply", "off", "gltf", "glb", "dae", "fbx", "3mf", "x", "ase", ""};

void keepLibraryFinding(const uint8_t* data, size_t size, const char* extension, const char* reason) {
    const char* folder = std::getenv("KALVORIA_LIBRARY_FINDINGS");
    const std::string base = std::string(folder ? folder : "library-findings") + "/" +
                             std::to_string(hashObjectBytes(data, uint32_t(size))) + "." +
                             (extension[0] ? extension : "bin");
    if (std::FILE* f = std::fopen(base.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    if (std::FILE* f = std::fopen((base + ".txt").c_str(), "w")) {
        std::fprintf(f, "%s\n", reason);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0xFFFFFFFFu) return 0;
    setUpExerciseScreen();
    const char* extension = extensions[data[0] % (sizeof extensions / sizeof extensions[0])];
    // A shorter time limit than the program's, so hangs cost the run less.
    const LoadRules rules{true, {3000, uint64_t(1) << 30}};
    const ObjectLoad load = loadObjectBytes(data + 1, uint32_t(size - 1), extension, rules);
    if (load.fault != MeshFault::none) {
        if (load.trouble != ImportTrouble::none && load.trouble != ImportTrouble::noAnswer)
            keepLibraryFinding(data + 1, size - 1, extension, load.reason);
        return 0;
    }
    prepareMesh();
    setExerciseView(hashFaces());
    drawExerciseFrame();
    return 0;
}
