#include "measure/torus_frames.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "maps/tex_coords.h"
#include "measure/bench_mesh.h"
#include "pipeline/render_frame.h"
#include "raster/screen.h"
#include "shell/session.h"
#include "shell/view_state.h"

bool timeTorusModes(const RenderMode* modes, int modeCount, int samples, int framesPerSample, TorusModeTime* out) {
    using Clock = std::chrono::steady_clock;
    if (!startBenchSession(1366, 768)) return false;
    loadBenchTorus2000();
    prepareMesh();
    generateTexCoords(viewState.texCoordKind);
    viewState.objectSource = 1;
    std::vector<double> ms(static_cast<size_t>(samples));
    for (int m = 0; m < modeCount; ++m) {
        viewState.renderMode = modes[m];
        resetBenchPose(float(screen.viewHeight) / 3.0f);
        renderFrame(viewState);
        for (int s = 0; s < samples; ++s) {
            const Clock::time_point start = Clock::now();
            for (int f = 0; f < framesPerSample; ++f) {
                renderFrame(viewState);
                advanceRotation();   // the start pose turns about axis 0 by one step
            }
            ms[static_cast<size_t>(s)] =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count() / framesPerSample;
        }
        out[m] = {modes[m], summariseTimes(ms.data(), samples)};
    }
    endBenchSession();
    return true;
}

bool printTorusModeTimes(int samples, int framesPerSample, char* json, size_t jsonCapacity) {
    const RenderMode modes[] = {RenderMode::flat, RenderMode::gouraud, RenderMode::textureMapping};
    TorusModeTime t[3];
    if (!timeTorusModes(modes, 3, samples, framesPerSample, t)) return false;
    std::snprintf(json, jsonCapacity, "{\"%d\": %.4f, \"%d\": %.4f, \"%d\": %.4f}", int(modes[0]),
                  t[0].perFrame.medianMs, int(modes[1]), t[1].perFrame.medianMs, int(modes[2]), t[2].perFrame.medianMs);
    std::puts(json);
    std::fflush(stdout);
    return true;
}
