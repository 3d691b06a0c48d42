#include "procedural/generators.h"

#include <array>
#include <cmath>
#include <numbers>

#include "maps/tex_coords.h"
#include "procedural/profile_panel.h"

int32_t profileVertexCount = 0;
GeneratorStore generatorStore;

namespace {

constexpr int tubeVertexCount = 19 * curvePointTotal;   // 1,140: 19 per curve point

Float3 axisPointAsFloat3(int i) {
    ControlPoint p = profileEditor.axisPoints[i];
    return {static_cast<float>(p.x), static_cast<float>(p.y), 0.0f};
}

void appendFace(uint32_t a, uint32_t b, uint32_t c) {
    generatorStore.generatedFaces[generatorStore.generatedFaceCount++] = {
        static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)};
}

// Copies generated vertices into the mesh from element `at`.
void copyVertices(int from, int at, int count) {
    for (int i = 0; i < count; ++i) meshStore.vertices[at + i] = generatorStore.generatedVertices[from + i];
}

void finishMesh(int vertexCount, uint8_t texCoordKind) {
    meshStore.vertexCount = static_cast<uint16_t>(vertexCount);
    meshStore.faceCount = static_cast<uint16_t>(generatorStore.generatedFaceCount);
    for (uint32_t f = 0; f < generatorStore.generatedFaceCount; ++f) meshStore.faces[f] = generatorStore.generatedFaces[f];
    writeVertexEndMarker();
    writeFaceEndMarker();
    prepareMesh();
    generateTexCoords(texCoordKind);
}

}  // namespace

Matrix3 sweepTurn(Float3 u, int k) {
    // cos phi_k = sin theta_k and sin phi_k = cos theta_k for k = 0..20, worked
    // out once: a tube needs 400 turns per profile.
    struct Turn {
        double c, s;
    };
    static const auto turns = [] {
        const float thetaStep = static_cast<float>(2.0 * std::numbers::pi / ringCount);
        std::array<Turn, ringSize + 1> t;
        for (int i = 0; i <= ringSize; ++i) {
            double theta = i * static_cast<double>(thetaStep);
            t[i] = {std::sin(theta), std::cos(theta)};
        }
        return t;
    }();
    double c = turns[k].c, s = turns[k].s;
    double x = u.x, y = u.y, z = u.z, t = 1.0 - c;
    // R = c I + s [u]x + (1 - c) u u^T
    double r[3][3] = {
        {c + t * x * x, t * x * y - s * z, t * x * z + s * y},
        {t * y * x + s * z, c + t * y * y, t * y * z - s * x},
        {t * z * x - s * y, t * z * y + s * x, c + t * z * z},
    };
    Matrix3 m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] = static_cast<float>(r[i][j]);
    return m;
}

void revolveProfile(int profile, int base) {
    Float3 u = vecSub(axisPointAsFloat3(1), axisPointAsFloat3(0));
    vecNormalise(u);
    const Float3* curve = &profileEditor.curvePoints[profile * curvePointsPerProfile];
    for (int r = 0; r < ringCount; ++r)
        transformPoints(sweepTurn(u, r), curve, &generatorStore.generatedVertices[base + ringSize * r], ringSize);
}

void sweepTube(int profile, int base) {
    Float3 ab = vecSub(axisPointAsFloat3(1), axisPointAsFloat3(0));
    float radius = std::sqrt(ab.x * ab.x + ab.y * ab.y + ab.z * ab.z);
    for (int j = 0; j < curvePointsPerProfile; ++j) {
        int s = profile * curvePointsPerProfile + j;
        // Element 60 is the origin, the far end of profile 2's last segment.
        Float3 p = profileEditor.curvePoints[s];
        Float3 q = profileEditor.curvePoints[s + 1];
        Float3 d = vecSub(q, p);
        vecNormalise(d);
        // Half the segment, lifted by the radius out of the panel plane.
        Float3 half = {(p.x + q.x) / 2.0f - p.x, (p.y + q.y) / 2.0f - p.y, radius};
        Float3* ring = &generatorStore.generatedVertices[base + ringSize * j];
        for (int m = 0; m < ringSize; ++m) {
            Float3 w;
            transformPoints(sweepTurn(d, m + 1), &half, &w, 1);
            ring[m] = {w.x + p.x, w.y + p.y, w.z};
        }
    }
}

void orientBlock(const uint32_t profileAngles[3], int base) {
    Float3* block = &generatorStore.generatedVertices[base];
    Float3 lo = block[0], hi = block[0];
    for (int i = 1; i < profileBlockSize; ++i) {
        Float3 v = block[i];
        if (v.x < lo.x) lo.x = v.x;
        if (v.y < lo.y) lo.y = v.y;
        if (v.z < lo.z) lo.z = v.z;
        if (v.x > hi.x) hi.x = v.x;
        if (v.y > hi.y) hi.y = v.y;
        if (v.z > hi.z) hi.z = v.z;
    }
    Float3 centre = {(lo.x + hi.x) / 2.0f, (lo.y + hi.y) / 2.0f, (lo.z + hi.z) / 2.0f};
    const uint32_t* a = profileAngles;
    // buildRotationMatrix(b) is Rz(b2) Ry(b0) Rx(b1), so (a1, a2, a0) gives
    // Rz(a0) Ry(a1) Rx(a2): profile angle 0 turns about the viewing axis,
    // angle 1 about the vertical and angle 2 about the horizontal one.
    const uint32_t angles[3] = {a[1], a[2], a[0]};
    Matrix3 turn = buildRotationMatrix(angles);
    for (int i = 0; i < profileBlockSize; ++i) block[i] = vecSub(block[i], centre);
    transformPoints(turn, block, block, profileBlockSize);
    for (int i = 0; i < profileBlockSize; ++i)
        block[i] = {block[i].x + centre.x, block[i].y + centre.y, block[i].z + centre.z};
}

void appendRevolutionFaces(int base) {
    for (int r = 0; r < ringCount - 1; ++r) {
        for (int m = 0; m < ringSize - 1; ++m) {
            uint32_t v = base + ringSize * r + m;
            appendFace(v, v + 20, v + 1);
            appendFace(v + 1, v + 20, v + 21);
        }
    }
    // Close the sweep between the last ring and the first. The profile itself
    // stays open: curve point 19 is not joined to curve point 0.
    for (int m = 0; m < ringSize - 1; ++m) {
        uint32_t b = base + m, c = base + 380 + m;
        appendFace(b, b + 1, c);
        appendFace(c, b + 1, c + 1);
    }
}

void appendTubeFaces(int profile, int base) {
    // Later profiles get shorter tubes: 18, 17 and 16 ring pairs.
    int pairs = 18 - profile;
    for (int r = 0; r < pairs; ++r) {
        for (int m = 0; m < ringSize - 1; ++m) {
            uint32_t v = base + ringSize * r + m;
            // Both triangles run the shared diagonal from v + 1 to v + 20, so
            // the two halves of a quad wind in opposite directions.
            appendFace(v, v + 1, v + 20);
            appendFace(v + 20, v + 21, v + 1);
        }
    }
    for (int r = 0; r < pairs; ++r) {
        uint32_t v = base + ringSize * r, w = v + 20;
        appendFace(v, v + 19, w);
        appendFace(v + 19, w, w + 19);
    }
}

void generateRevolutions(const GeneratorInputs& in) {
    for (int p = 0; p < profileCount; ++p) {
        revolveProfile(p, profileBlockSize * p);
        orientBlock(in.profileAngles[p], profileBlockSize * p);
    }
    generatorStore.generatedFaceCount = 0;
    for (int p = 0; p < profileCount; ++p) appendRevolutionFaces(profileBlockSize * p);
    copyVertices(0, 0, generatedVertexCapacity);
    finishMesh(generatedVertexCapacity, in.texCoordKind);
}

void generateTubes(const GeneratorInputs& in) {
    for (int p = 0; p < profileCount; ++p) sweepTube(p, profileBlockSize * p);
    // Profile 2's last three rings count towards its block's centre here,
    // though they do not enter the mesh.
    for (int p = 0; p < profileCount; ++p) orientBlock(in.profileAngles[p], profileBlockSize * p);
    generatorStore.generatedFaceCount = 0;
    for (int p = 0; p < profileCount; ++p) appendTubeFaces(p, profileBlockSize * p);
    profileVertexCount = tubeVertexCount / 3;
    copyVertices(0, 0, tubeVertexCount);
    finishMesh(tubeVertexCount, in.texCoordKind);
}

void generateMixed(const GeneratorInputs& in) {
    for (int p = 0; p < 2; ++p) sweepTube(p, profileBlockSize * p);
    for (int p = 0; p < 2; ++p) orientBlock(in.profileAngles[p], profileBlockSize * p);
    generatorStore.generatedFaceCount = 0;
    appendTubeFaces(0, 0);
    appendTubeFaces(1, profileBlockSize);
    // 19 vertices for each curve point of the two tube profiles.
    constexpr int tubePart = 19 * 2 * curvePointsPerProfile;   // 760
    profileVertexCount = tubePart / 2;
    copyVertices(0, 0, tubePart);

    // The revolution of profile 2 reuses block 0 and follows the tubes in the mesh.
    revolveProfile(2, 0);
    orientBlock(in.profileAngles[2], 0);
    appendRevolutionFaces(tubePart);
    copyVertices(0, tubePart, profileBlockSize);
    finishMesh(tubePart + profileBlockSize, in.texCoordKind);
}

void generateForSource(uint8_t objectSource, const GeneratorInputs& in) {
    switch (objectSource) {
        case 4: generateTubes(in); break;
        case 5: generateMixed(in); break;
        default: generateRevolutions(in); break;
    }
}
