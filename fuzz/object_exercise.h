// What one object file can do to the program: the reader chosen by its first
// word, the mesh check, and for an accepted mesh the preparation, texture
// coordinates and one frame in a chosen render mode on a small screen, then
// both exports (F8) of that frame, each read back by its own reader.
//
// The fuzz targets and the test that replays their findings share this, so a
// finding is replayed exactly as it was found. The view of the frame (render
// mode, zoom, angles, texture mapping, trails) is taken from a hash of the
// bytes, so the corpus as a whole cycles through every mode and through
// pictures that lie well inside, across and far outside the screen.
//
// The frame and depth buffers are heap blocks of exactly the screen's size,
// so AddressSanitizer sees any write past them. Not for use beside a running
// shell: it sets the screen geometry, the buffers and its own view.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "maps/lights.h"
#include "maps/tex_coords.h"
#include "maps/textures.h"
#include "mesh/mesh_store.h"
#include "mesh/object_export.h"
#include "mesh/object_reader.h"
#include "pipeline/render_frame.h"
#include "raster/screen.h"

constexpr int exerciseScreenWidth = 64;
constexpr int exerciseScreenHeight = 220;   // viewHeight 120, centre (32, 110), viewScale 60

// FNV-1a over the bytes: the same file always gets the same view.
inline uint32_t hashObjectBytes(const uint8_t* data, uint32_t size) {
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

// The view of the exercise frame, set from the bytes' hash: what the frame is
// drawn with and the texture mapping of its mesh (the shell's view state is
// not used, so the fuzz targets need only the core).
struct ExerciseView {
    FrameView frame;
    uint8_t texCoordKind;
};
inline ExerciseView exerciseView;

// The view state's start values: angles 0, zoom viewHeight / 2 (halved as an
// integer), mode 0, no trails.
inline void resetExerciseView() {
    exerciseView = {};
    exerciseView.frame.viewScale = static_cast<float>(screen.viewHeight / 2);
}

// The screen, its two buffers and the maps, built once per process.
inline void setUpExerciseScreen() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    setScreenGeometry(exerciseScreenWidth, exerciseScreenHeight);
    const uint32_t pixels = exerciseScreenWidth * exerciseScreenHeight;
    FrameBuffer = new uint32_t[pixels]();
    DepthBuffer = new int32_t[pixels]();
    resetExerciseView();
    lightSet = startLightSet;
    normaliseLights();
    buildEnvironmentMap();
    buildLightMap();
    buildBumpMap(0);   // from noise, as at start-up
    buildStripeTexture();
}

// Sets the view from `viewKey`: the render mode is viewKey % 14, then come
// the zoom (the start zoom, whose picture runs past the bottom of the view as
// on any screen; a small picture wholly inside it; a sub-pixel one; two that
// run far past the screen's edges and the 16-bit range), the texture mapping,
// trails, and the three rotation angles.
inline void setExerciseView(uint32_t viewKey) {
    static const float zooms[5] = {1.0f, 0.15f, 0.01f, 40.0f, 4000.0f};
    resetExerciseView();
    FrameView& view = exerciseView.frame;
    view.renderMode = static_cast<RenderMode>(viewKey % renderModeCount);
    uint32_t k = viewKey / renderModeCount;
    view.viewScale *= zooms[k % 5];
    k /= 5;
    exerciseView.texCoordKind = static_cast<uint8_t>(k & 3);
    view.trailsEnabled = (k >> 2) & 1 ? 255 : 0;
    for (int axis = 0; axis < 3; ++axis) view.rotationAngles[axis] = (k >> (3 + 8 * axis)) & 255;
}

// Draws the prepared mesh once in the current view.
inline void drawExerciseFrame() {
    generateTexCoords(exerciseView.texCoordKind);
    renderFrame(exerciseView.frame);
}

using ObjectReader = MeshFault (*)(const uint8_t* data, uint32_t size);

inline uint32_t hashFaces() {
    return hashObjectBytes(reinterpret_cast<const uint8_t*>(meshStore.faces), meshStore.faceCount * sizeof(Face));
}

// Writes the mesh of the last frame with `exporter` and reads it back with
// `reader`: the file must be complete and give the same counts and faces.
// (Positions are not compared: a far zoom writes non-finite ones as 0.0.)
inline bool exportReadsBack(bool (*exporter)(ByteSink&), ObjectReader reader) {
    const uint16_t vertexCount = meshStore.vertexCount, faceCount = meshStore.faceCount;
    const uint32_t faces = hashFaces();
    ByteSink sink = makeSink(exportBuffer, exportBufferBytes);
    if (!exporter(sink) || sink.overflowed) return false;
    return reader(sink.data, sink.length) == MeshFault::none && meshStore.vertexCount == vertexCount &&
           meshStore.faceCount == faceCount && hashFaces() == faces;
}

// Reads with `reader` (read3dsObject or readAscObject, whatever the first
// word), checks and, if the mesh is accepted, prepares it, draws one frame in
// the view of the bytes' hash and exports it. Returns the reader's or the
// check's verdict; an export that is cut short or reads back differently
// aborts, so the fuzzer reports it. On return the mesh store holds the file's
// prepared mesh again.
inline MeshFault exerciseObjectFile(ObjectReader reader, const uint8_t* data, uint32_t size) {
    setUpExerciseScreen();
    MeshFault fault = reader(data, size);
    if (fault == MeshFault::none) fault = checkMesh();
    if (fault != MeshFault::none) return fault;
    prepareMesh();
    setExerciseView(hashObjectBytes(data, size));
    drawExerciseFrame();
    if (!exportReadsBack(exportAsc, readAscObject) || !exportReadsBack(export3ds, read3dsObject)) {
        std::fprintf(stderr, "export of %u vertices and %u faces does not read back\n", meshStore.vertexCount,
                     meshStore.faceCount);
        std::abort();
    }
    reader(data, size);
    prepareMesh();
    return fault;
}
