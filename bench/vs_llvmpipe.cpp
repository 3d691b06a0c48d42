// Our render modes 1, 2 and 5 against Mesa's llvmpipe, the software
// rasteriser a user would otherwise pick, on the same meshes at the same size.
//
//   vs_llvmpipe [--frames N] [--runs R] [--screen WxH] [--ours-only] [FILE...]
//
// Meshes: the heart object, a torus of 2,000 and one of 65,000 faces (sized to
// two thirds of the picture height), and the object files given (by default a
// few from the test data). Each mesh is loaded into the mesh store and
// prepared as the program does it; llvmpipe gets the same positions, normals,
// texture coordinates and faces, the same rotation, scale and shift each
// frame, and a picture of the same size (screenWidth x viewHeight):
//
//   ours        renderFrame alone: clear, transform, every face
//   flat        GL_FLAT shading, fixed-function lighting (3 lights)
//   smooth      GL_SMOOTH shading, the same lighting
//   texture     our 512 x 512 texture map, GL_NEAREST, GL_REPLACE, no lighting
//
// both with a depth test GL_LESS and a clear of colour and depth every frame,
// glFinish closing each frame. llvmpipe runs in two child processes of this
// program, one with LP_NUM_THREADS=0 (rasterising on the calling thread) and
// one with every thread, since llvmpipe reads the variable once at start.
// Times are medians over N frames of the turning mesh; the whole comparison
// runs R times (default 2), alternating the two sides, and each figure is the
// lower of its R medians, since other work on the machine disturbs one run
// more than another. OSMesa appears here
// only, as a yardstick; the program itself uses no graphics library.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "measure/bench_mesh.h"
#include "maps/lights.h"
#include "maps/tex_coords.h"
#include "maps/textures.h"
#include "mesh/builtin_objects.h"
#include "mesh/mesh_store.h"
#include "pipeline/render_frame.h"
#include "maths/rotation.h"
#include "shell/view_state.h"
#include "platform/platform.h"
#include "raster/screen.h"
#include "measure/bench_frames.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* const defaultFiles[] = {"glscene-teapot.3ds", "assimp-nonbsd-jeep1.3ds", "glscene-HighPolyObject.3ds",
                                    "assimp-nonbsd-pyramob.3DS"};

struct BenchMesh {
    std::string name;
    std::string path;    // empty for the meshes made here
    int kind;            // 0 heart, 1 torus 2,000, 2 torus 65,000, 3 file
    bool twoThirds;      // scaled to two thirds of the picture height
};

struct Options {
    long frames = 100;
    int width = 1366, height = 768;
    std::vector<BenchMesh> meshes;
    int childThreads = -1;   // >= 0: this is an llvmpipe child
    bool oursOnly = false;   // --ours-only: skip llvmpipe, for a quick look at our side
    int runs = 2;            // --runs R: each side R times, the lower median kept
};

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<uint8_t> fileBytes;

// The mesh into the mesh store, prepared with texture coordinates; false if unreadable.
bool loadMesh(const BenchMesh& m) {
    switch (m.kind) {
        case 0: return loadBenchSource(1, nullptr, 0);
        case 1: loadBenchTorus2000(); break;
        case 2: loadBenchTorus65000(); break;
        default: {
            uint8_t* data = nullptr;
            uint32_t size = 0;
            if (!stdioReadWholeFile(m.path.c_str(), &data, &size)) return false;
            fileBytes.assign(data, data + size);
            std::free(data);
            return loadBenchSource(0, fileBytes.data(), uint32_t(fileBytes.size()));
        }
    }
    // The torus is in the store: prepare it like any mesh, shown as a built-in
    // object (no selection box).
    prepareMesh();
    generateTexCoords(viewState.texCoordKind);
    viewState.objectSource = 1;
    return true;
}

float meshScale(const BenchMesh& m) { return m.twoThirds ? float(screen.viewHeight) / 3.0f : 0.0f; }

// ---- llvmpipe ----

struct GlResult {
    FrameTimes times;
    uint32_t covered;
};

// Column-major modelview: our rotation scaled by viewScale, shifted to
// (centreX, centreY, depthOffset); eye z is minus our depth, so that larger
// depths lie farther along -z as GL expects.
void loadModelview(const Matrix3& r, float scale) {
    const float cx = float(screen.centreX), cy = float(screen.centreY);
    GLfloat m[16] = {r.m[0][0] * scale, r.m[1][0] * scale, -r.m[2][0] * scale, 0,
                     r.m[0][1] * scale, r.m[1][1] * scale, -r.m[2][1] * scale, 0,
                     r.m[0][2] * scale, r.m[1][2] * scale, -r.m[2][2] * scale, 0,
                     cx,                cy,                -depthOffset,       1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
}

void setUpLights() {
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    const GLfloat colours[3][4] = {{0.9f, 0.5f, 0.3f, 1}, {0.3f, 0.8f, 0.4f, 1}, {0.3f, 0.4f, 0.9f, 1}};
    for (int i = 0; i < 3; ++i) {
        const Float3 d = lightSet.lights[i].direction;
        // Towards the light, in eye space; w = 0 makes it directional.
        const GLfloat position[4] = {-d.x, -d.y, d.z, 0};
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glLightfv(GL_LIGHT0 + i, GL_POSITION, position);
        glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, colours[i]);
        glEnable(GL_LIGHT0 + i);
    }
}

int runLlvmpipeChild(const Options& o) {
    if (!startBenchSession(o.width, o.height)) return 1;
    const int w = screen.screenWidth, h = screen.viewHeight;
    std::vector<uint32_t> picture(size_t(w) * h);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
    if (!context || !OSMesaMakeCurrent(context, picture.data(), GL_UNSIGNED_BYTE, w, h)) {
        std::fprintf(stderr, "vs_llvmpipe: OSMesa gives no context\n");
        return 1;
    }
    std::printf("renderer %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, 0, 3000);   // pixels, y down; eye depths 0 .. 3000
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, int(mapSide), int(mapSide), 0, GL_BGRA, GL_UNSIGNED_BYTE, TextureMap);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    for (size_t mi = 0; mi < o.meshes.size(); ++mi) {
        const BenchMesh& mesh = o.meshes[mi];
        if (!loadMesh(mesh)) continue;
        const uint32_t vn = meshStore.vertexCount, fn = meshStore.faceCount;
        std::vector<GLfloat> uv(2 * size_t(vn));
        for (uint32_t i = 0; i < vn; ++i) {
            const uint32_t t = meshStore.texCoords[i];
            uv[2 * i] = float(int16_t(t & 0xFFFFu)) / float(mapSide);
            uv[2 * i + 1] = float(int16_t(t >> 16)) / float(mapSide);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(Float3), meshStore.vertices);
        glNormalPointer(GL_FLOAT, sizeof(Float3), meshStore.vertexNormals);
        glTexCoordPointer(2, GL_FLOAT, 0, uv.data());
        const float scale = meshScale(mesh) > 0 ? meshScale(mesh) : float(screen.viewHeight / 2);

        for (int kind = 0; kind < 3; ++kind) {
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_LIGHTING);
            for (int i = 0; i < 3; ++i) glDisable(GL_LIGHT0 + i);
            if (kind < 2) {
                setUpLights();
                glShadeModel(kind == 0 ? GL_FLAT : GL_SMOOTH);
            } else {
                glEnable(GL_TEXTURE_2D);
                glShadeModel(GL_SMOOTH);
            }
            uint32_t angles[3] = {0, 0, 0};
            std::vector<double> samples;
            for (long f = -1; f < o.frames; ++f) {   // frame -1 is the untimed warm-up
                Clock::time_point t = Clock::now();
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                loadModelview(buildRotationMatrix(angles), scale);
                glDrawElements(GL_TRIANGLES, GLsizei(3 * fn), GL_UNSIGNED_SHORT, meshStore.faces);
                glFinish();
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
                if (f >= 0) {
                    samples.push_back(ms);
                    angles[0] = (angles[0] + 1) & 255u;
                }
            }
            // The picture of the last pose drawn, for the coverage check.
            uint32_t covered = 0;
            for (uint32_t p : picture) covered += (p & 0x00FFFFFFu) != 0;
            FrameTimes t = summariseTimes(samples.data(), long(samples.size()));
            std::printf("result %zu %d %.6f %.6f %.6f %u\n", mi, kind, t.medianMs, t.minMs, t.maxMs, covered);
        }
    }
    std::fflush(stdout);
    OSMesaDestroyContext(context);
    endBenchSession();
    return 0;
}

// ---- the parent ----

struct ChildResults {
    std::string renderer;
    std::vector<std::vector<GlResult>> results;   // [mesh][kind]
    bool ok = false;
};

std::string selfPath(const char* argv0) {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return argv0;
    buffer[n] = 0;
    return buffer;
}

// Runs this program again as an llvmpipe child with LP_NUM_THREADS=threads and reads its results.
ChildResults runChild(const std::string& self, const Options& o, int threads) {
    ChildResults r;
    r.results.assign(o.meshes.size(), std::vector<GlResult>(3, GlResult{{0, 0, 0}, 0}));
    std::vector<std::string> args = {self, "--llvmpipe-child", std::to_string(threads), "--frames",
                                     std::to_string(o.frames), "--screen",
                                     std::to_string(o.width) + "x" + std::to_string(o.height)};
    for (const BenchMesh& m : o.meshes) args.push_back("@" + std::to_string(m.kind) + ":" + m.path);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LP_NUM_THREADS=", 15) && std::strncmp(*e, "GALLIUM_DRIVER=", 15)) env.push_back(*e);
    env.push_back("LP_NUM_THREADS=" + std::to_string(threads));
    env.push_back("GALLIUM_DRIVER=llvmpipe");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return r;
    }
    std::FILE* in = fdopen(pipeFds[0], "r");
    char line[1024];
    while (in && std::fgets(line, sizeof line, in)) {
        if (!std::strncmp(line, "renderer ", 9)) {
            r.renderer = line + 9;
            while (!r.renderer.empty() && (r.renderer.back() == '\n' || r.renderer.back() == '\r'))
                r.renderer.pop_back();
            continue;
        }
        size_t mesh = 0;
        int kind = 0;
        GlResult g{};
        if (std::sscanf(line, "result %zu %d %lf %lf %lf %u", &mesh, &kind, &g.times.medianMs, &g.times.minMs,
                        &g.times.maxMs, &g.covered) == 6 &&
            mesh < r.results.size() && kind >= 0 && kind < 3)
            r.results[mesh][kind] = g;
    }
    if (in) std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Targets for the two tori: our time at most this fraction of llvmpipe's.
struct Target {
    double oneThread, allThreads;
};

struct OurResult {
    FrameTimes times;
    uint32_t covered;
};
using OurResults = std::vector<std::vector<OurResult>>;   // [mesh][kind]

const int ourModes[3] = {1, 2, 5};

// Our modes 1, 2 and 5 on every mesh; false when no buffers.
bool measureOurs(const Options& o, OurResults& ours) {
    ours.assign(o.meshes.size(), std::vector<OurResult>(3, OurResult{{0, 0, 0}, 0}));
    if (!startBenchSession(o.width, o.height)) return false;
    for (size_t mi = 0; mi < o.meshes.size(); ++mi) {
        if (!loadMesh(o.meshes[mi])) continue;
        for (int kind = 0; kind < 3; ++kind) {
            viewState.renderMode = static_cast<RenderMode>(ourModes[kind]);
            const FrameTimes t = timeFrames(o.frames, meshScale(o.meshes[mi]));
            ours[mi][kind] = {t, countCoveredPixels()};
        }
    }
    endBenchSession();
    return true;
}

// Keeps, cell by cell, the run with the lower median: on a machine that other
// work shares, the least disturbed run of each side is the fairer figure.
void keepFaster(FrameTimes& kept, const FrameTimes& next) {
    if (kept.medianMs == 0 || next.medianMs < kept.medianMs) kept = next;
}

int runParent(const Options& o, const char* argv0) {
    const std::string self = selfPath(argv0);
    const int allThreads = int(std::thread::hardware_concurrency());
    ChildResults one, all;
    OurResults ours;
    for (int run = 0; run < o.runs; ++run) {
        ChildResults runOne, runAll;
        if (o.oursOnly) {
            runOne.results.assign(o.meshes.size(), std::vector<GlResult>(3, GlResult{{1, 1, 1}, 0}));
            runOne.ok = true;
            runAll = runOne;
        } else {
            std::fprintf(stderr, "vs_llvmpipe: run %d, llvmpipe on one thread...\n", run + 1);
            runOne = runChild(self, o, 0);
            std::fprintf(stderr, "vs_llvmpipe: run %d, llvmpipe on %d threads...\n", run + 1, allThreads);
            runAll = runChild(self, o, allThreads);
        }
        if (!runOne.ok || !runAll.ok) {
            std::fprintf(stderr, "vs_llvmpipe: an llvmpipe run failed\n");
            return 1;
        }
        std::fprintf(stderr, "vs_llvmpipe: run %d, our modes 1, 2, 5 on one thread...\n", run + 1);
        OurResults runOurs;
        if (!measureOurs(o, runOurs)) return 1;
        if (run == 0) {
            one = runOne;
            all = runAll;
            ours = runOurs;
            continue;
        }
        for (size_t mi = 0; mi < o.meshes.size(); ++mi)
            for (int kind = 0; kind < 3; ++kind) {
                keepFaster(one.results[mi][kind].times, runOne.results[mi][kind].times);
                keepFaster(all.results[mi][kind].times, runAll.results[mi][kind].times);
                keepFaster(ours[mi][kind].times, runOurs[mi][kind].times);
            }
    }

    setScreenGeometry(o.width, o.height);
    std::printf("vs_llvmpipe: picture %d x %d (screen %d x %d), %ld frames, median ms per frame, the lower of %d runs\n",
                screen.screenWidth, screen.viewHeight, screen.screenWidth, screen.screenHeight, o.frames, o.runs);
    std::printf("llvmpipe: %s; one thread = LP_NUM_THREADS=0, all = LP_NUM_THREADS=%d\n\n", one.renderer.c_str(),
                allThreads);
    std::printf("%-28s %6s  %-10s %8s %9s %9s %8s %8s  %9s %9s\n", "mesh", "faces", "mode", "ours", "llvm 1T",
                "llvm all", "1T ratio", "all ratio", "px ours", "px llvm");
    const char* const kindNames[3] = {"flat", "smooth", "texture"};
    bool allMet = true;
    for (size_t mi = 0; mi < o.meshes.size(); ++mi) {
        const BenchMesh& mesh = o.meshes[mi];
        if (!loadMesh(mesh)) {
            std::printf("%-28s unreadable\n", mesh.name.c_str());
            continue;
        }
        const uint32_t faces = meshStore.faceCount;
        const Target* target = nullptr;
        static const Target small{0.25, 0.5}, large{1.0 / 3.0, 1.0};
        if (mesh.kind == 1) target = &small;
        if (mesh.kind == 2) target = &large;
        for (int kind = 0; kind < 3; ++kind) {
            const OurResult& our = ours[mi][kind];
            const GlResult& g1 = one.results[mi][kind];
            const GlResult& ga = all.results[mi][kind];
            const double r1 = our.times.medianMs / g1.times.medianMs, ra = our.times.medianMs / ga.times.medianMs;
            std::string verdict;
            if (target) {
                const bool met = r1 <= target->oneThread && ra < target->allThreads;
                allMet = allMet && met;
                verdict = met ? "  met" : "  MISSED";
            }
            char modeName[16];
            std::snprintf(modeName, sizeof modeName, "%d %s", ourModes[kind], kindNames[kind]);
            std::printf("%-28s %6u  %-10s %8.3f %9.3f %9.3f %8.3f %8.3f  %9u %9u%s\n", kind ? "" : mesh.name.c_str(),
                        faces, modeName, our.times.medianMs, g1.times.medianMs, ga.times.medianMs, r1, ra,
                        our.covered, g1.covered, verdict.c_str());
        }
    }
    std::printf("\ntargets: torus 2,000 at most 1/4 of llvmpipe on one thread and below 1/2 of llvmpipe on all;\n"
                "torus 65,000 at most 1/3 and below 1: %s\n\n",
                allMet ? "all met" : "NOT all met");
    return 0;
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "vs_llvmpipe: %s\nusage: vs_llvmpipe [--frames N] [--runs R] [--screen WxH] [--ours-only] [FILE...]\n", why);
    std::exit(2);
}

Options parseOptions(int argc, char** argv) {
    Options o;
    bool childMeshes = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage((a + " needs a value").c_str());
            return argv[++i];
        };
        if (a == "--frames") {
            o.frames = std::atol(value().c_str());
            if (o.frames < 1) usage("--frames needs a positive number");
        } else if (a == "--screen") {
            const std::string v = value();
            if (std::sscanf(v.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < minScreenWidth ||
                o.height < minScreenHeight || o.width > maxScreenWidth || o.height > maxScreenHeight)
                usage("--screen needs WIDTHxHEIGHT");
        } else if (a == "--runs") {
            o.runs = std::atoi(value().c_str());
            if (o.runs < 1) usage("--runs needs a positive number");
        } else if (a == "--ours-only") {
            o.oursOnly = true;
        } else if (a == "--llvmpipe-child") {
            o.childThreads = std::atoi(value().c_str());
        } else if (a.size() >= 3 && a[0] == '@' && a[2] == ':') {
            // A mesh handed to a child: @KIND:PATH.
            childMeshes = true;
            const int kind = a[1] - '0';
            const std::string path = a.substr(3);
            const bool torus = kind == 1 || kind == 2;
            const char* const names[3] = {"heart object", "torus 2,000 faces", "torus 65,000 faces"};
            o.meshes.push_back({kind < 3 ? names[kind] : baseName(path), path, kind, torus});
        } else if (!a.empty() && a[0] == '-') {
            usage(("unknown option " + a).c_str());
        } else {
            files.push_back(a);
        }
    }
    if (childMeshes) return o;
    o.meshes.push_back({"heart object", "", 0, false});
    o.meshes.push_back({"torus 2,000 faces", "", 1, true});
    o.meshes.push_back({"torus 65,000 faces", "", 2, true});
    if (files.empty())
        for (const char* f : defaultFiles) files.push_back(std::string(KALVORIA_BENCH_DATA_DIR) + "/" + f);
    for (const std::string& f : files) o.meshes.push_back({baseName(f), f, 3, false});
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    return o.childThreads >= 0 ? runLlvmpipeChild(o) : runParent(o, argv[0]);
}
