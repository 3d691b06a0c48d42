// The SDL back-end on SDL's display-less "dummy" video driver: events pushed
// into SDL's queue come out as the shell's messages.
#include <gtest/gtest.h>

#if KALVORIA_HAVE_SDL
#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/client_image.h"
#include "platform/sdl/sdl_backend.h"
#include "platform_recorder.h"

#if __has_include(<png.h>)
#include <png.h>
#endif

namespace {

class SdlBackend : public testing::Test {
protected:
    void start(const char* script, const char* capturePath = nullptr) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SdlConfig config{0, 0, {}, capturePath, false};
        std::string error;
        ASSERT_TRUE(parseInputScript(script, config.script, error)) << error;
        ASSERT_EQ(sdlStart(config), nullptr) << SDL_GetError();
        platformUse(&sdlBackend);
        received.clear();
        ASSERT_TRUE(platform().createWindow(64, 48, "test", recordingProcedure));
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);   // the window's own start-up events
    }
    void TearDown() override { sdlShutdown(); }
    // Outlives the window, which may be destroyed (and captured) only in TearDown.
    std::string capture;

    // One frame's look for a message; the message taken, or type 0.
    Message frame() {
        Message m{};
        if (platform().peekMessage()) platform().getMessage(&m);
        return m;
    }

    static void pushKey(SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
    }
};

}  // namespace

TEST_F(SdlBackend, KeysBecomeVirtualKeyMessagesOnePerFrame) {
    start("");
    struct Case {
        SDL_Keycode key;
        Uint16 mod;
        Uint8 repeat;
        uint32_t type, vkey;
    };
    const Case cases[] = {
        {SDLK_SPACE, 0, 0, MSG_KEYDOWN, VKEY_SPACE},       {SDLK_SPACE, 0, 1, MSG_KEYDOWN, VKEY_SPACE},
        {SDLK_TAB, 0, 0, MSG_KEYDOWN, VKEY_TAB},           {SDLK_ESCAPE, 0, 0, MSG_KEYDOWN, VKEY_ESCAPE},
        {SDLK_F1, 0, 0, MSG_KEYDOWN, vkeyF(1)},            {SDLK_F12, 0, 0, MSG_KEYDOWN, vkeyF(12)},
        {SDLK_KP_PLUS, 0, 0, MSG_KEYDOWN, VKEY_ADD},       {SDLK_KP_MINUS, 0, 0, MSG_KEYDOWN, VKEY_SUBTRACT},
        {SDLK_a, KMOD_SHIFT, 0, MSG_KEYDOWN, 'A'},         {SDLK_7, 0, 0, MSG_KEYDOWN, '7'},
        {SDLK_F10, 0, 0, MSG_SYSKEYDOWN, VKEY_F10},        {SDLK_F4, KMOD_LALT, 0, MSG_SYSKEYDOWN, vkeyF(4)},
        {SDLK_LALT, KMOD_LALT, 0, MSG_SYSKEYDOWN, VKEY_MENU},
    };
    for (const Case& c : cases) pushKey(c.key, c.mod, c.repeat);
    pushKey(SDLK_UNKNOWN);   // no message, and no frame lost to it
    for (const Case& c : cases) {
        Message m = frame();
        EXPECT_EQ(m.type, c.type) << c.key;
        EXPECT_EQ(m.wParam, c.vkey) << c.key;
    }
    EXPECT_EQ(frame().type, 0u);
}

TEST_F(SdlBackend, ScriptedInputTakesTheEventPathAndCloseDestroys) {
    capture = testing::TempDir() + "kalvoria_sdl_capture.png";
    start("F2 wait:1 down:10,20 move:-5,700 up:10,20 close SPACE", capture.c_str());
    Message m = frame();
    EXPECT_EQ(m.type, MSG_KEYDOWN);
    EXPECT_EQ(m.wParam, vkeyF(2));
    EXPECT_EQ(frame().type, 0u);
    m = frame();
    EXPECT_EQ(m.type, MSG_LBUTTONDOWN);
    EXPECT_EQ(m.wParam, MOUSE_LBUTTON);
    EXPECT_EQ(m.lParam, packMousePosition(10, 20));
    m = frame();
    EXPECT_EQ(m.type, MSG_MOUSEMOVE);
    EXPECT_EQ(m.wParam, MOUSE_LBUTTON);
    EXPECT_EQ(m.lParam, packMousePosition(-5, 700));
    m = frame();
    EXPECT_EQ(m.type, MSG_LBUTTONUP);
    EXPECT_EQ(m.wParam, 0u);

    const uint32_t green = 0x00FF00;
    platform().stretchBlit(&green, {40, 1, -1, 1, 32, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 64, 48});
    ASSERT_TRUE(platform().peekMessage());
    ASSERT_EQ(platform().getMessage(&m), 1);
    EXPECT_EQ(m.type, MSG_CLOSE);
    received.clear();
    platform().dispatchMessage(m);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].type, MSG_DESTROY);
    ASSERT_TRUE(platform().peekMessage());
    EXPECT_EQ(platform().getMessage(&m), 0);   // the posted quit comes before the script's SPACE
    EXPECT_EQ(m.wParam, 0u);

    // The window's pixels were captured before it went.
    uint8_t* png = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(stdioReadWholeFile(capture.c_str(), &png, &size));
    ASSERT_GT(size, 24u);
    const uint32_t width = png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19];
    const uint32_t height = png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23];
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 48u);
    std::free(png);
    std::remove(capture.c_str());
}

TEST_F(SdlBackend, ScreenSizeIsTheDesktopsUnlessGiven) {
    start("");
    int w = 0, h = 0;
    platform().screenSize(&w, &h);
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
    EXPECT_EQ(w, mode.w);
    EXPECT_EQ(h, mode.h);
    sdlShutdown();
    ASSERT_EQ(sdlStart(SdlConfig{800, 600, {}, nullptr, false}), nullptr);
    platform().screenSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
}

TEST_F(SdlBackend, AProgramRunTakesOnlyAVideoDriverThatShowsAWindow) {
    EXPECT_TRUE(isWindowingVideoDriver("x11", nullptr));
    EXPECT_TRUE(isWindowingVideoDriver("wayland", "x11,wayland"));
    EXPECT_TRUE(isWindowingVideoDriver("windows", nullptr));
    EXPECT_FALSE(isWindowingVideoDriver("offscreen", nullptr));
    EXPECT_FALSE(isWindowingVideoDriver("dummy", "dummy"));
    EXPECT_FALSE(isWindowingVideoDriver("kmsdrm", nullptr));
    EXPECT_TRUE(isWindowingVideoDriver("KMSDRM", "kmsdrm"));
    // The dummy driver starts for the tests, but not for the program.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const char* refused = sdlStart(SdlConfig{800, 600, {}, nullptr, true});
    ASSERT_NE(refused, nullptr);
    EXPECT_NE(std::string(refused).find("'dummy'"), std::string::npos) << refused;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

#if __has_include(<png.h>)
TEST_F(SdlBackend, PrintTextDrawsBlackOnAnOpaqueWhiteBox) {
    capture = testing::TempDir() + "kalvoria_sdl_text.png";
    start("", capture.c_str());
    platform().printText(2, 3, "Nodes of object", 15);
    platform().printText(2, 3, "Nodes of object", 15);   // the second draws from the cache
    platform().destroyWindow();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, capture.c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    std::remove(capture.c_str());
    ASSERT_EQ(image.width, 64u);
    auto at = [&](int x, int y) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * 64 + x) * 3];
        return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    };
    EXPECT_EQ(at(1, 3), windowBackgroundColour);
    EXPECT_EQ(at(2, 2), windowBackgroundColour);
    EXPECT_EQ(at(2, 3), 0xFFFFFFu);    // the box's corner, above the capitals
    EXPECT_EQ(at(63, 3), 0xFFFFFFu);   // the box runs off the window's right edge
    int boxBottom = 3;
    while (boxBottom < 47 && at(2, boxBottom + 1) != windowBackgroundColour) ++boxBottom;
    EXPECT_GE(boxBottom, 3 + 10);
    EXPECT_LE(boxBottom, 3 + 24);
    bool ink = false;
    for (int y = 3; y <= boxBottom; ++y)
        for (int x = 2; x < 64; ++x) {
            uint32_t p = at(x, y);
            ink = ink || p == 0;
            EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF) << "grey only";
        }
    EXPECT_TRUE(ink);
}
#endif

#else
TEST(SdlBackend, NotBuilt) { GTEST_SKIP() << "SDL2 back-end not built"; }
#endif
