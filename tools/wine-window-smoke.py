#!/usr/bin/env python3
"""Smoke test of the real window under wine and a virtual X server.

Starts kalvoria.exe with an object file on a 1366 x 768 screen, waits for the
window, takes a screenshot of its client area (written as a PNG for looking
at), checks the client size, that the picture shows something and that the
mode name is printed in the header band, then presses ESC and expects exit
code 0. With --reference (the headless screenshot of the same arguments) the
picture below the header band is compared with it where the client area is on
the screen (the window is wider than the screen by its frame). Unscaled copies
match exactly; where StretchDIBits scales, wine picks a few other rows and
columns than the headless compositor (2 of 698 rows for the stretched
picture, about a fifth of the columns for the picture squeezed beside the
panel), so up to 1 % of the pixels may differ.

Usage: wine-window-smoke.py [--reference PNG] KALVORIA_EXE OBJECT_FILE SCREENSHOT_PNG [PROGRAM_ARGS...]
Needs: wine (with wine32), Xvfb, xdotool, xwininfo.
"""
import argparse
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
    raw = b"".join(b"\0" + b"".join(struct.pack(">I", p or 0)[1:] for p in row) for row in rows)

    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload +
                struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def read_png(path):
    """Rows of 0xRRGGBB from an 8-bit RGB PNG file."""
    with open(path, "rb") as f:
        data = f.read()
    pos, compressed = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
            if (depth, colour_type) != (8, 2):
                raise RuntimeError(f"{path}: not an 8-bit RGB PNG file")
        elif kind == b"IDAT":
            compressed += body
    raw, stride = zlib.decompress(compressed), 3 * width
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = previous[i]
            c = previous[i - 3] if i >= 3 else 0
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
        rows.append([line[3 * x] << 16 | line[3 * x + 1] << 8 | line[3 * x + 2] for x in range(width)])
        previous = line
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reference")
    parser.add_argument("exe")
    parser.add_argument("object_file")
    parser.add_argument("screenshot")
    parser.add_argument("program_args", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    failures = []
    # A wine server still running from an earlier program keeps that
    # program's display (or its lack of one): wait until it is gone.
    subprocess.run(["wineserver", "-w"], timeout=120, check=False)
    with tempfile.TemporaryDirectory() as fb_dir:
        server, display = start_x_server(fb_dir)
        env = dict(os.environ, DISPLAY=display)
        program = subprocess.Popen(["wine", args.exe, *args.program_args, args.object_file], env=env,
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
            # Client pixels, None where the client area lies off the screen.
            client = [[screen[y + cy][x + cx] if 0 <= x + cx < SCREEN_WIDTH and 0 <= y + cy < SCREEN_HEIGHT
                       else None for cx in range(width)] for cy in range(height)]
            write_png(args.screenshot, client)
            print(f"screenshot of the {width} x {height} client area at {x},{y}: {args.screenshot}")
            if (width, height) != (CLIENT_WIDTH, CLIENT_HEIGHT):
                failures.append(f"client area {width} x {height}, wanted {CLIENT_WIDTH} x {CLIENT_HEIGHT}")
            lit = sum(1 for row in client[30:] for p in row if p)
            if lit < 50:
                failures.append(f"the picture shows only {lit} non-black pixels")
            band = [p for row in client[10:26] for p in row[10:300]]
            if band.count(0xFFFFFF) < 1000 or band.count(0) < 50:
                failures.append("no black-on-white mode name in the header band")
            if args.reference:
                reference = read_png(args.reference)
                compared = different = 0
                for cy in range(30, min(height, len(reference))):
                    for cx in range(min(width, len(reference[0]))):
                        if client[cy][cx] is not None:
                            compared += 1
                            different += client[cy][cx] != reference[cy][cx]
                print(f"picture against the headless screenshot: {different} of {compared} pixels differ")
                if not compared or different * 100 > compared:
                    failures.append("the picture differs from the headless screenshot")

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
