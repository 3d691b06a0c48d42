// The page around the program (emscripten --pre-js): the URL's parameters as
// the program's arguments, the bundled sample object, the file input and
// drops onto the canvas, and the frames-per-second line.
var Module = typeof Module !== "undefined" ? Module : {};

(function () {
  const params = new URLSearchParams(window.location.search);
  const args = [];
  for (const name of ["seed", "input", "frames", "screen"]) {
    if (params.has(name)) args.push("--" + name, params.get(name));
  }
  if (params.has("bench")) args.push("--bench");
  Module.arguments = args;
  Module.print = (text) => console.log(text);
  Module.printErr = (text) => console.warn(text);

  // The sample object is in the page's folder; the program reads it from its
  // own file system.
  Module.preRun = [function () {
    addRunDependency("sample");
    fetch("sample.3ds")
      .then((response) => {
        if (!response.ok) throw new Error("sample.3ds: " + response.status);
        return response.arrayBuffer();
      })
      .then((bytes) => {
        FS.writeFile("/sample.3ds", new Uint8Array(bytes));
        removeRunDependency("sample");
      })
      .catch((error) => {
        document.getElementById("message").textContent = "The sample object could not be loaded (" + error.message + ").";
        removeRunDependency("sample");
      });
  }];

  // A file from the input or a drop: into the file system under a new name,
  // then the program is told; the readers decide what it is.
  let fileNumber = 0;
  function giveFile(file) {
    if (!file) return;
    file.arrayBuffer().then((bytes) => {
      // A new name each time: the program may still go back to the file
      // before (it removes those it can no longer show).
      const path = "/files/" + (++fileNumber);
      try { FS.mkdir("/files"); } catch (e) { /* already there */ }
      FS.writeFile(path, new Uint8Array(bytes));
      Module.kalvoriaChosenPath = path;
      document.getElementById("message").textContent = "";
      document.getElementById("message").className = "";
      Module._kalvoria_file_chosen();
      document.getElementById("screen").focus();
    });
  }

  window.addEventListener("DOMContentLoaded", function () {
    const canvas = document.getElementById("screen");
    const input = document.getElementById("file");
    input.addEventListener("change", () => { giveFile(input.files[0]); input.value = ""; });
    canvas.addEventListener("dragover", (event) => { event.preventDefault(); document.body.classList.add("dragging"); });
    canvas.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
    canvas.addEventListener("drop", (event) => {
      event.preventDefault();
      document.body.classList.remove("dragging");
      if (event.dataTransfer && event.dataTransfer.files.length) giveFile(event.dataTransfer.files[0]);
    });
    canvas.addEventListener("mousedown", () => canvas.focus());
    canvas.focus();

    // Frames the program put on the canvas in the last second, measured over
    // animation frames.
    let last = performance.now(), shown = 0;
    function count(now) {
      if (now - last >= 1000) {
        const frames = (Module.kalvoriaFramesShown || 0) - shown;
        shown = Module.kalvoriaFramesShown || 0;
        const fps = frames * 1000 / (now - last);
        last = now;
        canvas.dataset.fps = fps.toFixed(1);
        document.getElementById("fps").textContent = fps.toFixed(1) + " frames/s";
      }
      requestAnimationFrame(count);
    }
    requestAnimationFrame(count);
  });
})();
