#include "pipeline/render_frame.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "maps/lights.h"
#include "maps/textures.h"
#include "maths/rotation.h"
#include "mesh/mesh_store.h"
#include "pipeline/frame_workers.h"
#include "pipeline/projection.h"
#include "pipeline/render_modes.h"
#include "pipeline/selection_box.h"
#include "procedural/generators.h"
#include "raster/raster.h"
#include "raster/screen.h"
#include "raster/simple_line.h"
#include "raster/span_simd.h"

namespace {

// The depth clear: as fast as the memory takes it, 64 bytes per step.
void fillWords(uint32_t* words, uint32_t count, uint32_t value) {
    uint32_t i = 0;
#if KALVORIA_SIMD
    // Single words up to a 16-byte boundary, then four stores of four words a step.
    for (; i < count && (reinterpret_cast<uintptr_t>(words + i) & 15u); ++i) words[i] = value;
    const Lanes4 v = Lanes4::splat(static_cast<int32_t>(value));
    for (; i + 16 <= count; i += 16) {
        uint32_t* p = words + i;
        storeAlignedLanes(p, v);
        storeAlignedLanes(p + 4, v);
        storeAlignedLanes(p + 8, v);
        storeAlignedLanes(p + 12, v);
    }
#endif
    for (; i < count; ++i) words[i] = value;
}

// The depth clear of a mode.
uint32_t depthClearWord(RenderMode mode) {
    return renderModeInfo(mode).depth == DepthKind::floating ? floatDepthClear : integerDepthClear;
}

// ---- the clear ----
//
// Every filler, line and point of a frame writes inside the box of the
// frame's screen points (clipped to the view), the selection box inside its
// corners; only a line's pixel in column screenWidth lands in another row,
// at column 0 of the next.
// So a frame clears just the area the frame before may have written: outside
// it the buffers still hold the clear values. Whatever else writes the
// buffers calls forgetLastFrame, and the next frame clears them whole.

// Rows rowBegin .. rowEnd-1 and columns columnBegin .. columnEnd-1 of the view.
struct ViewArea {
    int32_t rowBegin, rowEnd, columnBegin, columnEnd;
};

// The box of a set of screen points, empty while minX > maxX.
struct PointBox {
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    void add(int32_t x, int32_t y) {
        minX = x < minX ? x : minX;
        maxX = x > maxX ? x : maxX;
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
    }
    void add(const PointBox& b) {
        if (b.minX > b.maxX) return;
        add(b.minX, b.minY);
        add(b.maxX, b.maxY);
    }
};

// The box of points first .. end-1, four at a time where the lanes are: x
// and y are the signed 16-bit halves of a point's word.
PointBox boxOfPoints(const uint32_t* points, uint32_t first, uint32_t end) {
    PointBox box;
    uint32_t i = first;
#if KALVORIA_SIMD
    if (end - i >= 4) {
        Lanes4 least = Lanes4::load(points + i), greatest = least;
        for (i += 4; end - i >= 4; i += 4) {
            const Lanes4 p = Lanes4::load(points + i);
            least = minWords(least, p);
            greatest = maxWords(greatest, p);
        }
        for (int k = 0; k < 4; ++k)
            for (const Lanes4& corner : {least, greatest}) {
                const uint32_t p = static_cast<uint32_t>(corner.lane(k).v);
                box.add(screenPointX(p), screenPointY(p));
            }
    }
#endif
    for (; i < end; ++i) box.add(screenPointX(points[i]), screenPointY(points[i]));
    return box;
}

ViewArea wholeView() { return {0, screen.viewHeight, 0, screen.screenWidth}; }

// The area of the view a frame whose screen points lie in `points` may
// write, with its selection box.
ViewArea writtenArea(PointBox points, const SelectionBoxCorners& box) {
    if (box.drawn) {
        points.add(box.x0, box.y0);
        points.add(box.x1, box.y1);
        points.add((box.x0 > box.x1 ? box.x0 : box.x1) + selectionBoxSideWidth - 1, box.y0);
    }
    if (points.minX > points.maxX) return {0, 0, 0, 0};
    ViewArea a = {points.minY, points.maxY + 1, points.minX > 0 ? points.minX : 0, points.maxX + 1};
    // A box reaching column screenWidth takes its rows whole and the row
    // below, where a line's pixel in that column lands.
    if (a.columnEnd > screen.screenWidth) a = {a.rowBegin, a.rowEnd + 1, 0, screen.screenWidth};
    a.rowBegin = a.rowBegin > 0 ? a.rowBegin : 0;
    a.rowEnd = a.rowEnd < screen.viewHeight ? a.rowEnd : screen.viewHeight;
    return a;
}

// What the last frame left in the buffers: `written` holds every word that
// is not its clear value, for the buffers and the screen it was drawn on.
struct LastFrame {
    bool known;   // false: the buffers may hold anything
    const uint32_t* frame;
    const int32_t* depth;
    int32_t width, viewHeight;
    uint32_t depthClear;
    ViewArea written;
};
LastFrame lastFrame;

// The area this frame's clear covers: the last frame's where it was drawn on
// these buffers with this depth clear and then cleared rather than faded,
// else the whole view.
ViewArea areaToClear(const FrameView& view) {
    const LastFrame& l = lastFrame;
    const bool same = l.known && l.frame == FrameBuffer && l.depth == DepthBuffer && l.width == screen.screenWidth &&
                      l.viewHeight == screen.viewHeight && l.depthClear == depthClearWord(view.renderMode);
    return same ? l.written : wholeView();
}

// The box round the selected profile where the source has one.
SelectionBoxCorners frameSelectionBox(const FrameView& view) {
    return isProceduralSource(view.objectSource) ? selectionBoxCorners(view.objectSource, view.selectedProfile)
                                                 : SelectionBoxCorners{};
}

void rememberFrame(const FrameView& view, const PointBox& points, const SelectionBoxCorners& box) {
    // A faded frame leaves words anywhere in the view.
    lastFrame = {!view.trailsEnabled, FrameBuffer,       DepthBuffer, screen.screenWidth, screen.viewHeight,
                 depthClearWord(view.renderMode), writtenArea(points, box)};
}

// Rows begin .. end-1 of area `a` back to the clear values: the depth words
// to the mode's, the frame's to 0 unless the frame fades instead.
void clearArea(const ViewArea& a, int32_t begin, int32_t end, const FrameView& view) {
    begin = begin > a.rowBegin ? begin : a.rowBegin;
    end = end < a.rowEnd ? end : a.rowEnd;
    if (begin >= end || a.columnBegin >= a.columnEnd) return;
    const uint32_t width = static_cast<uint32_t>(screen.screenWidth);
    const uint32_t columns = static_cast<uint32_t>(a.columnEnd - a.columnBegin), depthWord = depthClearWord(view.renderMode);
    // Whole rows in one run.
    const uint32_t rows = columns == width ? 1u : static_cast<uint32_t>(end - begin);
    const uint32_t words = columns == width ? static_cast<uint32_t>(end - begin) * width : columns;
    for (uint32_t r = 0; r < rows; ++r) {
        const size_t first = size_t(static_cast<uint32_t>(begin) + r) * width + static_cast<uint32_t>(a.columnBegin);
        if (!view.trailsEnabled) std::memset(FrameBuffer + first, 0, size_t(words) * 4);
        fillWords(reinterpret_cast<uint32_t*>(DepthBuffer) + first, words, depthWord);
    }
}

// The group count and the first pixel of the row cleared after the groups.
struct FadeExtent {
    uint32_t groups;
    uint32_t width;
};

FadeExtent fadeExtent() {
    uint32_t w = screen.screenWidth;
    uint32_t rows = screen.viewHeight >= 4 ? screen.viewHeight - 4u : 0u;
    return {w * rows / 4, w};
}

// One group of four pixels from its neighbour groups, the lane type's width
// at a time: below and right as the previous frame left them, above and left
// already faded. A pixel reads nothing of its own group, so every width gives
// the same bits, and `out` may be the group itself.
template <typename L>
inline void fadeGroup(const uint32_t* below, const uint32_t* above, const uint32_t* left, const uint32_t* right,
                      uint32_t* out) {
    for (int k = 0; k < 4; k += L::width) {
        const L vertical = averageBytes(L::load(below + k), L::load(above + k));
        const L horizontal = averageBytes(L::load(left + k), L::load(right + k));
        storeLanes(out + k, decrementBytes(averageBytes(vertical, horizontal)));
    }
}

// The build's lanes: four where there are.
#if KALVORIA_SIMD
using FadeLanes = Lanes4;
#else
using FadeLanes = Lane1;
#endif

// One pass over the groups in order, in place.
template <typename L> void fadeOnePass() {
    uint32_t* p = FrameBuffer;
    const FadeExtent e = fadeExtent();
    const uint32_t w = e.width;
    std::memset(p, 0, w * 4);
    for (uint32_t g = 0; g < e.groups; ++g) {
        uint32_t* x = p + w + 4 * g;
        fadeGroup<L>(x + w, x - w, x - 4, x + 4, x);
    }
    std::memset(p + w + 4 * e.groups, 0, w * 4);
}

// The rounded values of every vertex of this frame, worked out once per vertex
// rather than once for each face that uses it, and the flat modes' face
// colours; only the ones the current mode reads are filled.
struct FrameVertexValues {
    uint32_t points[maxMeshVertices];         // ScreenPoint
    int16_t depths[maxMeshVertices];          // z16
    uint32_t normalCoords[maxMeshVertices];   // NormalCoord
    uint32_t colours[maxMeshVertices];        // vertexColour, the LightMap texel at the NormalCoord
    uint32_t faceColours[maxMeshFaces];       // the flat modes' face colours
};
FrameVertexValues frameVertexValues;

// Vertices first .. end-1: their rounded values, and those the mode needs.
// Their screen points lie in the box returned.
PointBox computeVertexValues(RenderMode mode, uint32_t first, uint32_t end) {
    FrameVertexValues& fv = frameVertexValues;
    const Float3* vv = meshStore.viewVertices;
    uint32_t i = first;
#if KALVORIA_SIMD
    for (; end - i >= 4; i += 4) screenPointsOfFour(vv + i, fv.points + i, fv.depths + i);
#endif
    for (; i < end; ++i) {
        fv.points[i] = screenPointOf(vv[i]);
        fv.depths[i] = z16Of(vv[i]);
    }
    const PointBox box = boxOfPoints(fv.points, first, end);
    const uint8_t needs = renderModeInfo(mode).needs;
    if (!(needs & (needsNormalCoord | needsVertexColour))) return box;
    const Float3* vn = meshStore.viewNormals;
    i = first;
#if KALVORIA_SIMD
    for (; end - i >= 4; i += 4) normalCoordsOfFour(vn + i, fv.normalCoords + i);
#endif
    for (; i < end; ++i) fv.normalCoords[i] = normalCoordOf(vn[i]);
    if (!(needs & needsVertexColour)) return box;
    // The texels' indices, then the texels in a loop of their own, whose
    // reads, most of them misses, overlap one another.
    for (i = first; i < end; ++i) fv.colours[i] = mapTexelIndex(fv.normalCoords[i]);
    for (i = first; i < end; ++i) fv.colours[i] = LightMap[fv.colours[i]];
    return box;
}

// Faces first .. end-1: the flat modes' colours (the face's LightMap texel,
// top byte 0xFF), in loops of their own: first every texel's index, four faces
// at a time where the lanes are, then the texels, whose reads, most of them
// misses, then overlap one another instead of each waiting in a face's
// arithmetic.
void computeFaceColours(RenderMode mode, uint32_t first, uint32_t end) {
    if (!(renderModeInfo(mode).needs & needsFaceColour)) return;
    uint32_t* const colours = frameVertexValues.faceColours;
    const Float3* const normals = meshStore.viewNormals;
    uint32_t f = first;
#if KALVORIA_SIMD
    if (spanPath == SpanPath::simd)
        for (; f + 4 <= end; f += 4) storeLanes(colours + f, faceNormalIndicesOfFour(normals, meshStore.faces + f));
#endif
    for (; f < end; ++f) colours[f] = faceNormalIndex(normals, meshStore.faces[f]);
    for (f = first; f < end; ++f) colours[f] = LightMap[colours[f]] | 0xFF000000u;
}

// Mode 0: the face's vertices in order, stopping at the first one off the
// picture; row 0 and column 0 are never plotted. Only the target's band is
// written.
void plotFaceVertices(const Face& face, const RasterTarget& t) {
    const uint16_t idx[3] = {face.a, face.b, face.c};
    for (uint16_t i : idx) {
        uint32_t sp = frameVertexValues.points[i];
        int32_t x = screenPointX(sp), y = screenPointY(sp);
        if (y <= 0 || y >= screen.viewHeight || x <= 0 || x >= screen.screenWidth) return;
        if (y < t.rowBegin || y >= t.rowEnd) continue;
        FrameBuffer[static_cast<uint32_t>(y) * screen.screenWidth + static_cast<uint32_t>(x)] = 0xFFFFFFFFu;
    }
}

// Mode 13: the edge a-b, skipped when any end is off the picture; an end on
// x = screenWidth or y = viewHeight is still drawn. Into the line target
// the caller has set.
void drawFaceEdge(uint32_t pa, uint32_t pb) {
    int32_t xa = screenPointX(pa), ya = screenPointY(pa);
    int32_t xb = screenPointX(pb), yb = screenPointY(pb);
    if (xa < 0 || ya < 0 || xb < 0 || yb < 0) return;
    if (ya > screen.viewHeight || yb > screen.viewHeight) return;
    if (xa > screen.screenWidth || xb > screen.screenWidth) return;
    drawSimpleLine(xa, ya, xb, yb);
}

// Faces first .. end-1 through fill(faceIndex, a, b, c), each vertex made as
// the filler of the current mode takes it.
template <typename Make, typename Fill>
void forEachFace(uint32_t first, uint32_t end, Make&& make, Fill&& fill) {
    for (uint32_t f = first; f < end; ++f) {
        const Face& face = meshStore.faces[f];
        fill(f, make(face.a), make(face.b), make(face.c));
    }
}

// A vertex's LightMap colour (its vertexColour) split into channels.
ColourChannels vertexChannels(uint16_t i) { return colourChannels(frameVertexValues.colours[i]); }
uint32_t pointOf(uint16_t i) { return frameVertexValues.points[i]; }
int16_t depthOf(uint16_t i) { return frameVertexValues.depths[i]; }
uint32_t normalCoordAt(uint16_t i) { return frameVertexValues.normalCoords[i]; }
uint32_t texCoordAt(uint16_t i) { return meshStore.texCoords[i]; }
const uint32_t* normalCoords() { return frameVertexValues.normalCoords; }
const uint32_t* texCoords() { return meshStore.texCoords; }
FaceMaps faceMaps() { return {EnvironmentMap, TextureMap, BumpSlopeMap, framedOrigin(FramedEnvironmentMap)}; }
const uint32_t* environmentMap() { return EnvironmentMap; }
const uint32_t* textureMap() { return TextureMap; }

void drawNodes(const RasterTarget& t, uint32_t first, uint32_t end) {
    for (uint32_t f = first; f < end; ++f) plotFaceVertices(meshStore.faces[f], t);
}

// The frame's vertex arrays.
VertexArrays frameVertexArrays() {
    const FrameVertexValues& fv = frameVertexValues;
    return {fv.points, fv.depths, fv.colours, fv.normalCoords, meshStore.texCoords};
}
void drawFlat(const RasterTarget& t, uint32_t first, uint32_t end) {
    fillFlatTriangles(t, frameVertexArrays(), meshStore.faces, first, end, frameVertexValues.faceColours);
}
void drawGouraud(const RasterTarget& t, uint32_t first, uint32_t end) {
    fillGouraudTriangles(t, frameVertexArrays(), meshStore.faces, first, end);
}
template <const uint32_t* coords(), const uint32_t* map()>
void drawMapped(const RasterTarget& t, uint32_t first, uint32_t end) {
    fillMappedTriangles(t, frameVertexArrays(), meshStore.faces, first, end, coords(), map());
}
void drawBump(const RasterTarget& t, uint32_t first, uint32_t end) {
    fillBumpTriangles(t, frameVertexArrays(), meshStore.faces, first, end, faceMaps());
}
void drawGouraudTexture(const RasterTarget& t, uint32_t first, uint32_t end) {
    fillGouraudTextureTriangles(t, frameVertexArrays(), meshStore.faces, first, end, faceMaps());
}
void drawDoubleTexture(const RasterTarget& t, uint32_t first, uint32_t end) {
    fillDoubleTextureTriangles(t, frameVertexArrays(), meshStore.faces, first, end, faceMaps());
}
void drawBumpTexture(const RasterTarget& t, uint32_t first, uint32_t end) {
    fillBumpTextureTriangles(t, frameVertexArrays(), meshStore.faces, first, end, faceMaps());
}
// The depth buffer holds floats in this mode: the projected z, not rounded.
void drawFloatDepthFlat(const RasterTarget& t, uint32_t first, uint32_t end) {
    forEachFace(
        first, end, [](uint16_t i) { return FloatDepthVertex{pointOf(i), meshStore.viewVertices[i].z}; },
        [&t](uint32_t f, const FloatDepthVertex& a, const FloatDepthVertex& b, const FloatDepthVertex& c) {
            fillFlatTriangleFloatDepth(t, a, b, c, frameVertexValues.faceColours[f]);
        });
}

// The line modes draw the edge a-b, handing over end b first. The ends: x
// before y, then z16 and the vertex's LightMap colour or its map coordinate.
GouraudLineEnd gouraudLineEnd(uint16_t i) {
    const ColourChannels s = vertexChannels(i);
    const uint32_t p = pointOf(i);
    return {screenPointX(p), screenPointY(p), depthOf(i), s.red, s.green, s.blue};
}
void drawGouraudLines(const RasterTarget& t, uint32_t first, uint32_t end) {
    for (uint32_t f = first; f < end; ++f) {
        const Face& face = meshStore.faces[f];
        drawGouraudLine(t, gouraudLineEnd(face.b), gouraudLineEnd(face.a));
    }
}
template <uint32_t (*coordAt)(uint16_t), const uint32_t* map()>
void drawTexturedLines(const RasterTarget& t, uint32_t first, uint32_t end) {
    auto lineEnd = [](uint16_t i) {
        const uint32_t p = pointOf(i), coord = coordAt(i);
        return TexturedLineEnd{screenPointX(p), screenPointY(p), depthOf(i), mapCoordU(coord), mapCoordV(coord)};
    };
    for (uint32_t f = first; f < end; ++f) {
        const Face& face = meshStore.faces[f];
        drawTexturedLine(t, lineEnd(face.b), lineEnd(face.a), map());
    }
}
void drawSimpleLines(const RasterTarget&, uint32_t first, uint32_t end) {
    setLineTarget(FrameBuffer, screen.screenWidth, lineGreen);
    for (uint32_t f = first; f < end; ++f) {
        const Face& face = meshStore.faces[f];
        drawFaceEdge(pointOf(face.a), pointOf(face.b));
    }
}

// ---- the frame in bands ----
//
// With more than one thread the frame is drawn by runFrameJob in three
// phases, the first two of two shares (items) per thread:
//   1. vertices: each share transforms a range of vertices and works out
//      their values; with trails, it copies a range of the previous picture;
//   2. faces: each share works out a range of faces' colours and the rows
//      each face may write, sorts the faces into the bands they touch,
//      keeping face order, and adds up what the faces cost on each row;
//      with trails, each thread's first share fades a run of the picture
//      (below);
//   3. bands, several per thread, taken two at a time where they are
//      consecutive: each clears its rows and draws its faces in face order,
//      then the selection box, every writer clipped to the band's rows.
// The bands are cut from the costs the frame before added up (a frame
// turns little from the last), so that the faces are sorted as soon as
// their rows are known: each band adds up the costs of its rows once it is
// drawn, and the first vertex share of the next frame cuts its bands from
// them, off the path of the bands' drawing.
// A pixel lies in one band, and there gets the writes of the one-thread
// frame in the same order, so every frame and depth word is the same,
// however the bands are cut.

// The bands' costs, in flat-shaded pixels: a face's row costs its set-up and
// its pixels (the mode's pixelCost each), a row's clear about one for every
// 16 pixels.
constexpr uint32_t faceRowCost = 8;
constexpr uint32_t clearedRowCost(uint32_t width) { return width / 16 + 1; }
// The faces whose cost is worked out: one in this many.
constexpr uint32_t costSampleStride = 4;

// Bands per thread: more bands than threads, so that a thread held up (by
// other work on the machine, or a late start) leaves some of its bands to the
// others, and an unequal estimate of the bands' cost evens out.
constexpr uint32_t bandsPerThread = 4;
constexpr uint32_t maxFrameBands = maxPhaseItems;

// A run of consecutive faces of one band.
struct FaceRun {
    uint16_t first, end;
};

// The picture cut into bands: band b is rows begin[b] .. begin[b+1]-1, the
// last reaching down to the buffers' end; made for a band count and a screen.
struct BandCut {
    uint32_t bands;
    int32_t viewHeight, screenHeight;
    int32_t begin[maxFrameBands + 1];
    uint8_t bandOfRow[maxScreenHeight];
};

struct BandedFrame {
    uint32_t threads, shares, bands;
    FrameView view;
    Matrix3 rotation, scaled;
    Float3 offset;
    // Per share: a face's cost per row added where its rows start and taken
    // off past their end (modulo 2^32; the sums over a row fit).
    uint32_t coverSteps[maxPhaseItems][maxScreenHeight + 1];
    // The steps of every share at a row of the view, added up by the band
    // that drew the row, and the frame they come from: its band count and
    // screen (no bands: none yet).
    uint32_t rowSteps[maxScreenHeight];
    // What the estimate misses (a face's set-up against its pixels, the
    // maps' misses, a core's speed): per row a factor on its estimated cost,
    // from how long each run of bands took to draw against its estimate; a
    // run's ticks kept at its first band, its end band in runEnd.
    float rowScale[maxScreenHeight];
    float bandEstimate[maxFrameBands];
    int64_t bandTicks[maxFrameBands];
    uint8_t runEnd[maxFrameBands];
    uint32_t stepsBands;
    int32_t stepsViewHeight, stepsScreenHeight;
    // This frame's bands, cut in the vertex phase from the steps when they
    // fit it (cutFromSteps), else evenly before the frame starts.
    BandCut cut;
    bool cutFromSteps;
    // Band b's faces in face order: share s's runs from index shareBegin(faceCount, s), runCount[s][b] of them.
    FaceRun runs[maxFrameBands][maxMeshFaces];
    uint32_t runCount[maxPhaseItems][maxFrameBands];
    // The area the bands clear, each vertex share's box of screen points,
    // and the selection box, worked out once the vertices are.
    ViewArea clear;
    PointBox pointBoxes[maxPhaseItems];
    SelectionBoxCorners selection;
    // The fade: the previous picture, and per run the frame whose run is final.
    uint32_t* previousPicture;
    size_t previousPictureWords;
    uint32_t fadeRuns;
    uint32_t frameSerial;
    FrameSignal fadeFinal[maxFrameThreads];
};
BandedFrame banded;

uint32_t shareBegin(uint32_t count, uint32_t share, uint32_t shares) {
    return static_cast<uint32_t>(uint64_t(count) * share / shares);
}

// ---- the fade in runs ----
//
// The fade is one chain: each group reads the group before it, already
// faded. The picture's groups are cut into runs; each run is first faded
// at once with the others from a guess of what lies before it (the previous
// picture there), then, once the run before is final, faded again from its
// start until ceil(W / 4) groups in a row come out as they are: from there
// on every group read what the chain gives it, since a group reads nothing
// further back than one row (W pixels). Where the guess was wrong the
// difference fades out within a few rows, and in a black picture at once.
// Below and right always come from the copy of the previous picture.

uint32_t fadeLookback() { return (static_cast<uint32_t>(screen.screenWidth) + 3) / 4; }

// The runs the fade is cut into: each at least a row and a group longer than
// what it looks back, so that its guess lies wholly before it.
uint32_t fadeRunCount(uint32_t shares) {
    const uint32_t groups = fadeExtent().groups;
    const uint32_t longest = groups / (fadeLookback() + 2);
    if (!banded.previousPicture) return 1;
    return shares < longest ? shares : (longest > 0 ? longest : 1);
}

// The words the fade reads: rows 0 .. viewHeight-3.
uint32_t fadeWords() {
    const FadeExtent e = fadeExtent();
    return 2 * e.width + 4 * e.groups;
}

void fadeRun(uint32_t run, uint32_t runs) {
    uint32_t* p = FrameBuffer;
    const uint32_t* old = banded.previousPicture;
    const FadeExtent e = fadeExtent();
    const uint32_t w = e.width;
    const uint32_t first = shareBegin(e.groups, run, runs), end = shareBegin(e.groups, run + 1, runs);
    if (run == 0) std::memset(p, 0, w * 4);
    // The guess: where above or left lie before the run, the previous picture.
    const uint32_t runStart = w + 4 * first;
    uint32_t g = first;
    if (run > 0) {
        const uint32_t headEnd = first + fadeLookback() < end ? first + fadeLookback() : end;
        for (; g < headEnd; ++g) {
            const uint32_t x = w + 4 * g;
            uint32_t above[4], left[4];
            for (uint32_t k = 0; k < 4; ++k) {
                above[k] = x - w + k < runStart ? old[x - w + k] : p[x - w + k];
                left[k] = x - 4 + k < runStart ? old[x - 4 + k] : p[x - 4 + k];
            }
            fadeGroup<FadeLanes>(old + x + w, above, left, old + x + 4, p + x);
        }
    }
    for (; g < end; ++g) {
        const uint32_t x = w + 4 * g;
        fadeGroup<FadeLanes>(old + x + w, p + x - w, p + x - 4, old + x + 4, p + x);
    }
    if (run + 1 == runs) std::memset(p + w + 4 * e.groups, 0, w * 4);
}

// Once the run before is final: again from the run's start, until the
// groups come out as they are.
void settleFadeRun(uint32_t run, uint32_t runs) {
    if (run > 0) {
        const uint32_t serial = banded.frameSerial;
        FrameSignal& before = banded.fadeFinal[run - 1];
        for (uint32_t seen; (seen = before.value.load(std::memory_order_acquire)) != serial;)
            waitFrameSignal(before, seen);
        uint32_t* p = FrameBuffer;
        const uint32_t* old = banded.previousPicture;
        const FadeExtent e = fadeExtent();
        const uint32_t w = e.width;
        const uint32_t first = shareBegin(e.groups, run, runs), end = shareBegin(e.groups, run + 1, runs);
        uint32_t unchanged = 0;
        for (uint32_t g = first; g < end; ++g) {
            const uint32_t x = w + 4 * g;
            uint32_t faded[4];
            fadeGroup<FadeLanes>(old + x + w, p + x - w, p + x - 4, old + x + 4, faded);
            if (std::memcmp(faded, p + x, sizeof faded) != 0) {
                std::memcpy(p + x, faded, sizeof faded);
                unchanged = 0;
            } else if (++unchanged >= fadeLookback()) {
                break;
            }
        }
    }
    setFrameSignal(banded.fadeFinal[run], banded.frameSerial);
}

// The copy of the previous picture, made once for each screen size.
void keepPreviousPictureStorage() {
    const size_t words = size_t(screen.screenWidth) * screen.screenHeight;
    if (banded.previousPicture && banded.previousPictureWords == words) return;
    std::free(banded.previousPicture);
    banded.previousPicture = static_cast<uint32_t*>(std::malloc(words * 4));
    banded.previousPictureWords = banded.previousPicture ? words : 0;
}

// ---- the phases ----

void cutBandsFromSteps();

void transformShare(uint32_t share, uint32_t shares) {
    const uint32_t first = shareBegin(meshStore.vertexCount, share, shares);
    const uint32_t end = shareBegin(meshStore.vertexCount, share + 1, shares);
    transformPoints(banded.rotation, meshStore.vertexNormals + first, meshStore.viewNormals + first, end - first);
    transformAndShiftPoints(banded.scaled, meshStore.vertices + first, meshStore.viewVertices + first, end - first,
                            banded.offset);
    banded.pointBoxes[share] = computeVertexValues(banded.view.renderMode, first, end);
    if (share == 0 && banded.cutFromSteps) cutBandsFromSteps();
    if (banded.view.trailsEnabled && banded.fadeRuns > 1) {
        const uint32_t words = fadeWords();
        const uint32_t from = shareBegin(words, share, shares), to = shareBegin(words, share + 1, shares);
        std::memcpy(banded.previousPicture + from, FrameBuffer + from, size_t(to - from) * 4);
    }
}

// The modes that fill triangles: those whose pixels cost something (points
// and lines cost about their set-up alone).
bool fillsTriangles(RenderMode mode) { return renderModeInfo(mode).pixelCost > 0; }

// Each face of the share into the runs of the bands holding the rows it may
// write, limited to the buffers: a triangle's rows y0 .. y2-1 of the view,
// without row y0 when only one vertex lies on it (the walk draws nothing
// there); for points and lines every row between the vertices' (a line's
// pixel in column screenWidth lies in the row below). A band a face cannot
// write to would only set up its walk for nothing. And the face's cost on
// the rows it covers.
void sortFaceShare(uint32_t share, uint32_t shares) {
    const uint32_t first = shareBegin(meshStore.faceCount, share, shares);
    const uint32_t end = shareBegin(meshStore.faceCount, share + 1, shares);
    const int32_t viewHeight = screen.viewHeight, lastBufferRow = screen.screenHeight - 1;
    const float width = float(screen.screenWidth);
    const uint32_t pixelCost = renderModeInfo(banded.view.renderMode).pixelCost;
    const bool triangles = fillsTriangles(banded.view.renderMode);
    const uint8_t* bandOfRow = banded.cut.bandOfRow;
    uint32_t* cover = banded.coverSteps[share];
    std::memset(cover, 0, (size_t(viewHeight) + 1) * 4);
    uint32_t count[maxFrameBands] = {};
    const uint32_t* points = frameVertexValues.points;
    for (uint32_t f = first; f < end; ++f) {
        const Face& face = meshStore.faces[f];
        const uint32_t pa = points[face.a], pb = points[face.b], pc = points[face.c];
        const int32_t ya = screenPointY(pa), yb = screenPointY(pb), yc = screenPointY(pc);
        int32_t lo = ya < yb ? ya : yb, hi = ya < yb ? yb : ya;
        lo = yc < lo ? yc : lo;
        hi = yc > hi ? yc : hi;
        const int32_t top = lo > 0 ? lo : 0;
        int32_t firstRow = top, lastRow = hi + 1 < lastBufferRow ? hi + 1 : lastBufferRow;
        if (triangles) {
            const int32_t onTop = (ya == lo) + (yb == lo) + (yc == lo);
            firstRow = onTop == 1 && lo + 1 > top ? lo + 1 : top;
            lastRow = hi - 1 < viewHeight - 1 ? hi - 1 : viewHeight - 1;
        }
        if (lastRow < firstRow) continue;
        for (uint32_t b = bandOfRow[firstRow], lastBand = bandOfRow[lastRow]; b <= lastBand; ++b) {
            FaceRun* runs = banded.runs[b] + first;
            if (count[b] && runs[count[b] - 1].end == f)
                ++runs[count[b] - 1].end;
            else
                runs[count[b]++] = {static_cast<uint16_t>(f), static_cast<uint16_t>(f + 1)};
        }
        // The rows a triangle covers, lo .. hi-1, each with the triangle's
        // mean span (its area over its height, at most a row); of one face
        // in costSampleStride, standing for the faces around it, which
        // gives the cut as good an estimate for a fraction of the work.
        const int32_t coverEnd = hi < viewHeight ? hi : viewHeight;
        if (f % costSampleStride == 0 && top < coverEnd) {
            uint32_t rowCost = faceRowCost;
            if (pixelCost > 0) {
                const int32_t xa = screenPointX(pa), xb = screenPointX(pb), xc = screenPointX(pc);
                // In floats: an estimate, and a division of them costs less.
                const float twiceArea = std::fabs(float(xb - xa) * float(yc - ya) - float(xc - xa) * float(yb - ya));
                const float span = twiceArea / float(2 * (hi - lo));
                rowCost += pixelCost * static_cast<uint32_t>(span < width ? span : width);
            }
            cover[top] += rowCost * costSampleStride;
            cover[coverEnd] -= rowCost * costSampleStride;
        }
    }
    for (uint32_t b = 0; b < banded.cut.bands; ++b) banded.runCount[share][b] = count[b];
}

// The fade run share `share` does: thread t's first share does run t.
bool fadeRunOf(uint32_t share, uint32_t* run) {
    const uint32_t perThread = banded.shares / banded.threads;
    *run = share / perThread;
    return share % perThread == 0 && *run < banded.fadeRuns;
}

void facesShare(uint32_t share, uint32_t shares) {
    const bool trails = banded.view.trailsEnabled, fadeInRuns = trails && banded.fadeRuns > 1;
    uint32_t run = 0;
    const bool fades = fadeInRuns && fadeRunOf(share, &run);
    if (fades) fadeRun(run, banded.fadeRuns);
    if (trails && !fadeInRuns && share == 0) fadeTrails(1);
    if (share == 0) banded.selection = frameSelectionBox(banded.view);
    computeFaceColours(banded.view.renderMode, shareBegin(meshStore.faceCount, share, shares),
                       shareBegin(meshStore.faceCount, share + 1, shares));
    sortFaceShare(share, shares);
    if (fades) settleFadeRun(run, banded.fadeRuns);
}

// The rows' band numbers of `cut`, from its band starts.
void fillBandOfRow(BandCut& cut) {
    for (uint32_t b = 0; b < cut.bands; ++b)
        for (int32_t y = cut.begin[b]; y < cut.begin[b + 1]; ++y) cut.bandOfRow[y] = static_cast<uint8_t>(b);
}

// Bands of equal height, for a frame that has no costs of a frame before.
void cutEvenBands(BandCut& cut, uint32_t bands) {
    cut.bands = bands;
    cut.viewHeight = screen.viewHeight;
    cut.screenHeight = screen.screenHeight;
    for (uint32_t b = 0; b < bands; ++b) cut.begin[b] = static_cast<int32_t>(shareBegin(screen.viewHeight, b, bands));
    // The last band takes the rows below the picture too: lines may end
    // there, and the selection box reaches down to screenHeight - 3.
    cut.begin[bands] = screen.screenHeight;
    fillBandOfRow(cut);
}

// This frame's bands, from the frame before's costs: band heights so that
// every band has about the same cost, a row's cost being that of the faces
// covering it plus its clear.
void cutBandsFromSteps() {
    BandCut& cut = banded.cut;
    const uint32_t bands = banded.bands;
    const int32_t viewHeight = screen.viewHeight;
    const uint32_t rowClear = clearedRowCost(screen.screenWidth);
    // The rows' factors from the runs of bands of the frame before (still in
    // `cut`): each moved half way (in ratio) to what its run took per unit
    // of estimate against the frame's mean, and kept within 1/4 .. 4, so
    // that a run held up once (its thread preempted) moves the cut little.
    double ticks = 0, estimate = 0;
    for (uint32_t b = 0; b < bands; b = banded.runEnd[b]) {
        ticks += double(banded.bandTicks[b]);
        for (uint32_t k = b; k < banded.runEnd[b]; ++k) estimate += banded.bandEstimate[k];
    }
    if (ticks > 0 && estimate > 0) {
        for (uint32_t b = 0; b < bands; b = banded.runEnd[b]) {
            double runEstimate = 0;
            for (uint32_t k = b; k < banded.runEnd[b]; ++k) runEstimate += banded.bandEstimate[k];
            if (runEstimate <= 0 || banded.bandTicks[b] <= 0) continue;
            const float ratio = float(std::sqrt(double(banded.bandTicks[b]) / ticks * estimate / runEstimate));
            const int32_t end = cut.begin[banded.runEnd[b]] < viewHeight ? cut.begin[banded.runEnd[b]] : viewHeight;
            for (int32_t y = cut.begin[b]; y < end; ++y) {
                const float scale = banded.rowScale[y] * ratio;
                banded.rowScale[y] = scale < 0.25f ? 0.25f : (scale > 4.0f ? 4.0f : scale);
            }
        }
    }
    float rowCost[maxScreenHeight];
    uint32_t covering = 0;
    double total = 0;
    for (int32_t y = 0; y < viewHeight; ++y) {
        covering += banded.rowSteps[y];
        rowCost[y] = float(covering + rowClear) * banded.rowScale[y];
        total += rowCost[y];
    }
    cut.bands = bands;
    cut.viewHeight = viewHeight;
    cut.screenHeight = screen.screenHeight;
    uint32_t band = 0;
    double sum = 0;
    cut.begin[0] = 0;
    for (int32_t y = 0; y < viewHeight && band + 1 < bands; ++y) {
        sum += rowCost[y];
        while (band + 1 < bands && sum * bands >= total * (band + 1)) cut.begin[++band] = y + 1;
    }
    while (band + 1 < bands) cut.begin[++band] = viewHeight;
    for (uint32_t b = 0; b < bands; ++b) {
        const int32_t end = cut.begin[b + 1] < viewHeight ? cut.begin[b + 1] : viewHeight;
        double bandCost = 0;
        for (int32_t y = cut.begin[b]; y < end; ++y) bandCost += rowCost[y];
        banded.bandEstimate[b] = float(bandCost);
    }
    cut.begin[bands] = screen.screenHeight;
    fillBandOfRow(cut);
}

using DrawFaces = void (*)(const RasterTarget& target, uint32_t first, uint32_t end);

// Share s's faces of bands firstBand .. endBand-1, each once and in face
// order, through drawFaces: the bands' runs merged, those that overlap or
// touch drawn as one.
void drawShareFaces(const RasterTarget& target, DrawFaces drawFaces, uint32_t s, uint32_t firstBand,
                    uint32_t endBand) {
    const uint32_t base = shareBegin(meshStore.faceCount, s, banded.shares);
    uint32_t next[maxFrameBands];
    for (uint32_t b = firstBand; b < endBand; ++b) next[b] = 0;
    FaceRun pending = {0, 0};
    for (;;) {
        uint32_t least = maxFrameBands;
        for (uint32_t b = firstBand; b < endBand; ++b)
            if (next[b] < banded.runCount[s][b] &&
                (least == maxFrameBands || banded.runs[b][base + next[b]].first < banded.runs[least][base + next[least]].first))
                least = b;
        if (least == maxFrameBands) break;
        const FaceRun run = banded.runs[least][base + next[least]++];
        if (run.first <= pending.end && pending.first < pending.end) {
            if (run.end > pending.end) pending.end = run.end;
            continue;
        }
        if (pending.first < pending.end) drawFaces(target, pending.first, pending.end);
        pending = run;
    }
    if (pending.first < pending.end) drawFaces(target, pending.first, pending.end);
}

// Bands firstBand .. endBand-1 as one: their rows cleared, then their faces
// and the selection box drawn, every writer clipped to the rows. A face that
// reaches over several of the bands has its walk set up once.
void drawBandRows(uint32_t firstBand, uint32_t endBand) {
    const int32_t begin = banded.cut.begin[firstBand], end = banded.cut.begin[endBand];
    if (begin == end) return;
    const FrameView& view = banded.view;
    const int32_t shownEnd = end < screen.viewHeight ? end : screen.viewHeight;
    clearArea(banded.clear, begin, shownEnd, view);
    // The rasterisers' band ends with the view, as their whole target does;
    // the simple lines of the last band reach the rows below it.
    const RasterTarget target = {FrameBuffer, DepthBuffer, screen.screenWidth, screen.viewHeight, begin, shownEnd};
    lineRows = {begin, end};
    const DrawFaces drawFaces = renderModeInfo(view.renderMode).drawFaces;
    for (uint32_t s = 0; s < banded.shares; ++s) drawShareFaces(target, drawFaces, s, firstBand, endBand);
    drawSelectionBox(banded.selection);
    lineRows = allLineRows;
}

// The steps of every share at the bands' rows of the view, for the next frame's cut.
void addUpRowSteps(uint32_t firstBand, uint32_t endBand) {
    const int32_t begin = banded.cut.begin[firstBand], end = banded.cut.begin[endBand];
    const int32_t shownEnd = end < screen.viewHeight ? end : screen.viewHeight;
    for (int32_t y = begin; y < shownEnd; ++y) {
        uint32_t steps = 0;
        for (uint32_t s = 0; s < banded.shares; ++s) steps += banded.coverSteps[s][y];
        banded.rowSteps[y] = steps;
    }
}

void drawBands(uint32_t firstBand, uint32_t endBand, uint32_t) {
    const auto start = std::chrono::steady_clock::now();
    drawBandRows(firstBand, endBand);
    banded.bandTicks[firstBand] = (std::chrono::steady_clock::now() - start).count();
    banded.runEnd[firstBand] = static_cast<uint8_t>(endBand);
    addUpRowSteps(firstBand, endBand);
}

// A thread takes the bands of its own share two at a time: a face reaching
// over both is then set up once, and a thread that falls behind still leaves
// some of its bands to the others.
constexpr uint32_t ownBandsAtOnce = 2;

// The vertices and faces in several shares per thread, taken one at a time,
// so that the threads done first take some of the shares of those held up
// (a late wake-up, a slower core); but one per thread where the shares
// would hold few faces: there every share costs more in its claim, its
// sort's clearing and each band's walk over the shares' runs than it could
// even out.
constexpr uint32_t sharesPerThread = 2;
constexpr uint32_t leastSharedFaces = 1024;

uint32_t sharesPerThreadFor(uint32_t faces, uint32_t threads) {
    return faces >= leastSharedFaces * sharesPerThread * threads ? sharesPerThread : 1;
}

// The vertex and face phases' shares per thread are set for each frame.
FramePhase bandedFramePhases[] = {
    {transformShare, nullptr, sharesPerThread},
    {facesShare, nullptr, sharesPerThread},
    {nullptr, nullptr, bandsPerThread, ownBandsAtOnce, drawBands},
};
constexpr uint32_t bandPhase = 2;

void renderFrameInBands(const FrameView& view) {
    if (view.trailsEnabled) keepPreviousPictureStorage();
    banded.threads = frameThreads();
    bandedFramePhases[0].itemsPerThread = bandedFramePhases[1].itemsPerThread =
        sharesPerThreadFor(meshStore.faceCount, banded.threads);
    banded.shares = phaseItems(bandedFramePhases[0], banded.threads);
    banded.bands = phaseItems(bandedFramePhases[bandPhase], banded.threads);
    banded.view = view;
    banded.rotation = buildRotationMatrix(view.rotationAngles);
    banded.scaled = scaleMatrix(banded.rotation, view.viewScale);
    banded.offset = {static_cast<float>(screen.centreX), static_cast<float>(screen.centreY), depthOffset};
    banded.fadeRuns = fadeRunCount(banded.threads);
    ++banded.frameSerial;
    banded.cutFromSteps = banded.stepsBands == banded.bands && banded.stepsViewHeight == screen.viewHeight &&
                          banded.stepsScreenHeight == screen.screenHeight;
    if (!banded.cutFromSteps) {
        cutEvenBands(banded.cut, banded.bands);
        for (float& scale : banded.rowScale) scale = 1.0f;
        for (uint32_t b = 0; b < banded.bands; ++b) {
            banded.bandEstimate[b] = 0;
            banded.bandTicks[b] = 0;
            banded.runEnd[b] = static_cast<uint8_t>(b + 1);
        }
    }
    banded.clear = areaToClear(view);
    runFrameJob(bandedFramePhases, sizeof bandedFramePhases / sizeof bandedFramePhases[0]);
    PointBox points;
    for (uint32_t share = 0; share < banded.shares; ++share) points.add(banded.pointBoxes[share]);
    rememberFrame(view, points, banded.selection);
    banded.stepsBands = banded.bands;
    banded.stepsViewHeight = screen.viewHeight;
    banded.stepsScreenHeight = screen.screenHeight;
}

}  // namespace

const RenderModeInfo renderModes[renderModeCount] = {
    {"Nodes of object                     ", 0, DepthKind::none, drawNodes, 0},
    {"Flat Shading                        ", needsFaceColour, DepthKind::integer, drawFlat, 1},
    {"Gouraud Shading                     ", needsVertexColour, DepthKind::integer, drawGouraud, 1},
    {"Spherical Environment Mapping       ", needsNormalCoord, DepthKind::integer,
     drawMapped<normalCoords, environmentMap>, 1},
    {"Bump Mapping                        ", needsNormalCoord | needsTexCoord, DepthKind::integer, drawBump, 4},
    {"Texture Maping                      ", needsTexCoord, DepthKind::integer, drawMapped<texCoords, textureMap>, 1},
    {"Gouraud Shading and Texture Mapping ", needsVertexColour | needsTexCoord, DepthKind::integer,
     drawGouraudTexture, 2},
    {"Double Texture Mapping              ", needsNormalCoord | needsTexCoord, DepthKind::integer, drawDoubleTexture, 2},
    {"Bump and Texture Mapping Pararell   ", needsNormalCoord | needsTexCoord, DepthKind::integer, drawBumpTexture, 6},
    {"Gouraud Shaded Line                 ", needsVertexColour, DepthKind::integer, drawGouraudLines, 0},
    {"Flat Shading with Float zBuffer     ", needsFaceColour, DepthKind::floating, drawFloatDepthFlat, 1},
    {"Textured Line - Env. Mapping        ", needsNormalCoord, DepthKind::integer,
     drawTexturedLines<normalCoordAt, environmentMap>, 0},
    {"Textured Line                       ", needsTexCoord, DepthKind::integer,
     drawTexturedLines<texCoordAt, textureMap>, 0},
    {"Simple line without z coord. interp.", 0, DepthKind::none, drawSimpleLines, 0},
};

void fadeTrailsScalar(int passes) {
    for (int i = 0; i < passes; ++i) fadeOnePass<Lane1>();
}

void fadeTrails(int passes) {
#if KALVORIA_SIMD
    for (int i = 0; i < passes; ++i) fadeOnePass<Lanes4>();
#else
    fadeTrailsScalar(passes);
#endif
}

void renderFrame(const FrameView& view) {
    if (frameThreads() > 1) {
        renderFrameInBands(view);
        return;
    }
    if (view.trailsEnabled) fadeTrails(1);
    clearArea(areaToClear(view), 0, screen.viewHeight, view);

    const Matrix3 rotation = buildRotationMatrix(view.rotationAngles);
    transformPoints(rotation, meshStore.vertexNormals, meshStore.viewNormals, meshStore.vertexCount);
    const Float3 offset = {static_cast<float>(screen.centreX), static_cast<float>(screen.centreY), depthOffset};
    transformAndShiftPoints(scaleMatrix(rotation, view.viewScale), meshStore.vertices, meshStore.viewVertices,
                            meshStore.vertexCount, offset);
    const PointBox points = computeVertexValues(view.renderMode, 0, meshStore.vertexCount);
    computeFaceColours(view.renderMode, 0, meshStore.faceCount);

    const RasterTarget whole = wholeTarget(FrameBuffer, DepthBuffer, screen.screenWidth, screen.viewHeight);
    renderModeInfo(view.renderMode).drawFaces(whole, 0, meshStore.faceCount);

    const SelectionBoxCorners selection = frameSelectionBox(view);
    drawSelectionBox(selection);
    rememberFrame(view, points, selection);
}

void forgetLastFrame() { lastFrame.known = false; }

void renderFrameWithLanes(const FrameView& view, SpanPath lanes) {
    const SpanPath kept = spanPath;
    spanPath = lanes;
    renderFrame(view);
    spanPath = kept;
}
