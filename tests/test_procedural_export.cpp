/*
 * Sends the mesh of each generator through export and reading, in both file formats, and compares
 * it with a copy taken before. Generating, rendering, copying, exporting and reading have to run
 * in that order: the copy holds the posed view vertices left by the render, and reading a file
 * refills the shared mesh store, so the originals must be saved first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/object_export.h"
#include "mesh/object_reader.h"
#include "pipeline/render_frame.h"
#include "shell/view_state.h"
#include "procedural/generators.h"
#include "procedural/profile_panel.h"
#include "raster/screen.h"

#include "screen_buffers.h"

// Each generated object, exported in its on-screen pose and read back, gives
// the same vertices and faces: exactly from 3DS, to the six truncated
// decimals from ASC.
TEST(ProceduralExport, RoundTripsGiveTheSameMesh) {
    const int w = 1366, h = 768;
    ScreenBuffers buffers(w, h);

    struct Case {
        const char* name;
        uint8_t source;
        void (*generate)(const GeneratorInputs&);
    };
    const Case cases[] = {
        {"revolutions", 3, generateRevolutions},
        {"tubes", 4, generateTubes},
        {"mixed", 5, generateMixed},
    };
    for (const Case& c : cases) {
        resetViewState(screen.viewHeight);
        viewState.objectSource = c.source;
        viewState.rotationAngles[0] = 37;
        viewState.rotationAngles[1] = 201;
        viewState.profileAngles[1][0] = 90;
        initControlPoints(0xC0DE);
        // The generators sweep the curve points, which this call computes from the control points,
        // so it has to come between seeding and generating.
        redrawPanel();
        c.generate(generatorInputsOf(viewState));
        renderFrame(viewState);
        const std::vector<Float3> vertices(meshStore.viewVertices, meshStore.viewVertices + meshStore.vertexCount);
        const std::vector<Face> faces(meshStore.faces, meshStore.faces + meshStore.faceCount);

        for (bool asc : {false, true}) {
            ByteSink sink = makeSink(exportBuffer, exportBufferBytes);
            ASSERT_TRUE(asc ? exportAsc(sink) : export3ds(sink)) << c.name;
            // An exactly sized copy, so any read past the end shows under ASan.
            std::vector<uint8_t> file(exportBuffer, exportBuffer + sink.length);
            ASSERT_EQ(readObjectFile(file.data(), static_cast<uint32_t>(file.size())), MeshFault::none) << c.name;
            ASSERT_EQ(meshStore.vertexCount, vertices.size()) << c.name;
            ASSERT_EQ(meshStore.faceCount, faces.size()) << c.name;
            for (size_t i = 0; i < vertices.size(); ++i) {
                // Indexing from x reaches y and z, which relies on the three floats lying next to
                // each other.
                const float* want = &vertices[i].x;
                const float* got = &meshStore.vertices[i].x;
                for (int k = 0; k < 3; ++k) {
                    // The rounding allowance grows with the coordinate: for 100, ilogb(101) is 6,
                    // so it is 8 * 2^-17, about 6.1e-5. Adding 1 keeps the exponent at 0 or above,
                    // so a zero coordinate still gets a usable tolerance.
                    if (asc) {
                        // Six truncated decimals, then a few roundings while reading back.
                        double tolerance = 1e-6 + 8.0 * std::ldexp(1.0, std::ilogb(std::fabs(want[k]) + 1.0f) - 23);
                        ASSERT_NEAR(got[k], want[k], tolerance) << c.name << " ASC vertex " << i;
                    } else {
                        ASSERT_EQ(std::memcmp(&got[k], &want[k], 4), 0) << c.name << " 3DS vertex " << i;
                    }
                }
            }
            for (size_t f = 0; f < faces.size(); ++f) {
                Face a = faces[f], b = meshStore.faces[f];
                ASSERT_TRUE(a.a == b.a && a.b == b.b && a.c == b.c) << c.name << (asc ? " ASC" : " 3DS") << " face " << f;
            }
        }
    }
}
