// Writes the page: one HTML file with its script, its style and the
// WebAssembly module inside, so that it opens from disk as from a server.
//   node build.mjs MODULE.wasm OUT.html
// The same module and the same packages give the same bytes.

import binaryen from 'binaryen';
import {build} from 'esbuild';
import {readFileSync, writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

// The module as the page runs it: rewritten by binaryen's Asyncify so
// that its two calls that wait for input, fd_read and poll_oneoff, can
// unwind its stack and rewind it, where the engine cannot suspend it
// (JSPI runs the same module), then optimized for size. It loses its
// custom sections (debug information and names, which the C library's
// archive brings along): the page carries only what runs. binaryen comes
// from npm at the version the lock file pins, so that the same module
// gives the same bytes whatever binaryen the system has.
function forThePage(module) {
    const rewritten = binaryen.readBinary(module);
    try {
        binaryen.setDebugInfo(false);
        binaryen.setOptimizeLevel(2);
        binaryen.setShrinkLevel(2);
        binaryen.setPassArgument('asyncify-imports',
            'wasi_snapshot_preview1.fd_read,wasi_snapshot_preview1.poll_oneoff');
        rewritten.runPasses(['strip-debug', 'strip-producers', 'asyncify']);
        rewritten.optimize();
        if (!rewritten.validate()) throw new Error('binaryen made an invalid module');
        return Buffer.from(rewritten.emitBinary());
    } finally {
        rewritten.dispose();
    }
}

const here = dirname(fileURLToPath(import.meta.url));
const [modulePath, outPath] = process.argv.slice(2);
if (!modulePath || !outPath) {
    console.error('usage: node build.mjs MODULE.wasm OUT.html');
    process.exit(2);
}

const bundled = await build({
    entryPoints: [join(here, 'src/main.js')],
    bundle: true,
    format: 'iife',
    target: 'es2022',
    minify: true,
    legalComments: 'eof',
    write: false,
    absWorkingDir: here,
});
// Inside a script element, "</script" would end it.
const script = bundled.outputFiles[0].text.replaceAll('</script', '<\\/script');
const style = [
    readFileSync(join(here, 'node_modules/@xterm/xterm/css/xterm.css'), 'utf8'),
    readFileSync(join(here, 'src/page.css'), 'utf8'),
].join('\n');
const module = forThePage(readFileSync(modulePath)).toString('base64').replace(/.{1,76}/g, '$&\n');

const page = readFileSync(join(here, 'src/page.html'), 'utf8')
    .replace('/* STYLE */\n', () => style)
    .replace('<!-- MODULE -->\n', () => module)
    .replace('// SCRIPT\n', () => script);
writeFileSync(outPath, page);
