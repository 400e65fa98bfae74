// Writes the page: one HTML file with its script, its style and the
// WebAssembly module inside, so that it opens from disk as from a server.
//   node build.mjs MODULE.wasm OUT.html
// The same module and the same packages give the same bytes.

import {build} from 'esbuild';
import {readFileSync, writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

// The module without its custom sections (debug information and names,
// which the C library's archive brings along): the page carries only what
// runs. A section is an id byte and a LEB128 length.
function withoutCustomSections(module) {
    const kept = [module.subarray(0, 8)];
    let at = 8;
    while (at < module.length) {
        const start = at;
        const id = module[at++];
        let size = 0;
        for (let shift = 0; ; shift += 7) {
            const byte = module[at++];
            size += (byte & 0x7f) * 2 ** shift;
            if (byte < 0x80) break;
        }
        at += size;
        if (id !== 0) kept.push(module.subarray(start, at));
    }
    return Buffer.concat(kept);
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
const module = withoutCustomSections(readFileSync(modulePath)).toString('base64').replace(/.{1,76}/g, '$&\n');

const page = readFileSync(join(here, 'src/page.html'), 'utf8')
    .replace('/* STYLE */\n', () => style)
    .replace('<!-- MODULE -->\n', () => module)
    .replace('// SCRIPT\n', () => script);
writeFileSync(outPath, page);
