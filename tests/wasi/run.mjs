// Runs a WASI command module under node, on the process's own standard
// input, output and error, with its arguments and no environment or files.
// All of it synchronously: node waits in no event loop before the module
// runs, so that whenever it waits, the module does.
import { readFileSync } from "node:fs";
import { WASI } from "node:wasi";
const wasi = new WASI({ version: "preview1", args: process.argv.slice(2), returnOnExit: true });
const module = new WebAssembly.Module(readFileSync(process.argv[2]));
process.exitCode = wasi.start(new WebAssembly.Instance(module, wasi.getImportObject()));
