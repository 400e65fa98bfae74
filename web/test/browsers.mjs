// The system's browsers, started headless by puppeteer-core: Chromium over
// the DevTools protocol, Firefox over WebDriver BiDi. No browser is
// downloaded; each is found on PATH or named in CHROMIUM or FIREFOX.

import {accessSync, constants, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {delimiter, join} from 'node:path';
import puppeteer from 'puppeteer-core';

function onPath(names) {
    for (const name of names) {
        for (const dir of (process.env.PATH ?? '').split(delimiter)) {
            const path = join(dir, name);
            try {
                accessSync(path, constants.X_OK);
                return path;
            } catch {
                // not in this directory
            }
        }
    }
    return null;
}

// Chromium without its background traffic, which a closed network refuses;
// without its sandbox only as root, where it will not start with one.
function chromiumOptions(profile) {
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    return {browser: 'chrome', executablePath: process.env.CHROMIUM ?? onPath(['chromium', 'chromium-browser']), args};
}

function firefoxOptions(profile) {
    return {browser: 'firefox', executablePath: process.env.FIREFOX ?? onPath(['firefox-esr', 'firefox']),
        userDataDir: profile};
}

export const browsers = (process.env.SCOREKEEPER_BROWSERS ?? 'chromium,firefox').split(',');

export async function launch(name) {
    const profile = mkdtempSync(join(tmpdir(), `scorekeeper-${name}-`));
    const options = name === 'firefox' ? firefoxOptions(profile) : chromiumOptions(profile);
    if (!options.executablePath) throw new Error(`no ${name} on PATH: install it or name it in ${name.toUpperCase()}`);
    const browser = await puppeteer.launch({...options, headless: true});
    return {
        browser,
        close: async () => {
            await browser.close();
            rmSync(profile, {recursive: true, force: true});
        },
    };
}
