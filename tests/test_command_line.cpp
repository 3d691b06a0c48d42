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

Result run(const std::string& arguments) {
    std::string command = std::string("'") + KALVORIA_BINARY + "' " + arguments + " 2>&1";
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

TEST(CommandLine, HelpVersionAndInfo) {
    Result help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--headless"), std::string::npos);
    EXPECT_EQ(run("--version").exitCode, 0);

    Result info = run("--info '" + sample + "'");
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_NE(info.output.find("format: 3DS\nvertices: 446\nfaces: 782\nbounds: "), std::string::npos) << info.output;

    fs::path empty = tmp / "kalvoria-cli-empty.3ds";
    std::ofstream(empty).close();
    Result refused = run("--info '" + empty.string() + "'");
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.output.find("Not an 3d object file or read error."), std::string::npos);
    fs::remove(empty);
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
              "format: OBJ\nvertices: 3\nfaces: 1\nbounds: 0 0 -0.5 2 1 0\n");
    EXPECT_NE(info.output.find("importer: assimp "), std::string::npos) << info.output;

    fs::path bad = tmp / "bad.obj";
    std::ofstream(bad) << "v 0 0 0\n";
    Result headless = run("--headless '" + bad.string() + "'");
    EXPECT_EQ(headless.exitCode, 0);
    EXPECT_NE(headless.output.find("Not an 3d object file or read error.\n("), std::string::npos) << headless.output;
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

TEST(CommandLine, NoDisplayWithoutHeadlessIsExplained) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    Result r = run("--screen 800x600 '" + sample + "' </dev/null");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("--headless"), std::string::npos) << r.output;
}
