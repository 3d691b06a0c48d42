// The web page around the program, for the browser build's entry point
// (main_web.cpp); the web back-end (platform/web/) implements it.
//
// The page (index.html with page.js) holds the canvas "screen", a file input,
// a status line and a message line. Its body's data attributes tell a test
// where the program is: data-runs counts the runs started, data-done="1"
// marks a run that stopped after its script and frames, data-bench holds the
// ?bench figures.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/input_script.h"

struct PageRunConfig {
    int screenWidth;   // the screen size of the run (the canvas is viewHeight + 30 rows of it)
    int screenHeight;
    const InputScript* script;    // null: no script
    uint32_t framesAfterScript;   // 0: the run goes on until the user ends it
    int32_t seed;                 // 0..65535: every cycle-counter reading gives it; -1: the real counter
};

// Makes the web back-end the current platform() for one run of the shell,
// starting afresh: the queue, the script position, the frame count; events
// the user gave before are dropped. Counts the run in data-runs and clears
// data-done.
void pageStartRun(const PageRunConfig& config);

// What ended the last run, and how many frames it showed.
struct PageRunResult {
    uint32_t framesShown;
    bool fileChosen;   // the user gave a file: the run was closed for it
};
PageRunResult pageRunResult();

// Waits, one animation frame at a time, until the user presses a key or the
// left button on the canvas or gives a file; true for a file.
bool pageWaitForRestart();

// The path, in the program's file system, of the file the user gave last
// (empty before any), into `path`; false if it does not fit.
bool pageChosenFile(char* path, size_t capacity);

// The client area the page leaves for the canvas, in pixels.
void pageClientSize(int* width, int* height);

void pageShowStatus(const char* text);
void pageShowError(const char* text);
void pageMarkDone();
void pageSetBench(const char* json);

// Keeps a copy of the frame buffer's shown rows after a run (`count` 32-bit
// words), readable by the page as the little-endian bytes of --dump-frame.
void pageKeepFrame(const uint32_t* words, size_t count);
