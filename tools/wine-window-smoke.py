#!/usr/bin/env python3
"""Smoke test of the real window under wine and a virtual X server.

Starts kalvoria.exe with an object file on a 1366 x 768 screen, waits for the
window, takes a screenshot of its client area (written as a PNG for looking
at), checks the client size, that the picture shows something and that the
mode name is printed in the header band, then presses ESC and expects exit
code 0.

Usage: wine-window-smoke.py KALVORIA_EXE OBJECT_FILE SCREENSHOT_PNG [PROGRAM_ARGS...]
Needs: wine (with wine32), Xvfb, xdotool, xwininfo.
"""
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SCREEN_WIDTH, SCREEN_HEIGHT = 1366, 768
CLIENT_WIDTH, CLIENT_HEIGHT = SCREEN_WIDTH, SCREEN_HEIGHT - 70
TITLE = "Kalvoria SSE2"


def start_x_server(fb_dir):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24",
         "-fbdir", fb_dir, "-nolisten", "tcp"],
        pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = pipe.readline().strip()
    return server, ":" + display


def find_window(env, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = subprocess.run(["xdotool", "search", "--name", f"^{TITLE}$"], env=env,
                               capture_output=True, text=True)
        if found.returncode == 0 and found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.5)
    return None


def window_geometry(env, window):
    info = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True).stdout
    values = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def read_screen(fb_dir):
    """The X server's screen as rows of 0xRRGGBB values (XWD, 32 bits a pixel)."""
    with open(os.path.join(fb_dir, "Xvfb_screen0"), "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, colours = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        raise RuntimeError(f"screen has {bits_per_pixel} bits a pixel")
    start = header_size + 12 * colours
    pixel_format = "<" if byte_order == 0 else ">"
    rows = []
    for y in range(height):
        row = data[start + y * bytes_per_line:start + y * bytes_per_line + 4 * width]
        rows.append([p & 0xFFFFFF for p in struct.unpack(f"{pixel_format}{width}I", row)])
    return rows


def write_png(path, rows):
    raw = b"".join(b"\0" + b"".join(struct.pack(">I", p)[1:] for p in row) for row in rows)

    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload +
                struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    exe, object_file, screenshot = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as fb_dir:
        server, display = start_x_server(fb_dir)
        env = dict(os.environ, DISPLAY=display)
        program = subprocess.Popen(["wine", exe, *sys.argv[4:], object_file], env=env,
                                   stderr=subprocess.DEVNULL)
        try:
            window = find_window(env, 90)
            if window is None:
                print("FAIL: no window titled", TITLE)
                return 1
            # The virtual server draws the pointer into its screen: park it off the window.
            subprocess.run(["xdotool", "mousemove", str(SCREEN_WIDTH - 1), str(SCREEN_HEIGHT - 1)], env=env)
            time.sleep(3)  # some frames
            x, y, width, height = window_geometry(env, window)
            screen = read_screen(fb_dir)
            client = [row[max(x, 0):x + width] for row in screen[max(y, 0):y + height]]
            write_png(screenshot, client)
            print(f"screenshot of the {width} x {height} client area: {screenshot}")
            if (width, height) != (CLIENT_WIDTH, CLIENT_HEIGHT):
                failures.append(f"client area {width} x {height}, wanted {CLIENT_WIDTH} x {CLIENT_HEIGHT}")
            picture = [p for row in client[30:] for p in row]
            lit = sum(1 for p in picture if p != 0)
            if lit < 1000:
                failures.append(f"the picture shows only {lit} non-black pixels")
            band = [p for row in client[10:26] for p in row[10:300]]
            if band.count(0xFFFFFF) < 1000 or band.count(0) < 50:
                failures.append("no black-on-white mode name in the header band")

            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=False)
            subprocess.run(["xdotool", "key", "Escape"], env=env, check=False)
            try:
                code = program.wait(timeout=60)
            except subprocess.TimeoutExpired:
                failures.append("ESC did not end the program")
                code = None
            if code is not None and code != 0:
                failures.append(f"exit code {code} after ESC")
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
            server.terminate()
            server.wait()
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("ok: the window under wine shows the picture and the mode name, ESC ends it with 0")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
