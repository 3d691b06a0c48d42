// The program as a user starts it: options, exit codes, output files.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
    int exitCode;
    std::string output;   // standard output and standard error together
};

// `prefix` goes before the program: `env ...`, `timeout ...`.
Result run(const std::string& arguments, const std::string& prefix = "") {
    std::string command = prefix + " '" + KALVORIA_BINARY + "' " + arguments + " 2>&1";
    Result r{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string sample = std::string(KALVORIA_SOURCE_DIR) + "/assets/sample.3ds";
// A folder of this process: suites of several builds may run at once.
const fs::path tmp = [] {
    fs::path p = fs::temp_directory_path() / ("kalvoria-cli-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
}();

}  // namespace

TEST(CommandLine, BadArgumentsExitWithTwoAndSayWhatWasWrong) {
    struct Case {
        const char* arguments;
        const char* mentions;
    } cases[] = {
        {"--no-such-option", "--no-such-option"},
        {"--headless", "FILE"},
        {"--headless --screen 12x34 x.3ds", "--screen"},
        {"--headless --screen wide x.3ds", "--screen"},
        {"--headless --seed 70000 x.3ds", "--seed"},
        {"--headless --frames -1 x.3ds", "--frames"},
        {"--headless --input 'SPACE F13x' x.3ds", "F13x"},
        {"a.3ds b.3ds", "only one FILE"},
        {"--screen", "needs a value"},
    };
    for (const Case& c : cases) {
        Result r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.arguments << ": " << r.output;
    }
}

TEST(CommandLine, HelpAndVersion) {
    Result help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--headless"), std::string::npos);
    EXPECT_NE(help.output.find("--screen WxH       screen size to use, from 401x471 to 16384x16384"), std::string::npos)
        << help.output;
    EXPECT_NE(help.output.find("Exit codes: 0"), std::string::npos) << help.output;
    EXPECT_EQ(run("--version").exitCode, 0);
}

TEST(CommandLine, InfoSaysWhatTheFileHoldsOrWhatWentWrong) {
    const std::string refusedText = "Not an 3d object file or read error.\n";
    const std::string oneObject =
        "Tri-mesh, Vertices: 3     Faces: 1\r\n"
        "Vertex list:\r\n"
        "Vertex 0:  X:-0.0  Y:-1.5  Z:-0.0\r\n"
        "Vertex 1:  X:2.0  Y:-0.0  Z:-0.0\r\n"
        "Vertex 2:  X:-0.0  Y:1.0  Z:-0.0\r\n"
        "Face list:\r\n"
        "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n";
    const fs::path folder = tmp / "info";
    fs::create_directories(folder);
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    };
    const std::string missing = (folder / "missing.3ds").string();
    const std::string empty = write("empty.3ds", "");
    const std::string oneByte = write("one-byte.asc", "M");
    const std::string refused = write("refused.3ds", "MM\x06\x00\x00\x00");   // a main chunk with nothing in it
    const std::string asc = write("one.asc", oneObject);
    const std::string twoObjects = write("two.asc", "Named object: \"a\"\r\n" + oneObject + "Named object: \"b\"\r\n" + oneObject);
    const std::string bounds = "vertices: 3\nfaces: 1\nbounds: min (0, -1.5, 0) max (2, 1, 0)\n";
    struct Case {
        std::string path;
        int exitCode;
        std::string output;   // standard error, then standard output
    } cases[] = {
        {sample, 0, "format: 3DS\nvertices: 446\nfaces: 782\nbounds: min (-117.759315, 517.775024, -84.8165665) "
                    "max (73.6205215, 963.980347, 36.9604912)\n"},
        {missing, 1, refusedText + missing + ": no such file\n"},
        {folder.string(), 1, refusedText + folder.string() + ": is a directory\n"},
        {empty, 1, refusedText + empty + ": the file is empty\n"},
        {oneByte, 1, refusedText + oneByte + ": one byte, too short for any object file\n"},
        {refused, 1, refusedText + refused + ": missing or damaged data\n"},
        // -0 in the file is printed as 0.
        {asc, 0, "format: ASC\n" + bounds},
        {twoObjects, 0, "format: ASC\nobjects: 2, of which the first is read\n" + bounds},
    };
    for (const Case& c : cases) {
        Result r = run("--info '" + c.path + "'");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.path;
        EXPECT_EQ(r.output, c.output) << c.path;
    }
    if (::geteuid() != 0) {   // root reads every file
        const std::string locked = write("locked.3ds", "MM");
        fs::permissions(locked, fs::perms::none);
        Result r = run("--info '" + locked + "'");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.output, refusedText + locked + ": permission denied\n");
    }
    // A headless run refuses a file with the same two lines and ends as every run does.
    Result headless = run("--headless '" + missing + "'");
    EXPECT_EQ(headless.exitCode, 0);
    EXPECT_EQ(headless.output, refusedText + missing + ": no such file\n");
    fs::remove_all(folder);
}

#if KALVORIA_HAVE_ASSIMP
// A file of another format: --info names it and its importer, --help lists
// it, and a headless run that cannot read a file says why on the next line.
TEST(CommandLine, OtherFormatsThroughTheImporter) {
    EXPECT_NE(run("--help").output.find(" obj "), std::string::npos);
    fs::path obj = tmp / "triangle.obj";
    std::ofstream(obj) << "v 0 0 0\nv 2 0 0\nv 0 1 -0.5\nf 1 2 3\n";
    Result info = run("--info '" + obj.string() + "'");
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.output.substr(0, info.output.rfind("importer: ")),
              "format: OBJ\nvertices: 3\nfaces: 1\nbounds: min (0, 0, -0.5) max (2, 1, 0)\n");
    EXPECT_NE(info.output.find("importer: assimp "), std::string::npos) << info.output;

    fs::path bad = tmp / "bad.obj";
    std::ofstream(bad) << "v 0 0 0\n";
    Result headless = run("--headless '" + bad.string() + "'");
    EXPECT_EQ(headless.exitCode, 0);
    EXPECT_NE(headless.output.find("Not an 3d object file or read error.\n" + bad.string() + ": "), std::string::npos)
        << headless.output;
    fs::remove(obj);
    fs::remove(bad);
}
#endif

TEST(CommandLine, HeadlessRunsWriteTheSameBytesEveryTime) {
    fs::path dump1 = tmp / "kalvoria-cli-1.raw", dump2 = tmp / "kalvoria-cli-2.raw";
    fs::path shot1 = tmp / "kalvoria-cli-1.png", shot2 = tmp / "kalvoria-cli-2.png";
    const std::string args = "--headless --screen 1366x768 --seed 1 --input 'F1 SPACE*2 TAB' --frames 5 '" + sample + "'";
    ASSERT_EQ(run(args + " --dump-frame '" + dump1.string() + "' --screenshot '" + shot1.string() + "'").exitCode, 0);
    ASSERT_EQ(run(args + " --dump-frame '" + dump2.string() + "' --screenshot '" + shot2.string() + "'").exitCode, 0);
    EXPECT_EQ(fs::file_size(dump1), 1366u * 668u * 4u);
    EXPECT_EQ(readAll(dump1), readAll(dump2));
    EXPECT_EQ(readAll(shot1), readAll(shot2));
    EXPECT_EQ(readAll(shot1).substr(1, 3), "PNG");
    for (const fs::path& p : {dump1, dump2, shot1, shot2}) fs::remove(p);
}

TEST(CommandLine, NoWindowToBeHadIsExplainedAndEndsWithExitCodeOne) {
    // No display at all, an X display where no server listens, a Wayland
    // socket that names no compositor: SDL would fall back to a driver that
    // shows nothing, and the program must not run on unseen. `timeout 5`
    // tells a hang (exit code 124) from an ending.
    const char* const environments[] = {
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
        "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:77",
        "env -u DISPLAY -u SDL_VIDEODRIVER WAYLAND_DISPLAY=kalvoria-no-such-compositor",
        "env -u WAYLAND_DISPLAY DISPLAY=:77 SDL_VIDEODRIVER=x11",
    };
    for (const char* environment : environments) {
        Result r = run("--screen 800x600 '" + sample + "' </dev/null", std::string(environment) + " timeout 5");
        EXPECT_EQ(r.exitCode, 1) << environment << ": " << r.output;
        EXPECT_NE(r.output.find("no window can be opened here"), std::string::npos) << environment << ": " << r.output;
        EXPECT_NE(r.output.find("--headless --input 'SPACE*2' --frames 40 --screenshot"), std::string::npos)
            << environment << ": " << r.output;
    }
}

TEST(CommandLine, F8PrintsOneLineWithThePathsWrittenOrWhatFailed) {
    const fs::path folder = fs::canonical(tmp) / "export";
    fs::create_directories(folder);
    const std::string asc = (folder / "object.asc").string(), threeDs = (folder / "object.3ds").string();
    const std::string cd = "cd '" + folder.string() + "' &&";
    Result r = run("--headless --input F8 '" + sample + "'", cd);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "F8: wrote " + asc + " and " + threeDs + "\n");
    EXPECT_GT(fs::file_size(asc), 0u);
    EXPECT_GT(fs::file_size(threeDs), 0u);

    // A folder where a file should go cannot be replaced by it.
    fs::remove(asc);
    fs::create_directory(asc);
    r = run("--headless --input F8 '" + sample + "'", cd);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "F8: wrote " + threeDs + "; could not write " + asc + " (is a directory)\n");
    fs::remove(threeDs);
    fs::create_directory(threeDs);
    r = run("--headless --input F8 '" + sample + "'", cd);
    EXPECT_EQ(r.output, "F8: could not write " + asc + " (is a directory) nor " + threeDs + " (is a directory)\n");
    fs::remove_all(folder);
}
