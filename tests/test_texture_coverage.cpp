// Texture coordinates reach the maps' last texel: in the texture mode every
// face of an object draws, so it covers exactly the pixels the flat mode
// covers in the same pose, for each planar kind.
#include <gtest/gtest.h>

#include <string>

#include "maps/tex_coords.h"
#include "shell/view_state.h"
#include "measure/bench_frames.h"

namespace {

// A cube with corners at +-1: after the unit box its faces lie on the box's
// sides, where the planar kinds reach the coordinate 512 before it is held.
const std::string unitCubeAsc =
    "Tri-mesh, Vertices: 8     Faces: 12\r\n"
    "Vertex list:\r\n"
    "Vertex 0:  X:-1  Y:-1  Z:-1\r\n"
    "Vertex 1:  X:1  Y:-1  Z:-1\r\n"
    "Vertex 2:  X:1  Y:1  Z:-1\r\n"
    "Vertex 3:  X:-1  Y:1  Z:-1\r\n"
    "Vertex 4:  X:-1  Y:-1  Z:1\r\n"
    "Vertex 5:  X:1  Y:-1  Z:1\r\n"
    "Vertex 6:  X:1  Y:1  Z:1\r\n"
    "Vertex 7:  X:-1  Y:1  Z:1\r\n"
    "Face list:\r\n"
    "Face 0:  A:0 B:1 C:2\r\nFace 1:  A:0 B:2 C:3\r\n"
    "Face 2:  A:5 B:4 C:7\r\nFace 3:  A:5 B:7 C:6\r\n"
    "Face 4:  A:4 B:0 C:3\r\nFace 5:  A:4 B:3 C:7\r\n"
    "Face 6:  A:1 B:5 C:6\r\nFace 7:  A:1 B:6 C:2\r\n"
    "Face 8:  A:3 B:2 C:6\r\nFace 9:  A:3 B:6 C:7\r\n"
    "Face 10: A:4 B:5 C:1\r\nFace 11: A:4 B:1 C:0\r\n";

constexpr RenderMode flatMode = RenderMode::flat, textureMode = RenderMode::textureMapping;

uint32_t coveredAfter(RenderMode mode, long frames) {
    viewState.renderMode = mode;
    timeFrames(frames);
    return countCoveredPixels();
}

void expectTextureCoversWhatFlatCovers(const char* object) {
    // Face-on (angles 0), then turned about each axis so that the +1 sides face the viewer.
    const struct Pose {
        uint8_t axis;
        long frames;
    } poses[] = {{0, 1}, {0, 40}, {0, 150}, {1, 30}, {1, 170}, {2, 25}};
    for (uint8_t kind = 0; kind < 3; ++kind) {
        viewState.texCoordKind = kind;
        generateTexCoords(viewState.texCoordKind);
        for (const Pose& pose : poses) {
            viewState.rotationAxis = pose.axis;
            const uint32_t flat = coveredAfter(flatMode, pose.frames);
            EXPECT_GT(flat, 10000u) << object;
            EXPECT_EQ(coveredAfter(textureMode, pose.frames), flat)
                << object << ", kind " << int(kind) << ", axis " << int(pose.axis) << ", " << pose.frames << " frames";
        }
    }
    viewState.rotationAxis = 0;
    viewState.texCoordKind = 0;
}

}  // namespace

TEST(TextureCoverage, UnitCubeAndTetrahedronInTextureModeCoverWhatFlatShadingCovers) {
    ASSERT_TRUE(startBenchSession(640, 480));
    ASSERT_TRUE(loadBenchSource(0, reinterpret_cast<const uint8_t*>(unitCubeAsc.data()),
                                static_cast<uint32_t>(unitCubeAsc.size())));
    expectTextureCoversWhatFlatCovers("unit cube");
    ASSERT_TRUE(loadBenchSource(2, nullptr, 0));
    expectTextureCoversWhatFlatCovers("tetrahedron");
    endBenchSession();
}
