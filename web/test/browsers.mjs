// The system's browsers, one interface for all three engines: Chromium over
// the DevTools protocol and Firefox over WebDriver BiDi, both headless
// through puppeteer-core, and WebKit over classic WebDriver (webkit.mjs).
// No browser is downloaded; each is found on PATH or named in CHROMIUM,
// FIREFOX or WEBKIT (WebKitWebDriver, which starts WebKitGTK's MiniBrowser).
//
// launch(name) gives {newPage, close}; a page answers goto, evaluate,
// waitForFunction, keyboard (type, press, down, up), click, setViewport
// and close, as puppeteer's Page does, and pageErrors(), what it threw that
// nothing caught. Only Chromium's and Firefox's pages have
// evaluateOnNewDocument.

import {accessSync, constants, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {delimiter, join} from 'node:path';
import puppeteer from 'puppeteer-core';
import {launchWebKit} from './webkit.mjs';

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

export const browsers = (process.env.SCOREKEEPER_BROWSERS ?? 'chromium,firefox,webkit').split(',');

async function launchPuppeteer(name) {
    const profile = mkdtempSync(join(tmpdir(), `scorekeeper-${name}-`));
    const options = name === 'firefox' ? firefoxOptions(profile) : chromiumOptions(profile);
    if (!options.executablePath) throw new Error(`no ${name} on PATH: install it or name it in ${name.toUpperCase()}`);
    const browser = await puppeteer.launch({...options, headless: true});
    return {
        newPage: async () => {
            const page = await browser.newPage();
            const errors = [];
            page.on('pageerror', error => errors.push(error));
            page.pageErrors = async () => errors;
            return page;
        },
        close: async () => {
            await browser.close();
            rmSync(profile, {recursive: true, force: true});
        },
    };
}

export function launch(name) {
    if (name !== 'webkit') return launchPuppeteer(name);
    const driver = process.env.WEBKIT ?? onPath(['WebKitWebDriver']);
    if (!driver) throw new Error('no WebKitWebDriver on PATH: install webkit2gtk-driver and xvfb, or name it in WEBKIT');
    return launchWebKit(driver);
}
