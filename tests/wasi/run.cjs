// Runs a WASI command module under node, on the process's own standard
// input, output and error, with its arguments and no environment or files.
// All of it synchronously, as a CommonJS script (an ES module is loaded in
// node's event loop): so node waits for nothing else once it runs, and
// whenever it waits, the module does.
const { readFileSync } = require("node:fs");
const { WASI } = require("node:wasi");
const wasi = new WASI({ version: "preview1", args: process.argv.slice(2), returnOnExit: true });
const wasm = new WebAssembly.Module(readFileSync(process.argv[2]));
process.exitCode = wasi.start(new WebAssembly.Instance(wasm, { wasi_snapshot_preview1: wasi.wasiImport }));
