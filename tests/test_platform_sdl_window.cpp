// The real program with its SDL window on a virtual X server (xvfb-run): the
// client area has the size the shell asks for, it shows the same picture as
// the headless run, and closing it the way a window manager does
// (WM_DELETE_WINDOW) or from the input script ends the program with exit
// code 0.
// The second run under xvfb-run (xvfb_rerun.h) starts the program and talks
// to the X server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if KALVORIA_HAVE_SDL && KALVORIA_HAVE_X11 && __has_include(<png.h>)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#if KALVORIA_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif
#include <png.h>
#include <signal.h>
#include <spawn.h>

#include <chrono>
#include <thread>

#include "xvfb_rerun.h"

extern char** environ;

namespace {

const char* const programTitle = "Kalvoria SSE2";
const std::string objectPath = KALVORIA_TESTDATA_DIR "/3ds/glscene-teapot.3ds";
// The newly mapped window gets a real mouse move (the pointer enters it)
// that takes one frame's message; after 100 frames (at least 0.2 s) it has
// been taken, so the script stops the rotation in the same frame as in the
// headless run.
const char* const stopScript = "wait:100 F11";

// Windows come and go while the tree is walked (SDL makes short-lived helper
// windows): a request about one that has gone is not an error here. Xlib's
// default handler would end the process.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

pid_t startProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::string binary = KALVORIA_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The exit status of the program, or -1 when it has not ended within the time.
int waitForExit(pid_t pid, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// The program's mapped top-level window; 0 when it has not appeared in time.
Window findWindow(Display* display, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes;
                if (XFetchName(display, children[i], &name) && name) {
                    if (std::string(name) == programTitle && XGetWindowAttributes(display, children[i], &attributes) &&
                        attributes.map_state == IsViewable)
                        found = children[i];
                    XFree(name);
                }
            }
            if (children) XFree(children);
        }
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;   // 0x00RRGGBB
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

Pixels grabWindow(Display* display, Window window, int width, int height) {
    Pixels out;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image) return out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.rgb[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return out;
}

Pixels readPng(const std::string& path) {
    Pixels out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_BGRA;   // little-endian words 0xAARRGGBB
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height);
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return Pixels{};
    for (uint32_t& p : out.rgb) p &= 0xFFFFFF;
    return out;
}

// Rows from `firstRow` down that differ between the two images.
int differingRows(const Pixels& a, const Pixels& b, int firstRow) {
    int rows = 0;
    for (int y = firstRow; y < a.height && y < b.height; ++y)
        for (int x = 0; x < a.width && x < b.width; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                ++rows;
                break;
            }
    return rows;
}

void closeLikeAWindowManager(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

class SdlWindow : public testing::Test {
protected:
    void SetUp() override {
        if (underXvfb()) {
            XSetErrorHandler(ignoreXError);
            display = XOpenDisplay(nullptr);
            ASSERT_NE(display, nullptr);
            // A software renderer: no GL driver between the texture and the window.
            setenv("SDL_RENDER_DRIVER", "software", 1);
        } else if (!xvfbRunInstalled()) {
            GTEST_SKIP() << "xvfb-run is not installed";
        }
    }
    void TearDown() override {
        if (program > 0) waitForExit(program, std::chrono::seconds(0));   // ends it if a check failed
        if (display) XCloseDisplay(display);
    }
    // Waits for the program started last to end; its exit status, or -1.
    int programExit(std::chrono::seconds limit) {
        int status = waitForExit(program, limit);
        program = -1;
        return status;
    }
    // What the window shows once it has stopped changing: four looks over
    // about a second that agree; an empty picture if it never settles.
    Pixels steadyPicture(Window window, int width, int height) {
        Pixels shown = grabWindow(display, window, width, height);
        int unchangedLooks = 0;
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
             unchangedLooks < 3 && std::chrono::steady_clock::now() < end;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Pixels next = grabWindow(display, window, width, height);
            unchangedLooks = next.width && next.rgb == shown.rgb ? unchangedLooks + 1 : 0;
            shown = next;
        }
        return unchangedLooks == 3 ? shown : Pixels{};
    }
    Display* display = nullptr;
    pid_t program = -1;
};

}  // namespace

TEST_F(SdlWindow, DesktopSizedWindowShowsTheHeadlessPictureAndClosesWithExitCodeZero) {
    if (!underXvfb()) return runCurrentTestUnderXvfb();
    // The virtual desktop is 1024 x 768: viewHeight 668, client area 1024 x 698.
    const int width = xvfbScreenWidth, height = xvfbScreenHeight - 70;
    const std::string reference = testing::TempDir() + "kalvoria_sdl_window_reference.png";
    const std::string screen = std::to_string(xvfbScreenWidth) + "x" + std::to_string(xvfbScreenHeight);
    pid_t headless = startProgram({"--headless", "--screen", screen, "--seed", "1", "--input", stopScript,
                                   "--frames", "2", "--screenshot", reference, objectPath});
    ASSERT_EQ(waitForExit(headless, std::chrono::seconds(120)), 0);
    Pixels expected = readPng(reference);
    std::remove(reference.c_str());
    ASSERT_EQ(expected.width, width);
    ASSERT_EQ(expected.height, height);

    program = startProgram({"--seed", "1", "--input", stopScript, objectPath});
    ASSERT_GT(program, 0);
    Window window = findWindow(display, std::chrono::seconds(120));
    ASSERT_NE(window, 0u) << "no window appeared";
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.width, width);
    EXPECT_EQ(attributes.height, height);

    // Once the rotation has stopped the picture stays: wait until four looks
    // over a second agree (a turning picture never does), then the whole
    // client area, the header band with the mode name included, must be the
    // headless screenshot pixel for pixel.
    const Pixels shown = steadyPicture(window, width, height);
    ASSERT_GT(shown.width, 0) << "the picture never stopped turning";
    EXPECT_EQ(differingRows(shown, expected, 0), 0) << "rows of the client area that differ from the headless run";
    // The band holds the name: black ink on the white box.
    EXPECT_EQ(shown.at(10, 10), 0xFFFFFFu);
    int ink = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 200; ++x) ink += shown.at(x, y) == 0;
    EXPECT_GT(ink, 50);

    closeLikeAWindowManager(display, window);
    EXPECT_EQ(programExit(std::chrono::seconds(120)), 0);
}

TEST_F(SdlWindow, GivenScreenSizeAndScriptedCloseEndWithExitCodeZero) {
    if (!underXvfb()) return runCurrentTestUnderXvfb();
    // At least 0.8 s of frames before the script closes the window: time to look at it.
    program = startProgram({"--screen", "800x600", "--input", "wait:400 close", objectPath});
    ASSERT_GT(program, 0);
    Window window = findWindow(display, std::chrono::seconds(120));
    ASSERT_NE(window, 0u);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 530);
    EXPECT_EQ(programExit(std::chrono::seconds(120)), 0);
}

// The first viewable top-level window with this title and its place on the
// screen; window 0 when none has appeared in time.
struct Placed {
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

Placed findPlacedWindow(Display* display, const char* title, std::chrono::seconds limit) {
    Placed placed;
    for (auto end = std::chrono::steady_clock::now() + limit; !placed.window && std::chrono::steady_clock::now() < end;) {
        Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !placed.window; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes;
                if (XFetchName(display, children[i], &name) && name) {
                    if (std::string(name) == title && XGetWindowAttributes(display, children[i], &attributes) &&
                        attributes.map_state == IsViewable) {
                        Window child = 0;
                        XTranslateCoordinates(display, children[i], root, 0, 0, &placed.x, &placed.y, &child);
                        placed.width = attributes.width;
                        placed.height = attributes.height;
                        placed.window = children[i];
                    }
                    XFree(name);
                }
            }
            if (children) XFree(children);
        }
        if (!placed.window) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return placed;
}

TEST_F(SdlWindow, TheOpenFileDialogLiesOnTheScreenAndSigtermThenEndsWithExitCodeZero) {
    const int screenWidth = 1366, screenHeight = 768;
    if (!underXvfb()) return runCurrentTestUnderXvfb(screenWidth, screenHeight);
    unsetenv("GSETTINGS_BACKEND");   // the program sets it itself
    program = startProgram({});      // no FILE: the dialog asks
    ASSERT_GT(program, 0);
    Placed dialog = findPlacedWindow(display, "Open", std::chrono::seconds(120));
    ASSERT_NE(dialog.window, 0u) << "no dialog appeared";
    // Once mapped it may still be placed: look again until two looks agree.
    for (int look = 0; look < 50; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Placed again = findPlacedWindow(display, "Open", std::chrono::seconds(5));
        const bool same = again.window == dialog.window && again.x == dialog.x && again.y == dialog.y &&
                          again.width == dialog.width && again.height == dialog.height;
        dialog = again;
        if (same) break;
    }
    EXPECT_GE(dialog.x, 0);
    EXPECT_GE(dialog.y, 0);
    EXPECT_LE(dialog.x + dialog.width, screenWidth);
    EXPECT_LE(dialog.y + dialog.height, screenHeight);
    EXPECT_LE(dialog.width, screenWidth * 4 / 5);
    EXPECT_LE(dialog.height, screenHeight * 4 / 5);
    EXPECT_GT(dialog.width, screenWidth / 3);
    EXPECT_NEAR(dialog.x + dialog.width / 2, screenWidth / 2, 2) << "centred";
    EXPECT_NEAR(dialog.y + dialog.height / 2, screenHeight / 2, 2) << "centred";
    kill(program, SIGTERM);
    EXPECT_EQ(programExit(std::chrono::seconds(60)), 0);
}

TEST_F(SdlWindow, CtrlCWhileTheErrorBoxIsUpEndsWithExitCodeZero) {
    if (!underXvfb()) return runCurrentTestUnderXvfb();
    const std::string empty = testing::TempDir() + "kalvoria_empty_" + std::to_string(getpid()) + ".3ds";
    std::fclose(std::fopen(empty.c_str(), "wb"));
    program = startProgram({empty});
    ASSERT_GT(program, 0);
    const Placed box = findPlacedWindow(display, "Error", std::chrono::seconds(120));
    std::remove(empty.c_str());
    ASSERT_NE(box.window, 0u) << "no message box appeared";
    kill(program, SIGINT);
    EXPECT_EQ(programExit(std::chrono::seconds(60)), 0);
}

#if KALVORIA_HAVE_XTEST
TEST_F(SdlWindow, AButtonReleasedOutsideTheWindowDoesNotEndTheDrag) {
    if (!underXvfb()) return runCurrentTestUnderXvfb();
    // A generated object with its profile panel, not turning: the picture
    // changes only when a drag outside the panel turns the profile.
    program = startProgram({"--screen", "800x600", "--seed", "1", "--input", "F2*3 F11", objectPath});
    ASSERT_GT(program, 0);
    const Window window = findWindow(display, std::chrono::seconds(120));
    ASSERT_NE(window, 0u);
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
    const int width = 800, height = 530;
    ASSERT_LE(left + width, xvfbScreenWidth - 100) << "no room beside the window";
    auto pointerTo = [&](int x, int y) {   // client coordinates
        XTestFakeMotionEvent(display, -1, left + x, top + y, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    auto button = [&](bool down) {
        XTestFakeButtonEvent(display, 1, down, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    ASSERT_GT(steadyPicture(window, width, height).width, 0);

    // Released inside: the drag ends, and later moves leave the picture.
    pointerTo(100, 100);
    button(true);
    pointerTo(120, 90);
    button(false);
    const Pixels releasedInside = steadyPicture(window, width, height);
    ASSERT_GT(releasedInside.width, 0);
    pointerTo(200, 60);
    EXPECT_EQ(steadyPicture(window, width, height).rgb, releasedInside.rgb) << "moves after the drag turned the profile";

    // Released beside the window: the drag goes on, and the next move inside turns the profile.
    pointerTo(100, 100);
    button(true);
    pointerTo(width + 60, 200);
    button(false);
    const Pixels releasedOutside = steadyPicture(window, width, height);
    ASSERT_GT(releasedOutside.width, 0);
    pointerTo(160, 80);
    const Pixels movedBack = steadyPicture(window, width, height);
    EXPECT_NE(movedBack.rgb, releasedOutside.rgb) << "the release outside the window ended the drag";

    // The next release inside ends it.
    button(true);
    button(false);
    const Pixels ended = steadyPicture(window, width, height);
    pointerTo(60, 140);
    EXPECT_EQ(steadyPicture(window, width, height).rgb, ended.rgb);

    closeLikeAWindowManager(display, window);
    EXPECT_EQ(programExit(std::chrono::seconds(120)), 0);
}
#endif

#else
TEST(SdlWindow, NotBuilt) { GTEST_SKIP() << "needs the SDL back-end, Xlib and libpng"; }
#endif
