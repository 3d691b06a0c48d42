#!/usr/bin/env python3
"""make web-test: the page of build/web in headless Chromium, against the native program.

Serves the page on 127.0.0.1, drives Debian's chromium through chromium-driver
(python3-selenium) and checks:
  - no page logs an error to the console;
  - after the same seeded script, the frame buffer the page read back hashes
    equal to the native `--dump-frame` of the same run, and the canvas below
    the header band equal to the native `--screenshot`, for the heart object
    and the bundled 3DS sample in modes 0, 1, 2, 5, 8 and 13 (and one
    generated object);
  - SPACE on the canvas changes the band text; F5 and F11 are kept from the
    browser;
  - a file given through the file input, and one dropped on the canvas, is
    shown (the same frame as the native run on that file); a refused file
    shows the refusal and the object before comes back;
  - F8 gives two downloads identical to the native export;
and prints the page's frames per second in mode 2 on the heart object and,
with --bench, renderFrame times of the page beside the native ones.
Screenshots of the page in modes 2 and 8 go to OUT/page-mode2.png and
OUT/page-mode8.png.
"""
import argparse
import base64
import functools
import hashlib
import http.server
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

SCREEN = "640x480"
BAND_ROWS = 30
REFUSAL = "Not an 3d object file or read error."

failures = []
passes = 0


def check(ok, what):
    global passes
    if ok:
        passes += 1
        print("  ok    " + what, flush=True)
    else:
        failures.append(what)
        print("  FAIL  " + what, flush=True)


def read_png_rgb(path):
    """Rows of RGB bytes of an 8-bit RGB PNG (what png_writer.cpp writes)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 2, "not 8-bit RGB"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    rows, prior = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = prior[i]
            c = prior[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prior = line
    return width, height, rows


class Native:
    def __init__(self, kalvoria, work):
        self.kalvoria = kalvoria
        self.work = work
        self.count = 0

    def run(self, file, seed, script, frames, cwd=None):
        """Frame dump and screenshot of a headless run: (dump bytes, PNG rows)."""
        self.count += 1
        dump = os.path.join(self.work, "native-%d.raw" % self.count)
        shot = os.path.join(self.work, "native-%d.png" % self.count)
        command = [self.kalvoria, "--headless", "--seed", str(seed), "--screen", SCREEN, "--frames", str(frames),
                   "--dump-frame", dump, "--screenshot", shot]
        if script:
            command += ["--input", script]
        subprocess.run(command + [file], check=True, cwd=cwd or self.work, stdout=subprocess.DEVNULL)
        return open(dump, "rb").read(), read_png_rgb(shot)[2]


class Page:
    def __init__(self, driver, base):
        self.driver = driver
        self.base = base

    def url(self, **params):
        return self.base + "/index.html" + ("?" + urllib.parse.urlencode(params) if params else "")

    def open(self, **params):
        self.driver.get(self.url(**params))

    def data(self, name):
        return self.driver.execute_script("return document.body.dataset[arguments[0]] || ''", name)

    def wait(self, condition, what, timeout=90):
        end = time.time() + timeout
        while time.time() < end:
            value = condition()
            if value:
                return value
            time.sleep(0.05)
        raise TimeoutError("waited %d s for %s" % (timeout, what))

    def wait_done(self, runs=None):
        if runs is None:
            return self.wait(lambda: self.data("done") == "1", "data-done")
        return self.wait(lambda: self.data("done") == "1" and int(self.data("runs") or 0) >= runs,
                         "data-done of run %d" % runs)

    def frame_dump(self):
        text = self.driver.execute_script(
            "const p = Module._kalvoria_frame_dump(), n = Module._kalvoria_frame_dump_size();"
            "const b = Module.HEAPU8.subarray(p, p + n); let s = '';"
            "for (let i = 0; i < b.length; i += 32768) s += String.fromCharCode.apply(null, b.subarray(i, i + 32768));"
            "return btoa(s);")
        return base64.b64decode(text)

    def canvas_rows(self):
        """The canvas as rows of RGB bytes, read back through the page."""
        text = self.driver.execute_script(
            "const c = document.getElementById('screen');"
            "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            "const rgb = new Uint8Array(d.length / 4 * 3);"
            "for (let i = 0, j = 0; i < d.length; i += 4) { rgb[j++] = d[i]; rgb[j++] = d[i + 1]; rgb[j++] = d[i + 2]; }"
            "let s = ''; for (let i = 0; i < rgb.length; i += 32768) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 32768));"
            "return [c.width, btoa(s)];")
        width, packed = text
        raw = base64.b64decode(packed)
        return [raw[y * width * 3:(y + 1) * width * 3] for y in range(len(raw) // (width * 3))]

    def message(self):
        return self.driver.find_element(By.ID, "message").text

    def console_errors(self):
        return [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]


def same_frame(page, native_dump, native_rows):
    dump = page.frame_dump()
    rows = page.canvas_rows()
    return (hashlib.sha256(dump).hexdigest() == hashlib.sha256(native_dump).hexdigest(),
            rows[BAND_ROWS:] == native_rows[BAND_ROWS:] and len(rows) == len(native_rows))


def start_server(folder):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_browser(downloads, profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                 "--window-size=1400,1000"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads,
        "download.prompt_for_download": False,
        "profile.default_content_setting_values.automatic_downloads": 1,
    })
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def bench_hashes(command):
    """Frame-and-depth hashes of `kalvoria --bench`, one per object source and mode."""
    text = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    hashes = []
    for line in text.splitlines():
        fields = line.split()
        if line.startswith("source "):
            source = fields[1].rstrip(",")
        elif len(fields) > 2 and fields[0].isdigit() and len(fields[-1]) == 16:
            hashes.append((source, fields[0], fields[-1]))
    return hashes


def node_views_check(native_kalvoria, node_kalvoria, files, work):
    """The WebAssembly build of the program itself, headless under Node.js: every
    object source in every mode, on several files, at several angles, screens
    and texture-coordinate kinds, frame and depth, against the native build."""
    print("the same frames and depth words from the WebAssembly build (Node.js, headless):", flush=True)
    node = shutil.which("node") or shutil.which("nodejs")
    views = 0
    for screen, counts in [("640x480", [1, 13, 24, 60]), ("1366x768", [24])]:
        for frames in counts:
            for file in files:
                arguments = ["--bench", "--frames", str(frames), "--screen", screen, file]
                mine, theirs = bench_hashes([native_kalvoria] + arguments), bench_hashes([node, node_kalvoria] + arguments)
                views += len(mine)
                check(mine == theirs and len(mine) == 84,
                      "%s, %d frames, %s: %d source-and-mode hashes equal" % (os.path.basename(file), frames, screen,
                                                                              len(mine)))
    for kind in [1, 2, 3]:
        for mode in [3, 5, 9]:
            script = "F5*%d SPACE*%d wait:%d" % (kind, mode, 23 - kind - mode)
            dumps = []
            for command in [[native_kalvoria], [node, node_kalvoria]]:
                dump = os.path.join(work, "kind.raw")
                subprocess.run(command + ["--headless", "--seed", "5", "--screen", SCREEN, "--input", script,
                                          "--dump-frame", dump, files[0]], check=True, stdout=subprocess.DEVNULL)
                dumps.append(open(dump, "rb").read())
            views += 1
            check(dumps[0] == dumps[1], "texture-coordinate kind %d, mode %d: headless frames equal" % (kind, mode))
    print("  %d views compared" % views, flush=True)


def frames_checks(page, native, sample):
    print("same frames as the native program (%s, seeded scripts):" % SCREEN, flush=True)
    cases = []
    for mode in [0, 1, 2, 5, 8, 13]:
        spaces = (" SPACE*%d" % mode) if mode else ""
        cases.append(("heart object, mode %d" % mode, "F2" + spaces))
        cases.append(("3DS sample, mode %d" % mode, (spaces.strip() or "wait:1")))
    cases.append(("generated revolutions, mode 5", "F2*3 SPACE*5"))
    for name, script in cases:
        # The last frame shows angle 23, one of those whose sine C libraries
        # round differently: frame i is drawn at angle i, one frame a step.
        steps = sum(int(t.split("*")[1]) if "*" in t else int(t.split(":")[1]) if ":" in t else 1
                    for t in script.split())
        seed, frames = 4321, 24 - steps
        native_dump, native_rows = native.run(sample, seed, script, frames)
        page.open(seed=seed, input=script, frames=frames, screen=SCREEN)
        page.wait_done()
        dump_ok, canvas_ok = same_frame(page, native_dump, native_rows)
        check(dump_ok, name + ": frame buffer equals --dump-frame")
        check(canvas_ok, name + ": canvas below the band equals --screenshot")
        band = b"".join(page.canvas_rows()[10:26])
        check(any(band[i:i + 3] == b"\xff\xff\xff" for i in range(0, len(band), 3)),
              name + ": the last picture keeps the mode name's white box")
        check(not page.console_errors(), name + ": no console errors")


def band_and_keys_check(page):
    print("keys on the canvas:", flush=True)
    page.open(seed=1, screen=SCREEN)
    canvas = page.driver.find_element(By.ID, "screen")
    band = lambda: page.driver.execute_script("return document.getElementById('screen').dataset.band || ''")
    first = page.wait(band, "the band text")
    before = page.canvas_rows()[:BAND_ROWS]
    page.driver.execute_script(
        "window.kept = []; document.getElementById('screen').addEventListener('keydown',"
        " (e) => window.kept.push([e.code, e.defaultPrevented]));")
    ActionChains(page.driver).click(canvas).send_keys(Keys.SPACE).perform()
    second = page.wait(lambda: band() != first and band(), "a new band text", timeout=20)
    page.wait(lambda: page.canvas_rows()[:BAND_ROWS] != before, "new band pixels", timeout=20)
    check(first.startswith("Nodes of object") and second != first,
          "SPACE changes the band text ('%s' -> '%s')" % (first.strip(), second.strip()))
    ActionChains(page.driver).send_keys(Keys.F5).send_keys(Keys.F11).perform()
    kept = page.wait(lambda: page.driver.execute_script("return window.kept && window.kept.length >= 3 && window.kept"),
                     "the keys' events", timeout=20)
    check(all(prevented for _, prevented in kept), "SPACE, F5 and F11 are kept from the browser: %s" % kept)
    check(page.driver.execute_script("return window.kept !== undefined"), "the page was not reloaded by F5")
    check(not page.console_errors(), "no console errors")


def mouse_check(page, native, sample):
    """A drag on the canvas turns the profile of a generated object as the
    same drag in a script does (the turning stopped first, so the picture
    depends on the mouse alone)."""
    print("the mouse on the canvas:", flush=True)
    seed, start = 8, "F2*3 F11"
    page.open(seed=seed, input=start, screen=SCREEN)
    page.wait(lambda: int(page.driver.execute_script("return Module.kalvoriaFramesShown || 0")) > 10, "frames")
    canvas = page.driver.find_element(By.ID, "screen")
    width, height = canvas.size["width"], canvas.size["height"]
    at = lambda x, y: (x - width // 2, y - height // 2)   # offsets from the canvas's centre
    actions = ActionChains(page.driver)
    actions.move_to_element_with_offset(canvas, *at(100, 100)).click_and_hold()
    actions.move_to_element_with_offset(canvas, *at(300, 200)).release().perform()
    time.sleep(0.3)
    ActionChains(page.driver).send_keys(Keys.ESCAPE).perform()
    page.wait(lambda: page.driver.find_element(By.ID, "status").text.startswith("Ended"), "the end of the run")
    native_frame = native.run(sample, seed, start + " down:100,100 move:300,200 up:300,200 ESCAPE", 1)
    undragged = native.run(sample, seed, start + " ESCAPE", 1)
    check(undragged[0] != native_frame[0], "(the drag changes the picture)")
    dump_ok, canvas_ok = same_frame(page, *native_frame)
    check(dump_ok and canvas_ok, "a drag on the canvas turns the profile as down/move/up in a script do")
    check(not page.console_errors(), "no console errors")


def file_checks(page, native, sample, teapot, asc, bad):
    print("files:", flush=True)
    seed, script, frames = 77, "SPACE*2", 3
    page.open(seed=seed, input=script, frames=frames, screen=SCREEN)
    page.wait_done(1)
    sample_frame = native.run(sample, seed, script, frames)
    dump_ok, canvas_ok = same_frame(page, *sample_frame)
    check(dump_ok and canvas_ok, "the page opens with the bundled sample")

    chooser = page.driver.find_element(By.ID, "file")
    chooser.send_keys(teapot)
    page.wait_done(2)
    dump_ok, canvas_ok = same_frame(page, *native.run(teapot, seed, script, frames))
    check(dump_ok and canvas_ok, "a 3DS file given through the file input is shown")
    check(page.message() == "", "no message for an accepted file")

    chooser.send_keys(bad)
    page.wait_done(4)   # the refused run, then the file before once more
    check(page.message() == REFUSAL, "a refused file shows '%s' (page: '%s')" % (REFUSAL, page.message()))
    dump_ok, canvas_ok = same_frame(page, *native.run(teapot, seed, script, frames))
    check(dump_ok and canvas_ok, "after the refusal the file before is shown again")

    # A drop onto the canvas, as the browser delivers it.
    asc_bytes = base64.b64encode(open(asc, "rb").read()).decode()
    page.driver.execute_script(
        "const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));"
        "const transfer = new DataTransfer(); transfer.items.add(new File([bytes], 'dropped.asc'));"
        "document.getElementById('screen').dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));",
        asc_bytes)
    page.wait_done(5)
    asc_frame = native.run(asc, seed, script, frames)
    dump_ok, canvas_ok = same_frame(page, *asc_frame)
    check(dump_ok and canvas_ok, "an ASC file dropped on the canvas is shown")

    chooser.send_keys(bad)
    page.wait_done(7)
    chooser.send_keys(bad)
    page.wait_done(9)
    dump_ok, canvas_ok = same_frame(page, *asc_frame)
    check(page.message() == REFUSAL and dump_ok and canvas_ok, "after two refusals in a row the last good file is shown")
    check(not page.console_errors(), "no console errors")


def export_check(page, native, sample, downloads, work):
    print("F8:", flush=True)
    seed, script, frames = 9, "F2 SPACE*2 F3 wait:18 F8", 2   # exported at angle 22
    exports = os.path.join(work, "native-export")
    os.makedirs(exports, exist_ok=True)
    native.run(sample, seed, script, frames, cwd=exports)
    for name in os.listdir(downloads):
        os.remove(os.path.join(downloads, name))
    page.open(seed=seed, input=script, frames=frames, screen=SCREEN)
    page.wait_done()
    names = ["object.asc", "object.3ds"]
    page.wait(lambda: all(os.path.exists(os.path.join(downloads, n)) for n in names)
              and not any(n.endswith(".crdownload") for n in os.listdir(downloads)), "two downloads", timeout=30)
    check(sorted(os.listdir(downloads)) == sorted(names), "F8 gives two downloads: %s" % sorted(os.listdir(downloads)))
    for n in names:
        same = open(os.path.join(downloads, n), "rb").read() == open(os.path.join(exports, n), "rb").read()
        check(same, "%s is byte for byte the native export" % n)
    check(not page.console_errors(), "no console errors")


def speed_and_screenshots(page, out):
    print("the page at 1366 x 768:", flush=True)
    page.open(seed=2, input="F2 SPACE*2", screen="1366x768")
    page.wait(lambda: page.driver.execute_script("return document.getElementById('screen').dataset.fps"), "fps")
    time.sleep(3)
    fps = page.driver.execute_script("return document.getElementById('screen').dataset.fps")
    print("  frames per second in mode 2 on the heart object (requestAnimationFrame): %s" % fps, flush=True)
    page.driver.save_screenshot(os.path.join(out, "page-mode2.png"))
    band = lambda: page.driver.execute_script("return document.getElementById('screen').dataset.band || ''")
    mode2 = band()
    canvas = page.driver.find_element(By.ID, "screen")
    ActionChains(page.driver).click(canvas).send_keys(Keys.SPACE * 6).perform()
    time.sleep(1.5)   # six presses, one a frame
    check(band() != mode2, "six SPACE presses later the band names another mode")
    page.driver.save_screenshot(os.path.join(out, "page-mode8.png"))
    print("  screenshots: %s, %s (mode 8: '%s')" % (os.path.join(out, "page-mode2.png"),
                                                   os.path.join(out, "page-mode8.png"), band().strip()), flush=True)
    check(not page.console_errors(), "no console errors")


def bench(page, torus_modes, blocks):
    import json
    print("renderFrame on the 2,000-face torus, 1366 x 768, ms per frame (medians), native and page alternating:",
          flush=True)
    native, web = {"1": [], "2": [], "5": []}, {"1": [], "2": [], "5": []}
    for _ in range(blocks):
        line = subprocess.run([torus_modes], check=True, capture_output=True, text=True).stdout.strip().splitlines()[-1]
        for k, v in json.loads(line).items():
            native[k].append(v)
        page.open(bench=1)
        page.wait_done()
        for k, v in json.loads(page.data("bench")).items():
            web[k].append(v)
    median = lambda xs: sorted(xs)[len(xs) // 2]
    for k in ["1", "2", "5"]:
        n, w = median(native[k]), median(web[k])
        print("  mode %s: native %.3f ms, page %.3f ms, page / native %.2f" % (k, n, w, w / n), flush=True)
    check(not page.console_errors(), "no console errors")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--web", default="build/web")
    parser.add_argument("--native", default="build/release")
    parser.add_argument("--node-program", default="build/web-build/kalvoria.js",
                        help="the headless program built for Node.js")
    parser.add_argument("--out", default="build/web-test")
    parser.add_argument("--bench", type=int, default=0, metavar="BLOCKS", help="time ?bench against bench/torus_modes")
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="kalvoria-web-test-")
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    profile = os.path.join(work, "profile")
    kalvoria = os.path.abspath(os.path.join(args.native, "kalvoria"))
    native = Native(kalvoria, work)
    sample = os.path.join(root, "assets", "sample.3ds")
    teapot = os.path.join(root, "tests", "data", "3ds", "glscene-teapot.3ds")
    bad = os.path.join(root, "tests", "data", "3ds", "assimp-invalid-empty.3ds")
    # An ASC file as the program writes it: the heart object's export.
    asc_dir = os.path.join(work, "asc")
    os.makedirs(asc_dir)
    native.run(sample, 1, "F2 F8", 1, cwd=asc_dir)
    asc = os.path.join(asc_dir, "object.asc")

    node_views_check(kalvoria, os.path.abspath(args.node_program),
                     [teapot, sample, os.path.join(root, "tests", "data", "3ds", "assimp-nonbsd-jeep1.3ds")], work)

    server = start_server(os.path.abspath(args.web))
    driver = start_browser(downloads, profile)
    page = Page(driver, "http://127.0.0.1:%d" % server.server_address[1])
    try:
        page.open()
        page.wait(lambda: driver.execute_script("return document.getElementById('screen').dataset.band"), "first frame")
        check(not page.console_errors(), "the page loads without console errors")
        page.open(frames="many", screen=SCREEN)
        page.wait(lambda: page.message(), "the message")
        check(page.message() == "frames needs a number from 1 to 100000000, not 'many'",
              "a bad URL parameter is named in the page (%s)" % page.message())
        page.open(screen="300x200")
        page.wait(lambda: page.message(), "the message")
        check(page.message().startswith("screen needs WIDTHxHEIGHT from 401x471"), "a screen too small is refused")
        check(not page.console_errors(), "no console errors")
        frames_checks(page, native, sample)
        band_and_keys_check(page)
        mouse_check(page, native, sample)
        file_checks(page, native, sample, teapot, asc, bad)
        export_check(page, native, sample, downloads, work)
        speed_and_screenshots(page, out)
        if args.bench:
            bench(page, os.path.abspath(os.path.join(args.native, "bench", "torus_modes")), args.bench)
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    print("web-test: %d passed, %d failed" % (passes, len(failures)))
    for f in failures:
        print("  failed: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
