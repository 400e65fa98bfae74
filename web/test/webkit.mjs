// WebKit (WebKitGTK's MiniBrowser, the engine of Safari) driven through
// WebKitWebDriver over classic WebDriver, on an X server of its own
// (Xvfb): puppeteer cannot drive WebKit. A page here answers the part of
// puppeteer's Page that the page's tests use: goto, evaluate,
// waitForFunction, keyboard, click, setViewport and close, and
// pageErrors(), what the page threw that nothing caught (from the end of
// goto on: a classic WebDriver client cannot see a page's errors before
// its script has run).
//
// The client is these few calls over fetch: selenium-webdriver, the
// client on npm, brings a dozen packages and a driver manager that goes to
// the network for drivers, where this needs six endpoints.

import {spawn} from 'node:child_process';
import {once} from 'node:events';
import {createServer} from 'node:net';

// Resolves when the process has ended, or could not start.
const ended = child => new Promise(resolve => {
    child.on('exit', resolve);
    child.on('error', resolve);
});

// A port free on loopback for the driver to listen on.
async function freePort() {
    const server = createServer();
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');
    const {port} = server.address();
    server.close();
    await once(server, 'close');
    return port;
}

// Starts Xvfb on the first free display, which it writes on descriptor 3.
async function startXvfb() {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
        {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
    let said = '';
    let errors = '';
    xvfb.stderr.on('data', data => { errors += data; });
    const display = await new Promise((resolve, reject) => {
        xvfb.stdio[3].on('data', data => {
            said += data;
            if (said.includes('\n')) resolve(`:${said.trim()}`);
        });
        xvfb.on('error', error => reject(new Error(`no Xvfb (install xvfb): ${error.message}`)));
        xvfb.on('exit', code => reject(new Error(`Xvfb ended (${code}): ${errors}`)));
    });
    return {xvfb, display, exited: ended(xvfb)};
}

// A running driver and one session of it: `call` sends one command. A
// driver that ends before it answers (another process took its port in
// the meantime) is started again on another.
async function startDriver(executable, display) {
    for (let tries = 1; ; tries++) {
        try {
            return await startDriverOn(await freePort(), executable, display);
        } catch (error) {
            if (!error.driverEnded || tries === 3) throw error;
        }
    }
}

async function startDriverOn(port, executable, display) {
    const env = {...process.env, DISPLAY: display,
        // Without these, what WebKit draws under Xvfb is blank in a screenshot.
        WEBKIT_DISABLE_COMPOSITING_MODE: '1', WEBKIT_DISABLE_DMABUF_RENDERER: '1'};
    const driver = spawn(executable, [`--port=${port}`], {env, stdio: ['ignore', 'ignore', 'pipe']});
    let errors = '';
    driver.stderr.on('data', data => { errors += data; });
    driver.on('error', error => { errors += error.message; });
    const exited = ended(driver);
    const base = `http://127.0.0.1:${port}`;
    const request = async (method, path, body) => {
        const response = await fetch(base + path, {method, headers: {'Content-Type': 'application/json'},
            body: body === undefined ? undefined : JSON.stringify(body)});
        const {value} = await response.json();
        if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${value.error}: ${value.message}`);
        return value;
    };
    // The driver takes a moment to listen.
    for (let tries = 0; ; tries++) {
        try {
            await request('GET', '/status');
            break;
        } catch (error) {
            if (driver.exitCode !== null || driver.pid === undefined || tries === 200) {
                driver.kill();
                throw Object.assign(new Error(`WebKitWebDriver: ${errors || error}`), {driverEnded: driver.exitCode !== null});
            }
            await new Promise(resolve => setTimeout(resolve, 50));
        }
    }
    const {sessionId} = await request('POST', '/session', {capabilities: {alwaysMatch: {}}});
    // The driver that answered is this one, not another on the same port.
    if (driver.exitCode !== null) throw Object.assign(new Error('WebKitWebDriver ended'), {driverEnded: true});
    const session = `/session/${sessionId}`;
    return {
        driver,
        exited,
        call: (method, path, body) => request(method, session + path, body),
        end: () => request('DELETE', session),
    };
}

// WebDriver's names for the keys puppeteer names; a character is its own.
const KEYS = {Enter: '\ue007', Backspace: '\ue003', Tab: '\ue004', Escape: '\ue00c', Control: '\ue009',
    Shift: '\ue008', Alt: '\ue00a', ArrowLeft: '\ue012', ArrowUp: '\ue013', ArrowRight: '\ue014',
    ArrowDown: '\ue015', Delete: '\ue017', Home: '\ue011', End: '\ue010'};

function keyValue(key) {
    if (KEYS[key]) return KEYS[key];
    if (/^Key[A-Z]$/.test(key)) return key.slice(3).toLowerCase();
    if (/^Digit[0-9]$/.test(key)) return key.slice(5);
    if ([...key].length === 1) return key;
    throw new Error(`no WebDriver key for ${key}`);
}

// The script run in the page for evaluate and waitForFunction: calls the
// function with its arguments and hands back its value, once its promise
// settles; with `until`, calls it on every frame until its value is true.
const RUN = `const [source, args, until, done] = arguments;
const call = () => Promise.resolve().then(() => (0, eval)('(' + source + ')')(...args));
const settle = value => done({value: value === undefined ? null : value});
const fail = error => done({error: String(error && error.stack || error)});
const again = () => call().then(value => value ? settle(value) : requestAnimationFrame(again), fail);
if (until) again(); else call().then(settle, fail);`;

class WebKitPage {
    constructor(session, handle) {
        this.session = session;
        this.handle = handle;
        this.keyboard = {
            type: text => this.type(text),
            press: key => this.keys([['keyDown', keyValue(key)], ['keyUp', keyValue(key)]]),
            down: key => this.keys([['keyDown', keyValue(key)]]),
            up: key => this.keys([['keyUp', keyValue(key)]]),
        };
    }

    // Every command goes to this page's window.
    async call(method, path, body) {
        if (this.session.current !== this.handle) {
            await this.session.call('POST', '/window', {handle: this.handle});
            this.session.current = this.handle;
        }
        return this.session.call(method, path, body);
    }

    // Text typed key by key. WebKitGTK sends a character outside the Basic
    // Multilingual Plane, which no key makes, as the end of a composition
    // that never started; it is inserted as text instead, at the cursor of
    // the focused text area with the input event that says so, as an emoji
    // picker inserts it and as puppeteer inserts what its keyboard lacks.
    // (WebKitGTK's own insertText command drops a space that ends the text
    // before it.)
    async type(text) {
        const runs = text.match(/[\u{10000}-\u{10ffff}]+|[^\u{10000}-\u{10ffff}]+/gu) ?? [];
        for (const run of runs) {
            if (run.codePointAt(0) >= 0x10000) {
                await this.evaluate(inserted => {
                    const area = document.activeElement;
                    area.setRangeText(inserted, area.selectionStart, area.selectionEnd, 'end');
                    area.dispatchEvent(new InputEvent('input', {inputType: 'insertText', data: inserted, bubbles: true}));
                }, run);
            } else {
                await this.keys([...run].flatMap(key => [['keyDown', key], ['keyUp', key]]));
            }
        }
    }

    keys(actions) {
        return this.call('POST', '/actions', {actions: [{type: 'key', id: 'keyboard',
            actions: actions.map(([type, value]) => ({type, value}))}]});
    }

    async goto(url) {
        await this.call('POST', '/url', {url});
        this.errors = [];
        await this.evaluate(() => {
            window.__errors = [];
            addEventListener('error', event => window.__errors.push(String(event.error ?? event.message)));
            addEventListener('unhandledrejection', event => window.__errors.push(String(event.reason)));
        });
    }

    // What the page threw since goto, kept on `errors` as puppeteer's
    // pageerror events are.
    async pageErrors() {
        this.errors = await this.evaluate(() => window.__errors ?? []);
        return this.errors;
    }

    // A real click, in the middle of the element.
    async click(selector) {
        const found = await this.call('POST', '/element', {using: 'css selector', value: selector});
        const [, element] = Object.entries(found)[0];
        await this.call('POST', `/element/${element}/click`, {});
    }

    async run(fn, args, until) {
        const result = await this.call('POST', '/execute/async', {script: RUN, args: [fn.toString(), args, until]});
        if (result.error !== undefined) throw new Error(`in the page: ${result.error}`);
        return result.value;
    }

    evaluate(fn, ...args) {
        return this.run(fn, args, false);
    }

    // As puppeteer's, gives a handle on the value: here, a copy.
    async waitForFunction(fn, options, ...args) {
        const value = await this.run(fn, args, true);
        return {jsonValue: async () => value, dispose: async () => {}};
    }

    // The window is sized so that its viewport has the size asked: its
    // frame (what the window has beyond the viewport) is read at one
    // instant, and the viewport waited for, as the X server resizes the
    // window after the driver has answered. What the window cannot give
    // (MiniBrowser is no narrower than 447 px) is an error, not another
    // size.
    async setViewport({width, height}) {
        const [frameWidth, frameHeight] = await this.evaluate(() => [outerWidth - innerWidth, outerHeight - innerHeight]);
        const rect = await this.call('POST', '/window/rect', {width: width + frameWidth, height: height + frameHeight});
        if (rect.width !== width + frameWidth || rect.height !== height + frameHeight) {
            throw new Error(`WebKit's window gives ${rect.width}x${rect.height}, not the ${width}x${height} viewport asked`);
        }
        await this.waitForFunction((w, h) => innerWidth === w && innerHeight === h, {}, width, height);
    }

    async close() {
        await this.call('DELETE', '/window');
        this.session.current = null;
    }
}

// WebKit on an X server of its own; its pages are windows of one session,
// whose first window stays open so that the session outlives them.
export async function launchWebKit(executable) {
    const {xvfb, display, exited} = await startXvfb();
    let session;
    let first;
    // Neither outlives the tests, however they end.
    const stop = () => {
        session?.driver.kill();
        xvfb.kill();
    };
    process.on('exit', stop);
    try {
        session = await startDriver(executable, display);
        // No script waits forever: each test has its own timeout.
        await session.call('POST', '/timeouts', {script: 600_000});
        first = await session.call('GET', '/window');
        session.current = first;
    } catch (error) {
        stop();
        process.off('exit', stop);
        throw error;
    }
    return {
        newPage: async () => {
            // A new window is opened from a window still open.
            if (session.current === null) {
                await session.call('POST', '/window', {handle: first});
                session.current = first;
            }
            const {handle} = await session.call('POST', '/window/new', {type: 'window'});
            return new WebKitPage(session, handle);
        },
        close: async () => {
            try {
                await session.end();
            } finally {
                stop();
                await session.exited;
                await exited;
                process.off('exit', stop);
            }
        },
    };
}
