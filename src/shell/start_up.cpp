// Start-up in its fixed order, the frame loop, presentation and shut-down.
#include <chrono>
#include <cstdio>

#include "maps/lights.h"
#include "maps/tex_coords.h"
#include "maps/textures.h"
#include "mesh/mesh_store.h"
#include "pipeline/frame_workers.h"
#include "pipeline/render_frame.h"
#include "shell/view_state.h"
#include "procedural/profile_panel.h"
#include "raster/screen.h"
#include "raster/simple_line.h"
#include "shell/object_file.h"
#include "shell/open_object_file.h"
#include "shell/session.h"
#include "shell/shell.h"

ImageHeader mainImageHeader;
ImageHeader panelImageHeader;

namespace {

ImageHeader topDownHeader(int32_t width, int32_t rows) {
    ImageHeader h{};
    h.size = 40;
    h.width = width;
    h.height = -rows;   // negative: top row first
    h.planes = 1;
    h.bitCount = 32;
    return h;
}

// The picture is stretched vertically by (viewHeight + 30) / viewHeight, so
// its lowest rows fall below the client area; a generator's picture is also
// squeezed beside the panel, which is copied unscaled into the corner.
void presentFrame() {
    const PlatformBackend& p = platform();
    const int32_t w = screen.screenWidth, vh = screen.viewHeight;
    const bool procedural = isProceduralSource(viewState.objectSource);
    const int32_t pictureWidth = procedural ? w - panelSize : w;
    p.stretchBlit(FrameBuffer, mainImageHeader, {0, 0, w, vh}, {0, headerBandRows, pictureWidth, vh + headerBandRows});
    if (procedural) {
        redrawPanel();
        p.stretchBlit(ProfilePanel, panelImageHeader, {0, 0, panelSize, panelSize},
                      {w - panelSize, vh - 370, panelSize, panelSize});
    }
}

void endProgram() {
    platform().destroyWindow();
}

void releaseBuffers() {
    endSession();
    if (objectFile.data) platform().freeFileData(objectFile.data);
    objectFile = {nullptr, 0, false, {}};
}

using StatsClock = std::chrono::steady_clock;

// What --stats gathers between two reports.
struct FrameStats {
    StatsClock::time_point since;
    StatsClock::duration rendering;
    uint32_t frames;
    double cpuSince;   // processCpuSeconds at `since`
};

// Once a second: the mean wall time of renderFrame over the frames since the
// last report and the processor time the whole process used per frame (every
// thread, the loop's presentation and sleep included), and the faces handed
// to the rasterisers and the pixels drawn in the last of them. Only the
// report's frame pays for the pixel count.
void reportStats(FrameStats& stats, StatsClock::duration rendering) {
    const auto now = StatsClock::now();
    stats.rendering += rendering;
    ++stats.frames;
    if (now - stats.since < std::chrono::seconds(1)) return;
    const double ms = std::chrono::duration<double, std::milli>(stats.rendering).count() / stats.frames;
    const double cpu = processCpuSeconds();
    const double cpuMs = (cpu - stats.cpuSince) * 1000.0 / stats.frames;
    const uint32_t pixels = countCoveredPixels();
    std::printf("stats: %.3f ms/frame, process CPU %.3f ms/frame, %u threads (%u frames), mode %u, %u faces, "
                "%u pixels\n",
                ms, cpuMs, unsigned(frameThreads()), stats.frames, unsigned(static_cast<uint8_t>(viewState.renderMode)),
                unsigned(meshStore.faceCount), pixels);
    std::fflush(stdout);
    stats = {now, StatsClock::duration::zero(), 0, cpu};
}

}  // namespace

int runShell(const ShellOptions& options) {
    const PlatformBackend& p = platform();
    int width = 0, height = 0;
    p.screenSize(&width, &height);
    if (!startSession({width, height, p.allocZeroed, p.freeMemory})) {
        p.messageBox(startupFailedText, true);
        releaseBuffers();
        return 0;
    }

    mainImageHeader = topDownHeader(screen.screenWidth, screen.viewHeight + headerBandRows);
    panelImageHeader = topDownHeader(panelSize, panelImageRows);

    if (!p.createWindow(screen.screenWidth, screen.viewHeight + headerBandRows, windowTitle, windowProc)) {
        p.messageBox(startupFailedText, true);
        releaseBuffers();
        return 0;
    }

    startSessionView(p.cycleCounter());

    if (!openObjectFile(options.objectPath) || !acceptObjectFile(loadObjectSource(0))) {
        endProgram();
        releaseBuffers();
        return 0;
    }
    buildSessionMaps();

    int exitCode = 0;
    FrameStats stats{StatsClock::now(), StatsClock::duration::zero(), 0, processCpuSeconds()};
    for (;;) {
        const auto frameStart = StatsClock::now();
        renderFrame(viewState);
        if (options.printStats) reportStats(stats, StatsClock::now() - frameStart);
        advanceRotation();
        presentFrame();
        p.printText(10, 10, renderModeInfo(viewState.renderMode).name, modeNameLength);
        p.sleepMs(2);
        if (p.peekMessage()) {
            Message message{};
            // An error (-1) is dispatched like any other message.
            if (p.getMessage(&message) == 0) {
                exitCode = static_cast<int>(message.wParam);
                break;
            }
            p.dispatchMessage(message);
        }
    }

    if (options.afterLastFrame) options.afterLastFrame(options.context);
    endProgram();
    releaseBuffers();
    return exitCode;
}
