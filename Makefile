# The two commands: `make run` and `make test`. Both install what is missing
# (Debian 12 / Ubuntu), configure, build, then run the program or every test.
SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR := build/release
SANITIZE_DIR := build/sanitize
TSAN_DIR := build/tsan
SCALAR_DIR := build/scalar
WINDOWS_DIR := build/windows
WINDOWS_TEST_DIR := build/windows-tests
RUN_FILE ?= assets/sample.3ds
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60

DEBIAN_PACKAGES := cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
  libpng-dev libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-dejavu-core libgtk-3-dev \
  xvfb xauth libxtst-dev assimp-utils libassimp-dev libmeshoptimizer-dev
# Only `make windows` needs the 32-bit Windows cross-compiler.
WINDOWS_PACKAGES := cmake ninja-build make g++-mingw-w64-i686 binutils-mingw-w64-i686
# Running what it builds: wine for 32-bit programs, a virtual X server and
# tools to find the window and press its keys, GoogleTest's sources to build
# it for Windows.
WINE_PACKAGES := wine wine32:i386 xvfb xauth x11-utils xdotool python3 googletest
WINDOWS_CMAKE := -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DKALVORIA_BENCH=OFF -DKALVORIA_SDL=OFF -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
# One wine prefix for every Windows target, without the .NET and HTML runtimes
# that wine would otherwise offer to download.
WINE_ENV := WINEPREFIX=$(CURDIR)/build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# `make web`: Debian's emscripten (3.1.6). Its JavaScript optimiser needs
# Debian's acorn module (node-acorn); `make web-test` drives Debian's Chromium
# through chromium-driver and python3-selenium.
WEB_DIR := build/web
WEB_BUILD_DIR := build/web-build
WEB_PACKAGES := cmake ninja-build make emscripten node-acorn
WEB_TEST_PACKAGES := $(WEB_PACKAGES) chromium chromium-driver python3-selenium
# A Node.js that is not Debian's finds Debian's modules only through NODE_PATH.
WEB_ENV = NODE_PATH="$$(dpkg -L node-acorn 2>/dev/null | sed -n 's|/acorn/package.json$$||p' | head -n 1)$${NODE_PATH:+:$$NODE_PATH}"
# Debian's Python, where python3-selenium is installed.
WEB_PYTHON := $(shell test -x /usr/bin/python3 && echo /usr/bin/python3 || echo python3)

# `make fuzz` builds with clang and its libFuzzer runtime.
FUZZ_PACKAGES := cmake ninja-build make clang libclang-rt-14-dev libassimp-dev libmeshoptimizer-dev

.PHONY: run test build build-program deps configure test-release test-sanitize test-tsan scalar bench windows windows-check windows-test web web-test test-web fuzz fuzz-build fuzz-ci clean

deps:
	@bash tools/install-deps.sh $(DEBIAN_PACKAGES)

$(RELEASE_DIR)/CMakeCache.txt:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -G Ninja

$(SANITIZE_DIR)/CMakeCache.txt:
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DKALVORIA_SANITIZE=ON -DKALVORIA_BENCH=OFF -G Ninja

build: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# The program alone: no test suite, no benchmark.
build-program: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target kalvoria

# Without a display the program itself says so (exit code 1) and shows the
# headless command; so does this, before trying, where no display is named.
run: build-program
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  $(RELEASE_DIR)/kalvoria $(RUN_FILE); \
	else \
	  echo "No display found; to render the same object in Gouraud shading to a PNG file instead run:"; \
	  echo "  $(RELEASE_DIR)/kalvoria --headless --input 'SPACE*2' --frames 40 --screenshot kalvoria.png $(RUN_FILE)"; \
	fi

# The window suite drives the real program on a virtual X server and waits
# for its picture; it runs after the other suites, off their load, and a test
# of it that runs out of time is run once more. Every other test runs once.
WINDOW_SUITES := test_platform_sdl_window
CTEST_SUITES = ctest --output-on-failure -j $(JOBS) -LE '^($(WINDOW_SUITES))$$' && \
  ctest --output-on-failure -j $(JOBS) -L '^($(WINDOW_SUITES))$$' --repeat until-pass:2

test-release: build
	cd $(RELEASE_DIR) && $(CTEST_SUITES)

test-sanitize: deps $(SANITIZE_DIR)/CMakeCache.txt
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 && $(CTEST_SUITES)

$(TSAN_DIR)/CMakeCache.txt:
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVORIA_TSAN=ON -DKALVORIA_BENCH=OFF \
	  -DKALVORIA_TEST_THREADS=4 -G Ninja

# ThreadSanitizer over the suites that draw frames on the worker threads: the
# pipeline's and the shell's, four threads each.
TSAN_SUITES := test_pipeline|test_pipeline_bands|test_pipeline_combined_modes|test_pipeline_shading|\
  test_pipeline_texture_modes|test_pipeline_vertex_values|test_shell|test_shell_input|test_bench_frames
test-tsan: deps $(TSAN_DIR)/CMakeCache.txt
	cmake --build $(TSAN_DIR) -j $(JOBS) --target kalvoria $(subst |, ,$(TSAN_SUITES))
	cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) -L '^($(TSAN_SUITES))$$'

# The whole suite twice: Release, then AddressSanitizer + UndefinedBehaviorSanitizer;
# the frame pipeline's and the shell's suites under ThreadSanitizer; then the
# 32-bit Windows build: its suites through wine, and the real window under wine;
# then the browser build in headless Chromium, where emscripten and Chromium install.
test: test-release test-sanitize test-tsan windows-test windows-check test-web

scalar: deps
	cmake -S . -B $(SCALAR_DIR) -DCMAKE_BUILD_TYPE=Release -DKALVORIA_SIMD=OFF -G Ninja
	cmake --build $(SCALAR_DIR) -j $(JOBS)
	cd $(SCALAR_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole-frame benchmark on the largest test file, then the comparison with
# Mesa's llvmpipe, for which it installs OSMesa (libosmesa6-dev) if it can.
BENCH_FILE ?= tests/data/3ds/assimp-nonbsd-pyramob.3DS
bench: build
	@bash tools/install-deps.sh libosmesa6-dev || echo "libosmesa6-dev not installed: bench/vs_llvmpipe is left out"
	cmake -S . -B $(RELEASE_DIR) > /dev/null
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	$(RELEASE_DIR)/kalvoria --bench $(BENCH_FILE) --json $(RELEASE_DIR)/bench.json
	@if [ -x $(RELEASE_DIR)/bench/vs_llvmpipe ]; then $(RELEASE_DIR)/bench/vs_llvmpipe; fi

# kalvoria.exe for 32-bit Windows, cross-built with mingw-w64: the program only
# (no tests, no benchmarks), without libpng and SDL, which have no mingw build here.
windows:
	@bash tools/install-deps.sh $(WINDOWS_PACKAGES)
	cmake -S . -B $(WINDOWS_DIR) $(WINDOWS_CMAKE) -DKALVORIA_TESTS=OFF
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

# kalvoria.exe's file type, DLLs and Win32 imports; under wine the back-end
# check, headless frames against the Linux build's, and the real window.
windows-check: windows build
	@bash tools/install-deps.sh $(WINE_PACKAGES)
	$(WINE_ENV) bash tools/check-windows.sh $(WINDOWS_DIR) $(RELEASE_DIR)

# The test suites built for 32-bit Windows and run through wine.
windows-test:
	@bash tools/install-deps.sh $(WINDOWS_PACKAGES) $(WINE_PACKAGES)
	cmake -S . -B $(WINDOWS_TEST_DIR) $(WINDOWS_CMAKE) -DCMAKE_CROSSCOMPILING_EMULATOR=wine
	@# The build lists each suite's tests through wine, several at once; wine
	@# processes that start together on a prefix that is not there yet race to
	@# create it and can fail. The prefix is made here, first, and one server
	@# kept up for the build.
	$(WINE_ENV) wineboot -i
	$(WINE_ENV) wineserver -w
	$(WINE_ENV) wineserver -p30
	$(WINE_ENV) cmake --build $(WINDOWS_TEST_DIR) -j $(JOBS)
	cd $(WINDOWS_TEST_DIR) && $(WINE_ENV) ctest --output-on-failure -j $(JOBS)

# build/web: index.html, kalvoria.js, kalvoria.wasm and the sample object; open
# it with `python3 -m http.server -d build/web` and http://127.0.0.1:8000/.
# The build folder also gets the headless program for Node.js (kalvoria.js).
web:
	@bash tools/install-deps.sh $(WEB_PACKAGES)
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALVORIA_TESTS=OFF \
	  -DKALVORIA_BENCH=OFF -DKALVORIA_SDL=OFF -DKALVORIA_IMPORT=OFF -DKALVORIA_WEB_DIR=$(CURDIR)/$(WEB_DIR)
	$(WEB_ENV) cmake --build $(WEB_BUILD_DIR) -j $(JOBS)

# The page in headless Chromium against the native program (tools/web-test.py),
# with its frames-per-second and the renderFrame times beside the native ones.
web-test: web build
	@bash tools/install-deps.sh $(WEB_TEST_PACKAGES)
	$(WEB_PYTHON) tools/web-test.py --web $(WEB_DIR) --native $(RELEASE_DIR) --node-program $(WEB_BUILD_DIR)/kalvoria.js --bench 3

# make test's part: make web-test where its packages install, else a note.
test-web:
	@if bash tools/install-deps.sh $(WEB_TEST_PACKAGES) && command -v emcc >/dev/null && command -v chromium >/dev/null; then \
	  $(MAKE) --no-print-directory web-test; \
	else echo "make test: emscripten or Chromium could not be installed here, so make web-test was left out"; fi

# The reader fuzz targets and our side of the import (libFuzzer, ASan + UBSan),
# FUZZ_SECONDS each, side by side; findings are copied into fuzz/regressions/,
# which the tests replay.
fuzz-build:
	@bash tools/install-deps.sh $(FUZZ_PACKAGES)
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALVORIA_FUZZ=ON \
	  -DKALVORIA_TESTS=OFF -DKALVORIA_BENCH=OFF -DKALVORIA_SDL=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)

# The whole import through its child process as well: what the library
# crashes or hangs on is listed, and kept in build/fuzz/library-findings/.
fuzz: fuzz-build
	bash tools/run-fuzz.sh --whole-import $(FUZZ_DIR) $(FUZZ_SECONDS)

# CI: from the seeds alone, 60 s each, failing on any finding.
fuzz-ci: fuzz-build
	bash tools/run-fuzz.sh --fresh $(FUZZ_DIR) 60

clean:
	rm -rf build
