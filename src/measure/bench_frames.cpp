/*
 * Times renderFrame on the built-in objects and an optional object file, and checks that different
 * ways of drawing a frame give the same words. Both runs read the file, start a session, load one
 * source after another, draw through the shared viewState into FrameBuffer and DepthBuffer, and
 * end the session. The benchmark first measures reference costs, then draws every render mode on
 * one thread and on the requested number, and reports a table and, if asked, JSON. The
 * verification redraws each frame from the same saved buffers and counts the words that differ.
 */
#include "measure/bench_frames.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "maps/lights.h"
#include "maps/tex_coords.h"
#include "maps/textures.h"
#include "mesh/builtin_objects.h"
#include "mesh/mesh_store.h"
#include "mesh/object_reader.h"
#include "pipeline/frame_workers.h"
#include "pipeline/render_frame.h"
#include "shell/view_state.h"
#include "platform/platform.h"
#include "procedural/generators.h"
#include "procedural/profile_panel.h"
#include "raster/screen.h"
#include "shell/session.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The rows renderFrame clears and draws: 0 .. viewHeight-1 of one buffer.
size_t shownBytes() { return size_t(screen.screenWidth) * screen.viewHeight * 4; }

// Indexed by source number. The entry for source 0 is a placeholder: runBenchmark shows the file's
// base name instead.
const char* const sourceNames[objectSourceCount] = {"file", "heart object", "tetrahedron",
                                                    "revolutions", "tubes", "mixed"};

// The object file's bytes, or none.
struct FileBytes {
    // Filled by stdioReadWholeFile and released with free when the struct goes. The struct is
    // handed on by reference, since a copy would free the same block a second time.
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ~FileBytes() { std::free(data); }
};

// A null file name is a success that leaves bytes empty. Otherwise the size is tested before the
// contents are parsed, and the parse decides here whether the file is usable, before a session
// exists.
bool readBenchFile(const char* file, FileBytes& bytes) {
    if (!file) return true;
    if (stdioReadWholeFile(file, &bytes.data, &bytes.size) && bytes.size >= 2 &&
        readObjectFile(bytes.data, bytes.size) == MeshFault::none)
        return true;
    std::fprintf(stderr, "kalvoria: '%s' holds no object this program can draw\n", file);
    return false;
}

// A run's file (when one is named) and its session; false, said on standard
// error, when either cannot be had.
bool startRun(const char* file, int screenWidth, int screenHeight, FileBytes& bytes) {
    // The file comes first, so a bad one is reported without a session having been started that
    // would need ending.
    if (!readBenchFile(file, bytes)) return false;
    if (startBenchSession(screenWidth, screenHeight)) return true;
    std::fprintf(stderr, "kalvoria: %s\n", "the frame and depth buffers cannot be had");
    return false;
}

// The sources a run covers: the file first when there is one.
std::vector<uint8_t> benchSources(bool haveFile) {
    // With a file the list starts at source 0, without one at source 1, because source 0 can only
    // be loaded from file bytes.
    std::vector<uint8_t> s;
    for (uint8_t k = haveFile ? 0 : 1; k < objectSourceCount; ++k) s.push_back(k);
    return s;
}

// Calls work runs times and times each call on its own; storing the sample falls outside the
// measured span. runs must be at least 1, because summariseTimes reads the first and last sample.
template <typename Work>
FrameTimes timeRepeated(int runs, Work&& work) {
    std::vector<double> samples(runs);
    for (int i = 0; i < runs; ++i) {
        Clock::time_point t = Clock::now();
        work();
        samples[i] = millisecondsSince(t);
    }
    return summariseTimes(samples.data(), runs);
}

// One render mode's measurements. covered and hash describe the buffers as the last timed frame
// left them, which is a frame drawn with the run's thread count.
struct ModeResult {
    RenderMode mode;
    FrameTimes times;          // one thread
    FrameTimes threadedTimes;  // the run's threads
    uint32_t covered;
    uint64_t hash;
    bool threadsAgree;
};

struct SourceResult {
    uint8_t source;
    std::string name;
    uint32_t vertices, faces;
    FrameTimes prepare;
    std::vector<ModeResult> modes;
};

// Reference costs to read the frame times against: plain memory writes, a frame without faces, and
// a rebuild of a generated object.
struct Floor {
    FrameTimes memsetBoth, clear, rebuild;
};

// Cuts after whichever separator comes last, so both path styles and mixtures work: "a/b\c.obj"
// gives "c.obj". A path without a separator is returned whole.
std::string baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    if (back && (!slash || back > slash)) slash = back;
    return slash ? slash + 1 : path;
}

// Reads the picture size from the global screen, so it has to run before the session ends. threads
// is the count used for the second timing column.
void printTable(const std::vector<SourceResult>& results, const Floor& floor, long frames, uint32_t threads) {
    std::printf("kalvoria --bench: %d x %d screen, picture %d x %d, %ld frames per mode, renderFrame alone,\n"
                "1 thread and %u threads in alternating blocks of 10 frames\n\n",
                screen.screenWidth, screen.screenHeight, screen.screenWidth, screen.viewHeight, frames,
                unsigned(threads));
    std::printf("memset of both buffers' shown rows (%zu bytes)  %8.3f ms median  (min %.3f)\n", 2 * shownBytes(),
                floor.memsetBoth.medianMs, floor.memsetBoth.minMs);
    std::printf("clear alone (renderFrame, no faces)              %8.3f ms median  (min %.3f)  = %.2f x memset\n",
                floor.clear.medianMs, floor.clear.minMs, floor.clear.medianMs / floor.memsetBoth.medianMs);
    std::printf("generator rebuild, source 4 with tex. coords     %8.3f ms median  (min %.3f)\n\n",
                floor.rebuild.medianMs, floor.rebuild.minMs);
    for (const SourceResult& s : results) {
        std::printf("source %d, %s: %u vertices, %u faces; preparation %.3f ms\n", s.source, s.name.c_str(),
                    s.vertices, s.faces, s.prepare.medianMs);
        char threadedColumn[16];
        std::snprintf(threadedColumn, sizeof threadedColumn, "%u thr. ms", unsigned(threads));
        std::printf("  mode  %-36s %9s %9s %9s %9s %8s %9s  %-16s\n", "name", "1 thr. ms", "min ms", "max ms",
                    threadedColumn, "speed-up", "covered", "frame+depth hash");
        // The precision in %.36s stops the read after 36 characters, so a name of that length
        // needs no terminating zero. The speed-up divides the one-thread median by the threaded
        // one: 8 ms against 2 ms prints 4.00x.
        for (const ModeResult& m : s.modes)
            std::printf("  %4d  %.36s %9.3f %9.3f %9.3f %9.3f %7.2fx %9u  %016llx%s\n", int(m.mode),
                        renderModeInfo(m.mode).name, m.times.medianMs, m.times.minMs, m.times.maxMs,
                        m.threadedTimes.medianMs, m.times.medianMs / m.threadedTimes.medianMs, m.covered,
                        static_cast<unsigned long long>(m.hash), m.threadsAgree ? "" : "  THREADED FRAMES DIFFER");
        std::printf("\n");
    }
}

// Writes one "name": {...} member with no comma on either side; callers place the separators. The
// name is not escaped, so it has to be a plain literal.
void writeTimes(std::FILE* f, const char* name, const FrameTimes& t) {
    std::fprintf(f, "\"%s\": {\"medianMs\": %.6f, \"minMs\": %.6f, \"maxMs\": %.6f}", name, t.medianMs, t.minMs,
                 t.maxMs);
}

// Puts a backslash before quotes and backslashes and drops control characters, which JSON does not
// allow raw in a string. The cast to unsigned char matters where char is signed: bytes from 0x80
// up, as in UTF-8 names, would otherwise compare as negative and be dropped.
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

bool writeJson(const char* path, const std::vector<SourceResult>& results, const Floor& floor, long frames,
               uint32_t threads) {
    std::FILE* f = std::fopen(path, "w");
    if (!f) return false;
    std::fprintf(f, "{\n  \"screen\": {\"width\": %d, \"height\": %d, \"viewHeight\": %d},\n", screen.screenWidth,
                 screen.screenHeight, screen.viewHeight);
    std::fprintf(f, "  \"threads\": %u,\n", unsigned(threads));
    std::fprintf(f, "  \"frames\": %ld,\n  \"clearedBytes\": %zu,\n  ", frames, 2 * shownBytes());
    writeTimes(f, "memset", floor.memsetBoth);
    std::fprintf(f, ",\n  ");
    writeTimes(f, "clear", floor.clear);
    std::fprintf(f, ",\n  ");
    writeTimes(f, "generatorRebuild", floor.rebuild);
    std::fprintf(f, ",\n  \"sources\": [");
    for (size_t i = 0; i < results.size(); ++i) {
        const SourceResult& s = results[i];
        // The comma goes before every element except the first, since JSON permits none after the
        // last. The modes below use the same scheme.
        std::fprintf(f, "%s\n    {\"source\": %d, \"name\": %s, \"vertices\": %u, \"faces\": %u, ", i ? "," : "",
                     s.source, jsonString(s.name).c_str(), s.vertices, s.faces);
        writeTimes(f, "preparation", s.prepare);
        std::fprintf(f, ",\n     \"modes\": [");
        for (size_t j = 0; j < s.modes.size(); ++j) {
            const ModeResult& m = s.modes[j];
            // Takes exactly modeNameLength characters, then strips the padding. For a name of
            // blanks only, find_last_not_of gives npos, npos + 1 wraps to 0, and erase(0) leaves
            // an empty string.
            std::string name(renderModeInfo(m.mode).name, modeNameLength);
            name.erase(name.find_last_not_of(' ') + 1);
            std::fprintf(f, "%s\n       {\"mode\": %d, \"name\": %s, ", j ? "," : "", int(m.mode), jsonString(name).c_str());
            writeTimes(f, "frame", m.times);
            std::fprintf(f, ", ");
            writeTimes(f, "threadedFrame", m.threadedTimes);
            // The hash is written as a string of 16 hex digits because many JSON readers hold
            // numbers as doubles, which cannot represent every 64-bit value.
            std::fprintf(f, ", \"speedUp\": %.4f, \"threadsAgree\": %s, \"covered\": %u, \"hash\": \"%016llx\"}",
                         m.times.medianMs / m.threadedTimes.medianMs, m.threadsAgree ? "true" : "false", m.covered,
                         static_cast<unsigned long long>(m.hash));
        }
        std::fprintf(f, "]}");
    }
    std::fprintf(f, "\n  ]\n}\n");
    // Buffered text may reach the file only when it is closed, so a failing fclose counts as a
    // failed write.
    return std::fclose(f) == 0;
}

// The same sources' producer once more, untimed, for a timing of the preparation alone.
FrameTimes timePreparation(uint8_t source, const FileBytes& file) {
    // Each of the five rounds reloads the source before the clock starts, so prepareMesh works on
    // a newly loaded mesh each time. The last round leaves the source loaded, and runBenchmark
    // relies on that for its counts and its frames.
    std::vector<double> samples;
    for (int i = 0; i < 5; ++i) {
        loadBenchSource(source, file.data, file.size);
        Clock::time_point t = Clock::now();
        prepareMesh();
        generateTexCoords(viewState.texCoordKind);
        samples.push_back(millisecondsSince(t));
    }
    return summariseTimes(samples.data(), long(samples.size()));
}

// Overwrites the render mode and the loaded source and does not put them back; runBenchmark sets
// both again for everything it measures afterwards.
Floor measureFloor() {
    Floor floor;
    const size_t bytes = shownBytes();
    floor.memsetBoth = timeRepeated(50, [&] {
        std::memset(FrameBuffer, 0, bytes);
        std::memset(DepthBuffer, 0, bytes);
    });
    // renderFrame on an empty mesh after buffers it did not draw: the clear
    // of both buffers whole and nothing else.
    loadBenchSource(1, nullptr, 0);
    viewState.renderMode = RenderMode::flat;
    // Setting the counts to zero hides the mesh without touching its data. They are put back
    // before the next load so that the store is consistent again.
    const uint16_t vertices = meshStore.vertexCount, faces = meshStore.faceCount;
    meshStore.vertexCount = 0;
    meshStore.faceCount = 0;
    floor.clear = timeRepeated(50, [] {
        // Repeated for every sample: after the first frame the buffers would otherwise count as
        // renderFrame's own, and the later samples would not measure the whole clear.
        forgetLastFrame();
        renderFrame(viewState);
    });
    meshStore.vertexCount = vertices;
    meshStore.faceCount = faces;
    loadBenchSource(4, nullptr, 0);
    // Only the generator and the texture coordinates are timed. The load of source 4 above happens
    // once, outside the samples.
    floor.rebuild = timeRepeated(50, [] {
        generateTubes(generatorInputsOf(viewState));
        generateTexCoords(viewState.texCoordKind);
    });
    return floor;
}

}  // namespace

// Sorts the caller's array in place, so the order of the samples is lost. count must be at least
// 1. An even count averages the middle pair: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives median 2.5,
// minimum 1 and maximum 4.
FrameTimes summariseTimes(double* samplesMs, long count) {
    std::sort(samplesMs, samplesMs + count);
    const double median =
        count % 2 ? samplesMs[count / 2] : (samplesMs[count / 2 - 1] + samplesMs[count / 2]) / 2.0;
    return {median, samplesMs[0], samplesMs[count - 1]};
}

// The view and the maps are set up only once the session has started; on failure nothing further
// is touched. The view starts from benchSeed rather than a changing seed, so that runs can be
// compared.
bool startBenchSession(int screenWidth, int screenHeight) {
    if (!startSession({screenWidth, screenHeight, nullptr, nullptr})) return false;
    startSessionView(benchSeed);
    buildSessionMaps();
    return true;
}

// Withdraws the registered file bytes as well. The caller's FileBytes frees them when its function
// returns, after this call, so no registration outlives the memory.
void endBenchSession() {
    endSession();
    setObjectFileBytes(nullptr, 0);
}

// Source 0 needs fileData and fails without it; other sources ignore both file arguments. The
// bytes stay registered until endBenchSession, so they have to live at least that long.
bool loadBenchSource(uint8_t source, const uint8_t* fileData, uint32_t fileSize) {
    if (source == 0) {
        if (!fileData) return false;
        // The readers only read the bytes.
        setObjectFileBytes(const_cast<uint8_t*>(fileData), fileSize);
    }
    return loadObjectSource(source) == MeshFault::none;
}

// Returns the view to its starting state but carries the render mode and the object source across
// the reset, as those say what is being measured. Other settings have to be made after this call,
// as runVerify does with trailsEnabled. A viewScale of 0 or less keeps the scale the reset chose.
void resetBenchPose(float viewScale) {
    const RenderMode mode = viewState.renderMode;
    const uint8_t source = viewState.objectSource;
    resetViewState(screen.viewHeight);
    viewState.renderMode = mode;
    viewState.objectSource = source;
    if (viewScale > 0.0f) viewState.viewScale = viewScale;
}

// Draws one untimed frame first, so that first-use costs stay out of the samples, then resets the
// pose so that the timed frames start from the same view. The rotation advances after the clock is
// read.
FrameTimes timeFrames(long frames, float viewScale) {
    if (frames < 1) frames = 1;
    resetBenchPose(viewScale);
    renderFrame(viewState);
    resetBenchPose(viewScale);
    std::vector<double> samples(static_cast<size_t>(frames));
    for (long i = 0; i < frames; ++i) {
        Clock::time_point t = Clock::now();
        renderFrame(viewState);
        samples[static_cast<size_t>(i)] = millisecondsSince(t);
        advanceRotation();
    }
    return summariseTimes(samples.data(), frames);
}

// Times the same poses with two thread counts in alternating blocks, so that a slow change in the
// machine's speed falls on both sides alike. With 25 frames the blocks are 10, 10 and 5 frames,
// each drawn by side A and then by side B. A null hashesAgree skips the hashing, and the earlier
// thread count is restored at the end.
void timeFramesOnThreads(long frames, uint32_t threadsA, uint32_t threadsB, FrameTimes* timesA, FrameTimes* timesB,
                         bool* hashesAgree) {
    constexpr long block = 10;
    if (frames < 1) frames = 1;
    const uint32_t before = frameThreads();
    std::vector<double> samples[2];
    bool agree = true;
    resetBenchPose();
    for (uint32_t threads : {threadsA, threadsB}) {   // one untimed frame each
        setFrameThreads(threads);
        renderFrame(viewState);
    }
    resetBenchPose();
    // The angle at which the current block starts. Both sides are set back to it, so side B
    // repeats the poses side A has just drawn.
    uint32_t angle = viewState.rotationAngles[viewState.rotationAxis];
    for (long first = 0; first < frames; first += block) {
        const long n = frames - first < block ? frames - first : block;
        uint64_t lastHash = 0;
        for (int side = 0; side < 2; ++side) {
            setFrameThreads(side ? threadsB : threadsA);
            viewState.rotationAngles[viewState.rotationAxis] = angle;
            for (long i = 0; i < n; ++i) {
                Clock::time_point t = Clock::now();
                renderFrame(viewState);
                samples[side].push_back(millisecondsSince(t));
                advanceRotation();
            }
            // The block's last frame, hashed after the block so that the
            // frames follow one another as closely as in the frame loop.
            if (hashesAgree) {
                const uint64_t h = hashFrame();
                // Side 0 only records its hash; side 1 is compared with it. One frame in each
                // block is checked this way, and a single mismatch keeps agree false for the rest
                // of the run.
                agree = agree && (side == 0 || h == lastHash);
                lastHash = h;
            }
        }
        // Taken after side B has finished, so the next block continues the turn where this one
        // stopped.
        angle = viewState.rotationAngles[viewState.rotationAxis];
    }
    *timesA = summariseTimes(samples[0].data(), long(samples[0].size()));
    *timesB = summariseTimes(samples[1].data(), long(samples[1].size()));
    if (hashesAgree) *hashesAgree = agree;
    setFrameThreads(before);
}

// Folds in each byte by xor and then multiply, so the position of a byte matters as well as its
// value. Colour goes in before depth, and only the shown rows count; equal hashes make equal
// pictures very likely but do not prove it.
uint64_t hashFrame() {
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    };
    mix(reinterpret_cast<const uint8_t*>(FrameBuffer), shownBytes());
    mix(reinterpret_cast<const uint8_t*>(DepthBuffer), shownBytes());
    return h;
}

// Returns 0 on success and 1 when the run cannot start or the JSON cannot be written. A frame
// count below 1 becomes 100. A failed JSON write comes after the table has been printed, and the
// session is still ended.
int runBenchmark(const char* file, int screenWidth, int screenHeight, long frames, const char* json,
                 uint32_t threads) {
    if (frames < 1) frames = 100;
    FileBytes bytes;
    if (!startRun(file, screenWidth, screenHeight, bytes)) return 1;
    Floor floor = measureFloor();
    std::vector<SourceResult> results;
    for (uint8_t source : benchSources(file != nullptr)) {
        SourceResult r;
        r.source = source;
        r.name = source == 0 ? baseName(file) : sourceNames[source];
        r.prepare = timePreparation(source, bytes);
        // These counts belong to this source because timePreparation has just left it loaded.
        r.vertices = meshStore.vertexCount;
        r.faces = meshStore.faceCount;
        for (int m = 0; m < renderModeCount; ++m) {
            const RenderMode mode = static_cast<RenderMode>(m);
            viewState.renderMode = mode;
            ModeResult result{mode, {}, {}, 0, 0, true};
            timeFramesOnThreads(frames, 1, threads, &result.times, &result.threadedTimes, &result.threadsAgree);
            // Coverage and hash have to be read before the next mode draws over the buffers. They
            // depend on the final pose, so hashes can be compared only between runs with the same
            // frame count and screen size.
            result.covered = countCoveredPixels();
            result.hash = hashFrame();
            r.modes.push_back(result);
        }
        results.push_back(std::move(r));
    }
    printTable(results, floor, frames, threads);
    bool ok = true;
    if (json && !writeJson(json, results, floor, frames, threads)) {
        std::fprintf(stderr, "kalvoria: cannot write '%s'\n", json);
        ok = false;
    }
    endBenchSession();
    return ok ? 0 : 1;
}

namespace {

// The frame and depth words of the picture, for comparing two ways of drawing it.
struct DrawnFrame {
    // The caller sizes both vectors, and take and restore copy as many words as they hold. That
    // size must not exceed the buffers.
    std::vector<uint32_t> frame, depth;
    void take() {
        std::memcpy(frame.data(), FrameBuffer, frame.size() * 4);
        std::memcpy(depth.data(), DepthBuffer, depth.size() * 4);
    }
    void restore() const {
        std::memcpy(FrameBuffer, frame.data(), frame.size() * 4);
        std::memcpy(DepthBuffer, depth.data(), depth.size() * 4);
        // The buffers now hold a picture that renderFrame did not just draw, so what it remembers
        // of its last frame no longer applies to them.
        forgetLastFrame();
    }
};

// Counts and reports (the first 20 of the run) the words of the buffers that
// differ from `reference`.
uint64_t compareWithBuffers(const DrawnFrame& reference, const char* what, uint8_t source, int mode, bool trails,
                            long frame, uint64_t reportedSoFar) {
    // Depths are compared as raw words, so two values that differ only in their bits, such as 0.0
    // and -0.0, count as different.
    const uint32_t* depth = reinterpret_cast<const uint32_t*>(DepthBuffer);
    uint64_t here = 0;
    for (size_t k = 0; k < reference.frame.size(); ++k) {
        if (reference.frame[k] == FrameBuffer[k] && reference.depth[k] == depth[k]) continue;
        // reportedSoFar is the sum of both of the run's tallies, so the limit of 20 lines covers
        // lane and thread differences together. Counting goes on after printing stops. At a width
        // of 640, word 1000 is reported as pixel (360, 1).
        if (reportedSoFar + here < 20)
            std::printf("source %d mode %2d%s frame %ld: pixel (%zu, %zu) %08x/%08x, %s %08x/%08x (colour/depth)\n",
                        source, mode, trails ? " trails" : "", frame, k % screen.screenWidth,
                        k / screen.screenWidth, reference.frame[k], reference.depth[k], what, FrameBuffer[k],
                        depth[k]);
        ++here;
    }
    return here;
}

}  // namespace

// Draws each frame with four lanes, with one lane, on one thread and on several, and compares the
// results word for word. Returns 0 only if nothing differs; a failed start also gives 1. A frame
// count below 1 becomes 4.
int runVerify(const char* file, int screenWidth, int screenHeight, long frames, uint32_t threads) {
    if (frames < 1) frames = 4;
    FileBytes bytes;
    if (!startRun(file, screenWidth, screenHeight, bytes)) return 1;
    // The whole buffers: lines and the selection box may reach the rows below the picture.
    const size_t words = size_t(screen.screenWidth) * screen.screenHeight;
    DrawnFrame previous{std::vector<uint32_t>(words), std::vector<uint32_t>(words)};
    DrawnFrame oneThread = previous, simd = previous;
    const uint32_t threadsBefore = frameThreads();
    // Two and three threads are checked whatever the caller asks for; threads is added only above
    // 3, so no count is checked twice.
    std::vector<uint32_t> threadCounts = {2, 3};
    if (threads > 3) threadCounts.push_back(threads);
    uint64_t laneDifferences = 0, threadDifferences = 0;
    int checked = 0;
    for (uint8_t source : benchSources(file != nullptr)) {
        loadBenchSource(source, bytes.data, bytes.size);
        for (int trails = 0; trails < 2; ++trails) {
            for (int mode = 0; mode < renderModeCount; ++mode) {
                viewState.renderMode = static_cast<RenderMode>(mode);
                resetBenchPose();
                // Has to follow resetBenchPose, which resets the view state.
                viewState.trailsEnabled = trails ? 255 : 0;
                std::memset(FrameBuffer, 0, words * 4);
                // Turn by a prime step so the few frames checked see different poses.
                for (long i = 0; i < frames; ++i) {
                    // Every drawing of this frame starts from this copy, so one that depends on
                    // the buffers' earlier contents sees the same ones each time, and a difference
                    // can come only from the way of drawing.
                    previous.take();
                    setFrameThreads(1);
                    renderFrameWithLanes(viewState, SpanPath::simd);
                    simd.take();
                    previous.restore();
                    renderFrameWithLanes(viewState, SpanPath::scalar);
                    laneDifferences += compareWithBuffers(simd, "one lane", source, mode, trails, i,
                                                          laneDifferences + threadDifferences);
                    // The one-thread reference is drawn through renderFrame, the same entry the
                    // threaded drawings use, so that only the thread count differs between them.
                    previous.restore();
                    renderFrame(viewState);
                    oneThread.take();
                    for (uint32_t n : threadCounts) {
                        previous.restore();
                        setFrameThreads(n);
                        renderFrame(viewState);
                        char what[32];
                        std::snprintf(what, sizeof what, "%u threads", unsigned(n));
                        threadDifferences += compareWithBuffers(oneThread, what, source, mode, trails, i,
                                                                laneDifferences + threadDifferences);
                    }
                    // The next frame follows on from the one-thread picture, not from whatever the
                    // last thread count drew, so a difference here is not carried into later
                    // frames.
                    oneThread.restore();
                    // Counts frames, not drawings: each is drawn three times plus once for every
                    // entry in threadCounts.
                    ++checked;
                    advanceRotation(37);
                }
            }
        }
        viewState.trailsEnabled = 0;
    }
    setFrameThreads(threadsBefore);
    endBenchSession();
    std::string counts;
    // Joins the counts for the message, for example "2, 3, 8" when threads is 8.
    for (uint32_t n : threadCounts) counts += (counts.empty() ? "" : ", ") + std::to_string(n);
    if (laneDifferences || threadDifferences) {
        std::printf("kalvoria --verify: %llu pixel or depth words differ between four lanes and one, %llu between "
                    "1 thread and %s, over %d frames\n",
                    static_cast<unsigned long long>(laneDifferences),
                    static_cast<unsigned long long>(threadDifferences), counts.c_str(), checked);
        return 1;
    }
    std::printf("kalvoria --verify: four-lane and one-lane spans, and 1 thread and %s threads, agree on every pixel "
                "and depth word of %d frames (%zu words each)\n",
                counts.c_str(), checked, 2 * words);
    return 0;
}
