// Our render modes 1, 2 and 5 against Mesa's llvmpipe, the software
// rasteriser a user would otherwise pick, on the same meshes at the same size.
//
//   vs_llvmpipe [--frames N] [--screen WxH] [FILE...]
//
// Meshes: the heart object, a torus of 2,000 and one of 65,000 faces (sized to
// two thirds of the picture height), and the object files given (by default a
// few from the test data). Each mesh is loaded into the mesh store and
// prepared as the program does it; llvmpipe gets the same positions, normals,
// texture coordinates and faces, the same rotation, scale and shift each
// frame, and a picture of the same size (screenWidth x viewHeight):
//
//   ours        renderFrame alone: clear, transform, every face; on one
//               thread and on the program's default threads
//   flat        GL_FLAT shading
//   smooth      GL_SMOOTH shading
//   texture     our 512 x 512 texture map, GL_NEAREST, GL_REPLACE
//
// both with a depth test GL_LESS and a clear of colour and depth every frame,
// glFinish closing each frame. llvmpipe's geometry goes the fastest of three
// ways for each case, measured first: client arrays (glDrawElements) with
// three fixed-function lights, a display list of the same, or immediate mode
// with fixed colours (each vertex's colour from our light map at the start
// pose, no lighting), which spares llvmpipe its lighting.
//
// llvmpipe reads its thread count (LP_NUM_THREADS) once, when its context is
// made, so each of its two settings, one thread (LP_NUM_THREADS=0: it
// rasterises on the calling thread) and every core, runs in a child process
// of its own. Inside a child the two renderers draw the same poses in
// alternating blocks of 10 frames (llvmpipe, ours on one thread, ours on the
// default threads, the order turned round every other block), so both meet
// the same load of a shared machine; each block starts with an untimed frame
// of its side, so that no side's time holds the switch from the other
// renderer; each block's time is set against the llvmpipe block beside it,
// and the figure is the median of those block ratios. OSMesa appears here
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
#include "pipeline/frame_workers.h"
#include "pipeline/projection.h"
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
    int childThreads = -1;      // >= 0: this is an llvmpipe child
    uint32_t oursThreads = 1;   // the program's default threads, or --ours-threads N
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

constexpr int blockFrames = 10;
constexpr int kindCount = 3;
const int ourModes[kindCount] = {1, 2, 5};
const char* const kindNames[kindCount] = {"flat", "smooth", "texture"};
constexpr int pathCount = 3;
const char* const pathNames[pathCount] = {"arrays", "list", "immediate"};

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

// The current mesh for llvmpipe: texture coordinates in map units, fixed
// colours, and a display list of the client-array draw.
struct GlMesh {
    std::vector<GLfloat> uv;
    std::vector<uint32_t> colours;   // 0xAARRGGBB, the light-map texel of the vertex normal
    GLuint list = 0;
};

void prepareGlMesh(GlMesh& g) {
    const uint32_t vn = meshStore.vertexCount;
    g.uv.resize(2 * size_t(vn));
    g.colours.resize(vn);
    for (uint32_t i = 0; i < vn; ++i) {
        const uint32_t t = meshStore.texCoords[i];
        g.uv[2 * i] = float(int16_t(t & 0xFFFFu)) / float(mapSide);
        g.uv[2 * i + 1] = float(int16_t(t >> 16)) / float(mapSide);
        g.colours[i] = mapTexelAt(LightMap, normalCoordOf(meshStore.vertexNormals[i]));
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Float3), meshStore.vertices);
    glNormalPointer(GL_FLOAT, sizeof(Float3), meshStore.vertexNormals);
    glTexCoordPointer(2, GL_FLOAT, 0, g.uv.data());
    if (g.list) glDeleteLists(g.list, 1);
    g.list = glGenLists(1);
    glNewList(g.list, GL_COMPILE);
    glDrawElements(GL_TRIANGLES, GLsizei(3 * meshStore.faceCount), GL_UNSIGNED_SHORT, meshStore.faces);
    glEndList();
}

// The state of one case on one path: lighting for the array and list paths
// of the shaded kinds, fixed colours for immediate mode, the texture for the third.
void setUpCase(int kind, int path) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    for (int i = 0; i < 3; ++i) glDisable(GL_LIGHT0 + i);
    glShadeModel(kind == 0 ? GL_FLAT : GL_SMOOTH);
    if (kind == 2) glEnable(GL_TEXTURE_2D);
    else if (path != 2) setUpLights();
}

void drawGlFrame(const GlMesh& g, int kind, int path, uint32_t pose, float scale) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const uint32_t angles[3] = {pose & 255u, 0, 0};
    loadModelview(buildRotationMatrix(angles), scale);
    if (path == 0) {
        glDrawElements(GL_TRIANGLES, GLsizei(3 * meshStore.faceCount), GL_UNSIGNED_SHORT, meshStore.faces);
    } else if (path == 1) {
        glCallList(g.list);
    } else {
        glBegin(GL_TRIANGLES);
        for (uint32_t f = 0; f < meshStore.faceCount; ++f) {
            const Face& face = meshStore.faces[f];
            for (uint16_t i : {face.a, face.b, face.c}) {
                if (kind == 2) {
                    glTexCoord2fv(&g.uv[2 * size_t(i)]);
                } else {
                    const uint32_t c = g.colours[i];
                    glColor3ub(GLubyte(c >> 16), GLubyte(c >> 8), GLubyte(c));
                }
                glVertex3fv(&meshStore.vertices[i].x);
            }
        }
        glEnd();
    }
    glFinish();
}

void drawOurFrame(uint32_t pose) {
    viewState.rotationAngles[0] = pose & 255u;
    viewState.rotationAngles[1] = viewState.rotationAngles[2] = 0;
    renderFrame(viewState);
}

// Milliseconds of `blockFrames` frames from pose `first` on, after an untimed
// frame of the pose before. Each side's block follows the other renderer's
// frames, which leave its threads asleep and its data out of the caches, a
// cost of the alternation that neither renderer meets drawing frame after
// frame; the untimed frame keeps it out of both sides' times alike.
template <typename Draw>
double timeBlock(uint32_t first, Draw&& draw) {
    draw(first - 1);
    const Clock::time_point t = Clock::now();
    for (int i = 0; i < blockFrames; ++i) draw(first + uint32_t(i));
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    return summariseTimes(v.data(), long(v.size())).medianMs;
}

// llvmpipe's fastest path for the case: each path in turn for a few blocks,
// the lowest median block kept.
int fastestPath(const GlMesh& g, int kind, float scale, double* pathMs) {
    std::vector<double> blocks[pathCount];
    for (int round = 0; round < 3; ++round)
        for (int path = 0; path < pathCount; ++path) {
            setUpCase(kind, path);   // timeBlock's untimed frame is the path's first, which sets it up
            blocks[path].push_back(timeBlock(uint32_t(round) * blockFrames, [&](uint32_t pose) {
                drawGlFrame(g, kind, path, pose, scale);
            }));
        }
    int best = 0;
    for (int path = 0; path < pathCount; ++path) {
        pathMs[path] = median(blocks[path]) / blockFrames;
        if (pathMs[path] < pathMs[best]) best = path;
    }
    return best;
}

uint32_t countGlPixels(const std::vector<uint32_t>& picture) {
    uint32_t covered = 0;
    for (uint32_t p : picture) covered += (p & 0x00FFFFFFu) != 0;
    return covered;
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

    const uint32_t oursThreads = o.oursThreads;
    GlMesh g;
    for (size_t mi = 0; mi < o.meshes.size(); ++mi) {
        const BenchMesh& mesh = o.meshes[mi];
        if (!loadMesh(mesh)) continue;
        prepareGlMesh(g);
        const float scale = meshScale(mesh) > 0 ? meshScale(mesh) : float(screen.viewHeight / 2);
        resetBenchPose(meshScale(mesh));
        for (int kind = 0; kind < kindCount; ++kind) {
            double pathMs[pathCount];
            const int path = fastestPath(g, kind, scale, pathMs);
            setUpCase(kind, path);
            viewState.renderMode = static_cast<RenderMode>(ourModes[kind]);
            // Untimed first frames of each side.
            drawGlFrame(g, kind, path, 0, scale);
            setFrameThreads(oursThreads);
            drawOurFrame(0);
            setFrameThreads(1);
            drawOurFrame(0);
            std::vector<double> llvm, ourOne, ourMany, ratioOne, ratioMany;
            for (long first = 0, block = 0; first < o.frames; first += blockFrames, ++block) {
                const uint32_t pose = uint32_t(first);
                double l = 0, a = 0, b = 0;
                auto gl = [&] { l = timeBlock(pose, [&](uint32_t p) { drawGlFrame(g, kind, path, p, scale); }); };
                auto one = [&] {
                    setFrameThreads(1);
                    a = timeBlock(pose, drawOurFrame);
                };
                auto many = [&] {
                    setFrameThreads(oursThreads);
                    b = timeBlock(pose, drawOurFrame);
                };
                if (block % 2 == 0) {
                    gl();
                    one();
                    many();
                } else {
                    many();
                    one();
                    gl();
                }
                llvm.push_back(l / blockFrames);
                ourOne.push_back(a / blockFrames);
                ourMany.push_back(b / blockFrames);
                ratioOne.push_back(a / l);
                ratioMany.push_back(b / l);
            }
            // Both pictures of one pose, for their pixel counts.
            drawOurFrame(uint32_t(o.frames - 1));
            const uint32_t oursCovered = countCoveredPixels();
            drawGlFrame(g, kind, path, uint32_t(o.frames - 1), scale);
            std::printf("result %zu %d %d %.6f %.6f %.6f %.6f %.6f %u %u %.6f %.6f %.6f\n", mi, kind, path,
                        median(llvm), median(ourOne), median(ourMany), median(ratioOne), median(ratioMany),
                        countGlPixels(picture), oursCovered, pathMs[0], pathMs[1], pathMs[2]);
            std::fflush(stdout);
        }
    }
    if (g.list) glDeleteLists(g.list, 1);
    OSMesaDestroyContext(context);
    setFrameThreads(1);
    endBenchSession();
    return 0;
}

// ---- the parent ----

struct CaseResult {
    int path = -1;
    double llvmMs = 0, oursOneMs = 0, oursManyMs = 0, ratioOne = 0, ratioMany = 0;
    uint32_t llvmCovered = 0, oursCovered = 0;
    double pathMs[pathCount] = {};
};

struct ChildResults {
    std::string renderer;
    std::vector<std::vector<CaseResult>> results;   // [mesh][kind]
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
    r.results.assign(o.meshes.size(), std::vector<CaseResult>(kindCount));
    std::vector<std::string> args = {self, "--llvmpipe-child", std::to_string(threads), "--ours-threads",
                                     std::to_string(o.oursThreads), "--frames", std::to_string(o.frames),
                                     "--screen", std::to_string(o.width) + "x" + std::to_string(o.height)};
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
        CaseResult c;
        if (std::sscanf(line, "result %zu %d %d %lf %lf %lf %lf %lf %u %u %lf %lf %lf", &mesh, &kind, &c.path,
                        &c.llvmMs, &c.oursOneMs, &c.oursManyMs, &c.ratioOne, &c.ratioMany, &c.llvmCovered,
                        &c.oursCovered, &c.pathMs[0], &c.pathMs[1], &c.pathMs[2]) == 13 &&
            mesh < r.results.size() && kind >= 0 && kind < kindCount)
            r.results[mesh][kind] = c;
    }
    if (in) std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Targets for the two tori, as fractions of llvmpipe's time: ours on one
// thread against llvmpipe on one, ours on the default threads against
// llvmpipe on every core.
struct Target {
    double oneThread, allThreads;
};

int runParent(const Options& o, const char* argv0) {
    const std::string self = selfPath(argv0);
    const int allThreads = int(usableCoreCount());
    std::fprintf(stderr, "vs_llvmpipe: llvmpipe on one thread, against ours...\n");
    const ChildResults one = runChild(self, o, 0);
    std::fprintf(stderr, "vs_llvmpipe: llvmpipe on %d threads, against ours...\n", allThreads);
    const ChildResults all = runChild(self, o, allThreads);
    if (!one.ok || !all.ok) {
        std::fprintf(stderr, "vs_llvmpipe: an llvmpipe run failed\n");
        return 1;
    }

    setScreenGeometry(o.width, o.height);
    std::printf("vs_llvmpipe: picture %d x %d (screen %d x %d), %ld frames a side in blocks of %d, ms per frame\n"
                "(median over the blocks), ratios = median of the block ratios, ours / llvmpipe\n",
                screen.screenWidth, screen.viewHeight, screen.screenWidth, screen.screenHeight, o.frames,
                blockFrames);
    std::printf("llvmpipe: %s; 1T = LP_NUM_THREADS=0, all = LP_NUM_THREADS=%d; ours 1T = --threads 1, "
                "ours NT = --threads %u\n\n",
                one.renderer.c_str(), allThreads, unsigned(o.oursThreads));
    std::printf("%-22s %6s %-9s | %-9s %7s %7s %7s %7s %7s | %-9s %7s %7s %7s %7s %7s | %8s %8s\n", "mesh", "faces",
                "mode", "llvm 1T", "ms", "ours1T", "oursNT", "1T/1T", "NT/1T", "llvm all", "ms", "ours1T", "oursNT",
                "1T/all", "NT/all", "px ours", "px llvm");
    bool allMet = true;
    for (size_t mi = 0; mi < o.meshes.size(); ++mi) {
        const BenchMesh& mesh = o.meshes[mi];
        if (!loadMesh(mesh)) {
            std::printf("%-22s unreadable\n", mesh.name.c_str());
            continue;
        }
        const uint32_t faces = meshStore.faceCount;
        const Target* target = nullptr;
        static const Target small{0.25, 0.15}, large{0.25, 0.10};
        if (mesh.kind == 1) target = &small;
        if (mesh.kind == 2) target = &large;
        for (int kind = 0; kind < kindCount; ++kind) {
            const CaseResult& a = one.results[mi][kind];
            const CaseResult& b = all.results[mi][kind];
            std::string verdict;
            if (target) {
                const bool met = a.ratioOne <= target->oneThread && b.ratioMany <= target->allThreads;
                allMet = allMet && met;
                verdict = met ? "  met" : "  MISSED";
            }
            char modeName[16];
            std::snprintf(modeName, sizeof modeName, "%d %s", ourModes[kind], kindNames[kind]);
            const char* pathA = a.path >= 0 ? pathNames[a.path] : "-";
            const char* pathB = b.path >= 0 ? pathNames[b.path] : "-";
            std::printf("%-22s %6u %-9s | %-9s %7.3f %7.3f %7.3f %7.3f %7.3f | %-9s %7.3f %7.3f %7.3f %7.3f %7.3f | "
                        "%8u %8u%s\n",
                        kind ? "" : mesh.name.c_str(), faces, modeName, pathA, a.llvmMs, a.oursOneMs, a.oursManyMs,
                        a.ratioOne, a.oursManyMs > 0 ? a.ratioMany : 0.0, pathB, b.llvmMs, b.oursOneMs,
                        b.oursManyMs, b.ratioOne, b.ratioMany, b.oursCovered, b.llvmCovered, verdict.c_str());
        }
    }
    std::printf("\nllvmpipe's paths (ms per frame, 1T / all): ");
    for (size_t mi = 0; mi < o.meshes.size(); ++mi)
        if (o.meshes[mi].kind == 1 || o.meshes[mi].kind == 2)
            for (int kind = 0; kind < kindCount; ++kind) {
                std::printf("\n  %-20s %-8s", o.meshes[mi].name.c_str(), kindNames[kind]);
                for (int path = 0; path < pathCount; ++path)
                    std::printf("  %s %.3f / %.3f", pathNames[path], one.results[mi][kind].pathMs[path],
                                all.results[mi][kind].pathMs[path]);
            }
    std::printf("\n\ntargets on both tori: ours on 1 thread at most 1/4 of llvmpipe on 1; ours on the default\n"
                "threads at most 0.15 (2,000 faces) and 0.10 (65,000 faces) of llvmpipe on every core: %s\n\n",
                allMet ? "all met" : "NOT all met");
    return 0;
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "vs_llvmpipe: %s\nusage: vs_llvmpipe [--frames N] [--screen WxH] [--ours-threads N] [FILE...]\n",
                 why);
    std::exit(2);
}

Options parseOptions(int argc, char** argv) {
    Options o;
    o.oursThreads = usableCoreCount() < maxFrameThreads ? usableCoreCount() : maxFrameThreads;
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
        } else if (a == "--ours-threads") {
            o.oursThreads = uint32_t(std::atoi(value().c_str()));
            if (o.oursThreads < 1 || o.oursThreads > maxFrameThreads) usage("--ours-threads needs 1 to 16");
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
    const int code = o.childThreads >= 0 ? runLlvmpipeChild(o) : runParent(o, argv[0]);
    stopFrameWorkers();
    return code;
}
