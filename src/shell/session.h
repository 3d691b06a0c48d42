// One run of the renderer: the screen and its two buffers, the view, the maps
// and the mesh of the current object source, set up in start-up's order and
// changed only between frames.
//
// The frame loop, `--bench`, `--verify`, the benchmark programs and the tests
// all drive it through these functions, so that each step is written once:
//
//   startSession(start)           screen geometry and both buffers, zero-filled
//   startSessionView(seed)        view start values, control points from the seed
//   loadObjectSource(source)      the object-source switch: the source's mesh, prepared
//   buildSessionMaps()            lights, light and environment maps, bump map, stripe texture
//   renderFrame(viewState); advanceRotation();   one frame
//   countCoveredPixels()          what the last frame drew
//   endSession()                  releases the buffers
//
// Start-up (the shell) opens the window between the first two steps and
// reads the object file into `objectFile` before the first load; the
// benchmarks put their file's bytes there themselves. Whoever read the bytes
// releases them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mesh/object_reader.h"

struct SessionStart {
    int screenWidth, screenHeight;
    // Zero-filled memory for the buffers and its release; null: the C library's.
    void* (*allocZeroed)(size_t bytes);
    void (*freeMemory)(void* memory);
};

// False when the screen size is outside the range the buffers allow, or the
// buffers cannot be had (nothing is then left allocated).
bool startSession(const SessionStart& start);
void endSession();

// resetViewState for the screen, then the twelve control points from `seed`
// (the cycle counter at start-up, a fixed seed for the benchmarks).
void startSessionView(uint64_t seed);

// Makes `source` the current object source: 0 parses `objectFile` again, 1 and
// 2 are the built-in objects, 3..5 redraw the panel and run the generator;
// then the mesh is prepared and its texture coordinates generated. Returns
// the reader's or the check's verdict for source 0 (the mesh is then
// unusable), none for the others.
MeshFault loadObjectSource(uint8_t source);

// Makes `size` bytes read elsewhere the object file that source 0 parses;
// they stay the caller's.
void setObjectFileBytes(uint8_t* data, uint32_t size);

// The lights normalised, the environment and light maps, the bump map from
// the view's bump source (noise continues the random source after the
// control points) and the stripe texture.
void buildSessionMaps();

// The rotation angle of the current axis advances by `steps` rotation steps
// modulo 256: one after every frame of the frame loop; -1 takes one back.
void advanceRotation(int32_t steps = 1);

// Places of the shown rows where the last frame left a pixel other than 0 or
// a depth other than the mode's clear word.
uint32_t countCoveredPixels();
