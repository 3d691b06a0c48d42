// `--contact-sheet PNG`: the object as it stands after the last frame, drawn
// in all fourteen render modes in the pose of that frame, side by side in one
// picture for comparing the techniques at a glance.
//
// The sheet is a 4 x 4 grid, row by row from mode 0; the last two cells stay
// empty. Each cell is a label ("5  Texture Maping", in the header band's text)
// on a strip above the picture, the frame buffer's rows 0..viewHeight-1 at half
// size (each sheet pixel the brightest of 2 x 2 picture pixels, channel by
// channel, so that dots and lines stay visible).
// Every mode starts from a black picture, so trails show nothing of another mode.
#pragma once
#include <cstdint>

constexpr int contactSheetColumns = 4;
constexpr int contactSheetRows = 4;
constexpr int contactSheetLabelRows = 24;   // the strip above each picture
constexpr int contactSheetGap = 4;          // between cells and around the sheet
constexpr uint32_t contactSheetBackground = 0x303030;

// Needs the shell's buffers and a prepared mesh (call it after the last frame,
// before the shell ends). The view state and the frame buffer's shown rows
// are as they were afterwards; the depth buffer is not. False when the file
// cannot be written (fileErrorText() says why) or the image cannot be had.
bool writeContactSheet(const char* path);
