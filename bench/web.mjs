// The page's load, in each engine: the time from navigation to the first
// prompt drawn on the terminal, the median of several loads, and the
// page's and its module's sizes.
//   node bench/web.mjs [PAGE.html] [RUNS]
// after `(cd web && npm ci)` and the web build; SCOREKEEPER_BROWSERS and
// the browsers' variables are the page tests' (web/test/browsers.mjs).
//
// Each load, from file:// and from a server on loopback, is of a copy of
// the page with a small script first in its
// head, which notes when the terminal's element appears (the page's
// script has run) and when its rows first show the prompt (drawn). A
// second copy hides JSPI, so that Chromium and Firefox wait through
// Asyncify as WebKit does: what the fallback costs where JSPI exists.

import {createServer} from 'node:http';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {browsers, launch} from '../web/test/browsers.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const pagePath = process.argv[2] ?? join(root, 'build/web/scorekeeper.html');
const runs = Number(process.argv[3] ?? 7);

const noting = `<script>
(() => {
    const noted = window.benchNoted = {head: performance.now()};
    new MutationObserver((_, observer) => {
        if (noted.terminal === undefined && document.querySelector('.xterm')) noted.terminal = performance.now();
        if (document.querySelector('.xterm-rows')?.textContent.includes('Enter Names:')) {
            noted.prompt = performance.now();
            observer.disconnect();
        }
    }).observe(document, {subtree: true, childList: true, characterData: true});
})();
</script>
`;
const withoutJspi = '<script>delete WebAssembly.Suspending;</script>\n';

const page = readFileSync(pagePath, 'utf8');
// The copies, each as a file and from a server on loopback.
const copies = {};
const server = createServer((request, response) => {
    const copy = copies[request.url];
    response.writeHead(copy ? 200 : 404, {'Content-Type': 'text/html; charset=utf-8'});
    response.end(copy);
});
await new Promise(listening => server.listen(0, '127.0.0.1', listening));
const moduleSize = Buffer.from(page.match(/application\/wasm;base64">\n([^<]*)</)[1].replace(/\n/g, ''), 'base64').length;
const scratch = mkdtempSync(join(tmpdir(), 'scorekeeper-bench-'));
const copy = (name, head) => {
    const path = join(scratch, name);
    copies[`/${name}`] = page.replace('<head>\n', () => `<head>\n${head}`);
    writeFileSync(path, copies[`/${name}`]);
    return {'file://': pathToFileURL(path).href, 'http://': `http://127.0.0.1:${server.address().port}/${name}`};
};
const pages = {'as is': copy('page.html', noting), 'no JSPI': copy('asyncify.html', withoutJspi + noting)};

const median = values => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// One load in a new tab: when the page's head was reached, its script had
// run and the prompt was drawn, in milliseconds from navigation.
async function load(browser, url) {
    const tab = await browser.newPage();
    await tab.goto(url);
    const noted = await tab.waitForFunction(() => window.benchNoted.prompt !== undefined ? window.benchNoted
        : !document.getElementById('unsupported').hidden && {unsupported: true});
    const times = await noted.jsonValue();
    await noted.dispose();
    await tab.close();
    return times;
}

const format = ms => `${ms.toFixed(0).padStart(5)} ms`;
console.log(`page ${Buffer.byteLength(page)} bytes, module ${moduleSize} bytes (${pagePath})`);
console.log(`median of ${runs} loads, ms from navigation to: head reached, script run, first prompt drawn`);
try {
    for (const name of browsers) {
        const browser = await launch(name);
        try {
            // WebKit has no JSPI to hide.
            for (const wait of name === 'webkit' ? ['as is'] : Object.keys(pages)) {
                for (const [scheme, url] of Object.entries(pages[wait])) {
                    const loads = [];
                    for (let run = 0; run < runs; run++) loads.push(await load(browser, url));
                    const row = `${name.padEnd(9)} ${wait.padEnd(8)} ${scheme.padEnd(8)}`;
                    if (loads.some(times => times.unsupported)) {
                        console.log(`${row} no prompt: the page says it cannot run here`);
                        continue;
                    }
                    const medians = ['head', 'terminal', 'prompt'].map(key => format(median(loads.map(times => times[key]))));
                    console.log(`${row} ${medians.join(' ')}`);
                }
            }
        } finally {
            await browser.close();
        }
    }
} finally {
    server.close();
    rmSync(scratch, {recursive: true, force: true});
}
