// The workbench page in headless Chromium and headless Firefox, driven like a
// user through puppeteer-core (the DevTools protocol to Chromium, WebDriver
// BiDi to Firefox; Debian's browsers, no driver and no browser download).
//
// Opens index.html from disk, opens a map block of a test file, reads the
// grid, edits it with the mouse and the keyboard, checks the packed size
// against velmor-rle's for the same grid, saves the file and checks that
// velmor-rle reads the edited grid back from it, is refused a block that does
// not fit, opens a data block, opens a project file and its file, picks a map
// block from the list, edits it against the project's room and compares the
// saved file with velmor-rle build --output, compares the page's picture of a
// map drawn with its tiles with velmor-rle render's, and takes a screenshot of
// each view. Every check runs in each browser (each started once, both at
// the same time), and each line it prints names the browser.
//
//   node tests/web/workbench_check.mjs build/web/workbench build/test/src/cli/velmor-rle OUT
//
// OUT/BROWSER receives the screenshots, the downloads and the test files.
// Settings: VELMOR_BROWSERS (default "chromium firefox"), VELMOR_PARALLEL=0
// (one browser after the other), VELMOR_CHROMIUM and
// VELMOR_FIREFOX (the browsers' programs; else chromium and firefox-esr on
// PATH), VELMOR_NODE_MODULES (the folder whose node_modules holds
// puppeteer-core; tools/dev.sh installs it in build/web-check).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
if (process.argv.length !== 5) {
    console.error('usage: node workbench_check.mjs WORKBENCH VELMOR_RLE OUT');
    process.exit(2);
}
const [workbench, tool, outRoot] = process.argv.slice(2).map((a) => path.resolve(a));
const modules = path.resolve(process.env.VELMOR_NODE_MODULES || path.join(root, 'build/web-check'));
const puppeteer = createRequire(path.join(modules, 'package.json'))('puppeteer-core');

const ROWS = 28;
const COLUMNS = 40;
const MAP_OFFSET = 0x200;
const DATA_OFFSET = 0x1000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const hex = (value, width = 0) => value.toString(16).toUpperCase().padStart(width, '0');
const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const sameArray = (a, b) => a.length === b.length && a.every((value, i) => value === b[i]);

function onPath(...names) {
    for (const name of names) {
        for (const folder of (process.env.PATH || '').split(path.delimiter)) {
            const candidate = path.join(folder || '.', name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {
                // not in this folder
            }
        }
    }
    return null;
}

// ---- The browsers -------------------------------------------------------------

// Firefox's background traffic, off: this machine has no network, and the
// check must not wait on one.
const quietFirefox = {
    'app.update.auto': false,
    'app.update.enabled': false,
    'browser.aboutHomeSnippets.updateUrl': '',
    'browser.newtabpage.activity-stream.feeds.snippets': false,
    'browser.newtabpage.activity-stream.feeds.topsites': false,
    'browser.newtabpage.activity-stream.telemetry': false,
    'browser.ping-centre.telemetry': false,
    'browser.region.network.url': '',
    'browser.region.update.enabled': false,
    'browser.safebrowsing.provider.google4.updateURL': '',
    'browser.safebrowsing.provider.mozilla.updateURL': '',
    'browser.topsites.contile.enabled': false,
    'captivedetect.canonicalURL': '',
    'datareporting.policy.dataSubmissionEnabled': false,
    'dom.push.connection.enabled': false,
    'dom.push.serverURL': '',
    'extensions.blocklist.enabled': false,
    'extensions.getAddons.cache.enabled': false,
    'extensions.systemAddon.update.enabled': false,
    'extensions.update.enabled': false,
    'geo.provider.network.url': '',
    'media.gmp-manager.updateEnabled': false,
    'network.captive-portal-service.enabled': false,
    'network.connectivity-service.enabled': false,
    'network.dns.disablePrefetch': true,
    'network.http.speculative-parallel-limit': 0,
    'network.predictor.enabled': false,
    'network.prefetch-next': false,
    'network.trr.mode': 5,
    'services.settings.server': 'http://127.0.0.1:9/v1',
    // Whatever still asks for the network goes to a proxy on a closed port
    // of this machine, and resolves no name.
    'network.proxy.type': 1,
    'network.proxy.http': '127.0.0.1',
    'network.proxy.http_port': 9,
    'network.proxy.ssl': '127.0.0.1',
    'network.proxy.ssl_port': 9,
    'network.proxy.share_proxy_settings': true,
    'network.proxy.no_proxies_on': '',
    'network.proxy.socks_remote_dns': true,
    'toolkit.telemetry.enabled': false,
    'toolkit.telemetry.server': '',
    'toolkit.telemetry.unified': false,
};

const browserSetups = {
    chromium(profile, downloads) {
        // (puppeteer adds --headless.)
        const flags = ['--disable-gpu', '--disable-quic', '--no-first-run',
            '--disable-background-networking', '--disable-component-update', '--disable-sync', '--lang=en-US',
            // No name resolves (the page is a file): what Chromium still
            // looks up of its own (accounts, updates) asks no server.
            '--host-resolver-rules=MAP * ~NOTFOUND', `--user-data-dir=${profile}`];
        // Chromium's sandbox cannot start as root (CI runs as root).
        if (process.getuid?.() === 0) flags.push('--no-sandbox');
        return {
            browser: 'chrome',
            executablePath: process.env.VELMOR_CHROMIUM || onPath('chromium', 'chromium-browser'),
            headless: true,
            args: flags,
            downloadBehavior: { policy: 'allow', downloadPath: downloads },
        };
    },
    firefox(profile, downloads) {
        return {
            browser: 'firefox',
            executablePath: process.env.VELMOR_FIREFOX || onPath('firefox-esr', 'firefox'),
            headless: true,
            userDataDir: profile,
            // A release build takes the remote settings server from the
            // preferences (a closed port here) only with this.
            env: { ...process.env, MOZ_REMOTE_SETTINGS_DEVTOOLS: '1' },
            extraPrefsFirefox: {
                ...quietFirefox,
                'intl.accept_languages': 'en-US',
                'intl.locale.requested': 'en-US',
                // Saves go to the download folder, asking nothing.
                'browser.download.dir': downloads,
                'browser.download.folderList': 2,
                'browser.download.useDownloadDir': true,
                'browser.download.always_ask_before_handling_new_types': false,
                'browser.download.start_downloads_in_tmp_dir': false,
                'browser.download.alwaysOpenPanel': false,
                'browser.download.manager.addToRecentDocs': false,
                'browser.helperApps.neverAsk.saveToDisk': 'application/octet-stream,image/png',
            },
        };
    },
};

// ---- One browser's run ----------------------------------------------------------

async function checkIn(browserName) {
    const out = path.join(outRoot, browserName);
    fs.rmSync(out, { recursive: true, force: true });
    const downloads = path.join(out, 'downloads');
    fs.mkdirSync(downloads, { recursive: true });
    let passed = 0;
    const failures = [];

    function check(condition, what) {
        what = what.replace(/\s*\n\s*/g, ' | ');
        console.log(`[${browserName}] ${condition ? 'ok  ' : 'FAIL'} ${what}`);
        if (condition) passed += 1;
        else failures.push(what);
    }
    function say(text) {
        console.log(`[${browserName}] ${text}`);
    }

    function velmorRle(args, data, options = {}) {
        if (data === undefined) return execFileSync(tool, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
        const source = path.join(out, 'tool-in.bin');
        const target = path.join(out, 'tool-out.bin');
        fs.writeFileSync(source, data);
        fs.rmSync(target, { force: true });
        execFileSync(tool, [...args, source, target], { stdio: ['ignore', 'pipe', 'pipe'] });
        return fs.readFileSync(target);
    }

    // ---- The test file: a map block and a data block among other bytes ----

    const wordsToBytes = (words) => {
        const bytes = Buffer.alloc(2 * words.length);
        words.forEach((w, i) => bytes.writeUInt16BE(w, 2 * i));
        return bytes;
    };

    // A tile map: a border, floors of four tiles in stripes, and scattered objects.
    const grid = [];
    for (let r = 0; r < ROWS; r++) {
        for (let c = 0; c < COLUMNS; c++) {
            if (r === 0 || r === ROWS - 1 || c === 0 || c === COLUMNS - 1) grid.push(0x0101);
            else if ((r * 7 + c * 3) % 11 === 0) grid.push(0x0200 + ((r + c) % 16));
            else grid.push(0x0020 + (Math.floor(c / 5) % 4));
        }
    }
    const mapPacked = velmorRle(['compress', '--map'], wordsToBytes(grid));
    const dataBlock = Buffer.from(Array.from({ length: 700 }, (_, i) =>
        i % 64 < 24 ? (i * 37) & 0xff : 0x41 + (Math.floor(i / 64) % 26)));
    const dataPacked = velmorRle(['compress'], dataBlock);
    const testFile = Buffer.alloc(0x1400, 0x5a);
    testFile.write('VELMOR TEST FILE', 0, 'latin1');
    mapPacked.copy(testFile, MAP_OFFSET);
    dataPacked.copy(testFile, DATA_OFFSET);
    const game = path.join(out, 'game.dat');
    fs.writeFileSync(game, testFile);
    const packedMapSize = (words) => velmorRle(['compress', '--map'], wordsToBytes(words)).length;

    // ---- The browser ----

    const profile = fs.mkdtempSync(path.join(os.tmpdir(), `velmor-${browserName}-`));
    const options = browserSetups[browserName](profile, downloads);
    if (!options.executablePath) {
        check(false, `${browserName} is installed (set VELMOR_${browserName.toUpperCase()} to its program)`);
        return { passed, failures };
    }
    const started = Date.now();
    const browser = await puppeteer.launch({
        ...options,
        defaultViewport: { width: 1760, height: 1000 },
    });
    say(`${await browser.version()} started in ${Date.now() - started} ms`);
    const page = await browser.newPage();
    const consoleErrors = [];
    page.on('console', (entry) => {
        if (entry.type() === 'error') consoleErrors.push(entry.text());
    });
    page.on('pageerror', (error) => consoleErrors.push(String(error.stack || error)));
    page.setDefaultTimeout(10000);

    const controls = new Map();
    // The parts of the page, the grids' part last: Firefox's search of the
    // accessibility tree takes a second for the grid's thousand cells, and
    // the controls lie before it.
    async function pageParts() {
        const parts = await page.$$('body > :not(script)');
        const last = await Promise.all(parts.map((part) => part.evaluate((e) => e.querySelectorAll('*').length)));
        return parts.map((part, i) => [last[i], i, part]).sort((a, b) => a[0] - b[0] || a[1] - b[1]).map((e) => e[2]);
    }
    // The elements whose accessible name is name (and role, when given).
    async function named(name, role) {
        const found = [];
        for (const part of await pageParts()) {
            found.push(...(await part.$$(role ? `aria/${name}[role="${role}"]` : `aria/${name}`)));
        }
        return found;
    }
    // The control whose accessible name is name. (A file chooser is laid out
    // as a button of the browser's own, which the accessibility tree names
    // but puppeteer's query does not find: it is found by its label.)
    async function control(name) {
        const known = controls.get(name);
        if (known && (await known.evaluate((e) => e.isConnected))) return known;
        for (const element of await page.$$('input[type=file]')) {
            if (await element.evaluate((e, n) => e.getAttribute('aria-label') === n ||
                (!e.hasAttribute('aria-label') && [...e.labels].some((l) => l.textContent.trim() === n)), name)) {
                controls.set(name, element);
                return element;
            }
        }
        for (const part of await pageParts()) {
            for (const element of await part.$$(`aria/${name}`)) {
                if (await element.evaluate((e) => e.matches('input, select, button, table, [role=grid], [role=status]'))) {
                    controls.set(name, element);
                    return element;
                }
            }
        }
        throw new Error(`no control named "${name}"`);
    }
    async function chooseFile(file, name = 'File') {
        const before = await serial();
        await (await control(name)).uploadFile(file);
        await page.waitForFunction((b) => document.getElementById('messages').getAttribute('data-serial') !== b,
            {}, before);
    }

    const message = () => page.$eval('#messages', (e) => e.innerText.trim());
    const serial = () => page.$eval('#messages', (e) => e.getAttribute('data-serial'));
    const waitMessage = (predicate, ...args) =>
        page.waitForFunction(predicate, {}, ...args);
    const text = (element) => element.evaluate((e) => e.innerText.trim());
    const value = async (name) => (await control(name)).evaluate((e) => e.value);

    async function key(name, modifier) {
        if (modifier) await page.keyboard.down(modifier);
        await page.keyboard.press(name);
        if (modifier) await page.keyboard.up(modifier);
    }
    // Keys pressed in turn: names of keys (Enter, ArrowDown, ...) or text.
    async function keys(...sequence) {
        for (const item of sequence) {
            if (item.length > 1 && /^[A-Z][a-zA-Z]+$/.test(item)) await page.keyboard.press(item);
            else await page.keyboard.type(item);
        }
    }
    const ctrl = (name) => key(name, 'Control');
    async function shifted(...names) {
        await page.keyboard.down('Shift');
        for (const name of names) await page.keyboard.press(name);
        await page.keyboard.up('Shift');
    }
    async function clickWith(modifier, element) {
        await page.keyboard.down(modifier);
        await element.click();
        await page.keyboard.up(modifier);
    }

    // Types text over what the entry holds, as a user does: select all, type.
    async function setEntry(name, entryText) {
        const entry = await control(name);
        await entry.focus();
        await ctrl('a');
        if (entryText) await page.keyboard.type(entryText);
        else await page.keyboard.press('Backspace');
    }

    async function openBlock(kind, offset, size) {
        // As a user picks: the same kind again changes nothing.
        if ((await value('Kind')) !== kind) await (await control('Kind')).select(kind);
        await setEntry('Offset', offset);
        await setEntry('Size', size);
        const before = await serial();
        await (await control('Open')).click();
        await page.waitForFunction((b) => document.getElementById('messages').getAttribute('data-serial') !== b,
            {}, before);
    }

    // The grid as the page shows it: [row index, column index, text] of every gridcell.
    // (Large values cross as JSON text: WebDriver BiDi's own form of an
    // array takes Firefox a second for a grid's.)
    const mapWords = async () => JSON.parse(await page.evaluate(() => JSON.stringify(
        [...document.querySelectorAll('[role=grid][aria-label=Map] [role=row]')].flatMap((row) =>
            [...row.querySelectorAll('[role=gridcell]')].map((cell) =>
                [+row.getAttribute('aria-rowindex'), +cell.getAttribute('aria-colindex'), cell.textContent])))));

    async function shownGrid() {
        const cells = await mapWords();
        check(cells.length === ROWS * COLUMNS, `the map shows ${cells.length} cells`);
        const words = new Array(ROWS * COLUMNS).fill(null);
        for (const [row, column, cellText] of cells) {
            words[(row - 1) * COLUMNS + column - 1] = cellText.length === 4 ? parseInt(cellText, 16) : null;
        }
        return words;
    }

    function sameGrid(words, expected, what) {
        const differ = [];
        words.forEach((w, i) => {
            if (w !== expected[i]) {
                differ.push([Math.floor(i / COLUMNS), i % COLUMNS, w === null ? null : hex(w, 4), hex(expected[i], 4)]);
            }
        });
        check(!differ.length, what + (differ.length ? `: (row, column, shown, expected) ${JSON.stringify(differ.slice(0, 8))}` : ''));
    }

    const cell = (row, column) =>
        page.$(`[aria-label=Map] [aria-rowindex="${row + 1}"] [aria-colindex="${column + 1}"]`);
    const dataCell = (row, column) =>
        page.$(`[aria-label=Data] [aria-rowindex="${row}"] [aria-colindex="${column}"]`);

    async function fit() {
        const status = await control('Packed size');
        return status.evaluate((e) => [+e.getAttribute('data-packed'), +e.getAttribute('data-room'), e.innerText.trim()]);
    }

    const cursorIndex = () => page.$eval('#map', (e) => +e.getAttribute('aria-activedescendant').slice(1));
    const pointerText = () => page.$eval('#pointer', (e) => e.innerText.trim());

    // Whether element lies in the window and nothing covers its middle.
    const visible = (element) => element.evaluate((e) => {
        const box = e.getBoundingClientRect();
        if (box.top < 0 || box.bottom > innerHeight) return false;
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return hit === e || e.contains(hit);
    });
    const isShown = (selector) => page.$eval(selector, (e) => {
        const box = e.getBoundingClientRect();
        return e.checkVisibility({ visibilityProperty: true }) && box.width > 0 && box.height > 0;
    });

    async function center(element) {
        const box = await element.boundingBox();
        return [box.x + box.width / 2, box.y + box.height / 2];
    }
    // Presses the button on from, moves straight to each of the others (one
    // move each, as a fast hand does) and lets go on the last.
    async function drag(from, ...through) {
        await from.evaluate((e) => e.scrollIntoView({ block: 'nearest', inline: 'nearest' }));
        await page.mouse.move(...(await center(from)));
        await page.mouse.down();
        for (const element of through) await page.mouse.move(...(await center(element)));
        await page.mouse.up();
    }

    async function screenshot(name) {
        await page.screenshot({ path: path.join(out, name) });
    }

    const setViewport = (width, height) => page.setViewport({ width, height });
    const scrollTo = (y) => page.evaluate((top) => window.scrollTo(0, top), y);

    // The download that action starts, as the browser saved it: its bytes, or
    // null when nothing is saved within the time. The folder is emptied first,
    // so each save keeps its name.
    async function download(name, action, wait = 10000) {
        for (const file of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, file), { force: true });
        await action();
        const deadline = Date.now() + wait;
        let size = -1;
        while (Date.now() < deadline) {
            const files = fs.readdirSync(downloads);
            if (files.includes(name) && !files.some((f) => f.endsWith('.crdownload') || f.endsWith('.part'))) {
                const now = fs.statSync(path.join(downloads, name)).size;
                if (now === size) return fs.readFileSync(path.join(downloads, name));
                size = now;
            }
            await sleep(100);
        }
        return null;
    }
    const savedFiles = () => fs.readdirSync(downloads);

    // Answers the next dialog the page opens (accept or dismiss).
    function answerDialog(answer) {
        return new Promise((resolve) => {
            page.once('dialog', async (dialog) => {
                await dialog[answer]();
                resolve(dialog.message());
            });
        });
    }

    async function dropFiles(files) {
        await page.evaluate((entries) => {
            const transfer = new DataTransfer();
            for (const [name, content, binary] of entries) {
                const bytes = binary ? Uint8Array.from(atob(content), (c) => c.charCodeAt(0)) : content;
                transfer.items.add(new File([bytes], name));
            }
            document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
        }, files.map(([name, content]) =>
            typeof content === 'string' ? [name, content, false] : [name, Buffer.from(content).toString('base64'), true]));
    }

    const repackMs = { map: [], data: [] };
    const lastRepackMs = () => page.evaluate(() => window.workbench.lastRepackMs);
    async function noteRepack(kind = 'map') {
        repackMs[kind].push(await lastRepackMs());
    }

    try {
        await page.goto(pathToFileURL(path.join(workbench, 'index.html')).href);
        await page.waitForFunction(() => document.body.dataset.ready === 'true');
        // Saves go to the browser's download folder: the save dialog of the
        // File System Access API cannot be answered headless.
        await page.evaluate(() => {
            window.showSaveFilePicker = undefined;
        });

        for (const name of ['File', 'Kind', 'Offset', 'Size', 'Open', 'Save file', 'Save block', 'Save patch',
            'Packed size']) {
            await control(name);
        }
        check(true, 'every control has its accessible name');

        await chooseFile(game);

        // Bad input first: the window's messages, and nothing opens.
        for (const [kind, offset, size, expected] of [
            ['map', 'zz', '$8C0', "'zz' is not a valid integer value."],
            ['map', 'zz', 'yy', "'zz' is not a valid integer value."],
            // Kind changed to Map below while Size holds no number: it stays.
            ['data', 'zz', 'yy', "'zz' is not a valid integer value."],
            ['map', '$200', '100', 'Размер карты должен быть не меньше 2240 байт.'],
            ['map', String(testFile.length + 1), '$8C0', 'Range check error.'],
            ['map', '-1', '$8C0', 'Range check error.'],
            ['map', `$${hex(testFile.length - 40)}`, '$8C0', 'Ошибка! Попытка записи вне границы массива.'],
            ['data', `$${hex(testFile.length - 4)}`, '100', 'Ошибка! Попытка записи вне границы массива.'],
        ]) {
            await openBlock(kind, offset, size);
            const said = await message();
            check(said === expected, `${kind} ${offset} ${size}: ${JSON.stringify(said)}`);
        }
        check(await page.$eval('#map-view', (e) => e.hasAttribute('hidden')), 'no block opened by bad input');
        check(!(await isShown('#project')), 'no Blocks table before a project is loaded');

        // The map block.
        await openBlock('map', '$200', '$8C0');
        await waitMessage(() => document.getElementById('messages').innerText.includes('opened'));
        let said = await message();
        check(said.includes(`Размер архива - ${mapPacked.length} байт`), 'the window\'s report: ' + said.split('\n')[1]);
        const rowCounts = await page.$$eval('[role=grid][aria-label=Map] > [role=row]', (rows) =>
            rows.map((r) => r.querySelectorAll('[role=gridcell]').length));
        check(rowCounts.length === ROWS && rowCounts.every((n) => n === COLUMNS), '28 rows of 40 gridcells');
        check(sameArray(await shownGrid(), grid), "the grid shows the file's words");
        let [packed, room, fitText] = await fit();
        check(packed === room && room === mapPacked.length && fitText.includes(String(room)), `fit: ${fitText}`);
        await (await cell(5, 9)).hover();
        const pointer = await pointerText();
        check(pointer.startsWith('Row 5, column 9') && pointer.includes(`$${hex(grid[5 * COLUMNS + 9], 4)}`),
            'pointer: ' + pointer);
        await screenshot('map.png');

        // On a laptop's screen, with the page scrolled to its top, a click
        // puts the cursor on the cell clicked, and the page does not move
        // under it.
        for (const [width, height] of [[1366, 768], [1920, 1080]]) {
            await setViewport(width, height);
            await scrollTo(0);
            await (await page.$('#zoom-fit')).click();
            await sleep(200);
            const inner = await page.evaluate(() => innerWidth);
            const corner = await (await cell(ROWS - 1, COLUMNS - 1)).boundingBox();
            check(corner.x + corner.width <= inner && (await visible(await page.$('#fit'))),
                `at ${width}x${height} the map fits the width and the fit bar is in view`);
            await screenshot(`map-${width}x${height}.png`);
        }
        await setViewport(1366, 768);
        await scrollTo(0);
        // The map zooms to fit on the window's resize event: let it come first.
        await sleep(200);
        const scrolled = await page.evaluate(() => scrollY);
        const target = await cell(5, 5);
        // The pointer goes where the cell is as the page stands: no scrolling
        // into view before the press.
        await page.mouse.click(...(await center(target)));
        check((await cursorIndex()) === 5 * COLUMNS + 5,
            `a click at 1366x768 puts the cursor on (5, 5): ${await cursorIndex()}`);
        check((await page.evaluate(() => scrollY)) === scrolled || (await visible(target)),
            'the click does not scroll the cell away');
        await keys('ArrowRight');
        check((await pointerText()).startsWith('Row 5, column 6'),
            "the status line follows the keyboard's cursor: " + (await pointerText()));
        const costLabel = await (await cell(5, 6)).evaluate((e) => e.getAttribute('aria-label'));
        check((costLabel || '').includes('bits'), "the cursor's cell names its cost for a screen reader: " + costLabel);
        // Deep in the grid, the messages and the fit stay in view; the status
        // line covers no cell.
        await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
        const last = await cell(ROWS - 1, 20);
        check(await visible(last), 'the last row is not covered by the status line');
        await last.click();
        await keys('8000', 'Enter');
        check((await message()) === 'Range check error.' && (await visible(await page.$('#messages'))) &&
            (await visible(await page.$('#fit'))), 'the messages and the fit are in view with the grid scrolled');
        await keys('Escape');
        await setViewport(1760, 1000);
        await scrollTo(0);
        await (await control('Open')).click();
        await waitMessage(() => document.getElementById('messages').innerText.includes('opened'));
        const zoom = (percent) => page.evaluate((p) => {
            const z = document.getElementById('zoom');
            z.value = p;
            z.dispatchEvent(new Event('input'));
        }, percent);
        // From 100% (the window's own fit may be more) to 150%.
        await zoom(100);
        const width = (await (await cell(0, 0)).boundingBox()).width;
        await zoom(150);
        check((await (await cell(0, 0)).boundingBox()).width > width * 1.4, 'Zoom widens the cells');
        await screenshot('map-zoomed.png');
        await zoom(100);

        let expected = [...grid];

        // Clear the objects off a rectangle: click, Shift+click, a Value, Fill.
        await (await cell(2, 2)).click();
        await clickWith('Shift', await cell(12, 30));
        await setEntry('Value', '20');
        await (await control('Fill')).click();
        for (let r = 2; r < 13; r++) for (let c = 2; c < 31; c++) expected[r * COLUMNS + c] = 0x0020;
        await noteRepack();
        sameGrid(await shownGrid(), expected, 'Fill clears the rectangle');
        [packed, room, fitText] = await fit();
        check(packed < room, 'the block is now shorter than its room: ' + fitText);

        // Type a value into a cell: click, digits, Enter.
        await (await cell(3, 4)).click();
        await keys('1234', 'Enter');
        expected[3 * COLUMNS + 4] = 0x1234;
        await noteRepack();
        // The cursor moved on to the next cell; arrows move it; Enter edits.
        await keys('ArrowDown', 'ArrowDown', 'Enter');
        await keys('Backspace', 'Backspace', 'Backspace', 'Backspace', '7ff', 'Enter');
        expected[5 * COLUMNS + 5] = 0x07ff;
        await noteRepack();
        // A word the stream cannot keep (bit 15) is refused.
        await (await cell(6, 6)).click();
        await keys('8000', 'Enter');
        said = await message();
        check(said === 'Range check error.', 'a word above $7FFF: ' + said);
        await keys('Escape');

        // A value typed and left by clicking another cell lands in its cell.
        await (await cell(6, 7)).click();
        await keys('0abc');
        await (await cell(8, 8)).click();
        expected[6 * COLUMNS + 7] = 0x0abc;
        sameGrid(await shownGrid(), expected, 'a typed value stays when another cell is clicked');

        // Paint: the Value over the cells the pointer drags across.
        const pickTool = async (name) => (await page.$(`input[name=tool][value=${name}]`)).click();
        await pickTool('paint');
        await setEntry('Value', '0333');
        await drag(await cell(10, 10), await cell(10, 11), await cell(11, 11));
        for (const [r, c] of [[10, 10], [10, 11], [11, 11]]) expected[r * COLUMNS + c] = 0x0333;
        await noteRepack();
        await pickTool('select');

        // Fill a rectangle from the keyboard: Shift+arrows, a value, Ctrl+Enter.
        await (await cell(15, 20)).click();
        await shifted('ArrowRight', 'ArrowRight', 'ArrowDown');
        await keys('0444');
        await ctrl('Enter');
        for (const r of [15, 16]) for (const c of [20, 21, 22]) expected[r * COLUMNS + c] = 0x0444;
        await noteRepack();

        // Copy that rectangle and paste it elsewhere.
        await (await cell(15, 20)).click();
        await shifted('ArrowRight', 'ArrowDown');
        await ctrl('c');
        await (await cell(20, 30)).click();
        await ctrl('v');
        await sleep(200);
        for (const r of [20, 21]) for (const c of [30, 31]) expected[r * COLUMNS + c] = expected[(r - 5) * COLUMNS + c - 10];
        await noteRepack();
        // The Copy button and Ctrl+V share one clipboard.
        await (await cell(15, 20)).click();
        await shifted('ArrowRight');
        await (await control('Copy')).click();
        await (await cell(22, 2)).click();
        await ctrl('v');
        await sleep(200);
        for (const c of [2, 3]) expected[22 * COLUMNS + c] = 0x0444;
        sameGrid(await shownGrid(), expected, 'Ctrl+V pastes what the Copy button copied');
        await ctrl('z');
        for (const c of [2, 3]) expected[22 * COLUMNS + c] = grid[22 * COLUMNS + c];
        sameGrid(await shownGrid(), expected, 'typed, painted, filled and pasted cells');

        // Undo and redo.
        await ctrl('z');
        const beforePaste = [...expected];
        for (const r of [20, 21]) for (const c of [30, 31]) beforePaste[r * COLUMNS + c] = grid[r * COLUMNS + c];
        check(sameArray(await shownGrid(), beforePaste), 'Ctrl+Z takes the paste back');
        await ctrl('y');
        check(sameArray(await shownGrid(), expected), 'Ctrl+Y puts it back');

        [packed, room, fitText] = await fit();
        check(packed === packedMapSize(expected), `packed size ${packed} is velmor-rle's for the edited grid`);
        await (await page.$('#show-cost')).click();
        await (await page.$('#show-cost')).click();
        await screenshot('map-edited.png');

        // Save the file, if it fits, and read it back with velmor-rle.
        let saved = null;
        if (packed <= room) {
            saved = await download('game.dat', async () => (await control('Save file')).click());
            check(saved !== null, 'Save file downloads game.dat');
            if (saved) {
                const back = velmorRle(['decompress', '--map', '--offset', `$${hex(MAP_OFFSET)}`], saved);
                check(back.equals(wordsToBytes(expected)), 'velmor-rle reads the edited grid back from the saved file');
                check(saved.subarray(0, MAP_OFFSET).equals(testFile.subarray(0, MAP_OFFSET)) &&
                    saved.subarray(MAP_OFFSET + room).equals(testFile.subarray(MAP_OFFSET + room)),
                'every byte outside the block is as it was');
            }
        } else {
            check(false, `the edits should fit: ${fitText}`);
        }
        const savedGame = path.join(out, 'saved', 'game.dat');
        fs.mkdirSync(path.dirname(savedGame), { recursive: true });
        if (saved) fs.writeFileSync(savedGame, saved);

        // Save the unpacked block.
        const blockName = `game-${hex(MAP_OFFSET, 6)}.bin`;
        const block = await download(blockName, async () => (await control('Save block')).click());
        check(block !== null && block.equals(wordsToBytes(expected)), 'Save block gives the edited grid');

        // A row of words that all differ makes the block too long: refused,
        // with the overshoot that velmor-rle's packing gives.
        await (await cell(24, 1)).click();
        for (let c = 1; c < 39; c++) {
            await keys(hex(0x1000 + c * 3), 'Tab');
            expected[24 * COLUMNS + c] = 0x1000 + c * 3;
        }
        await noteRepack();
        const over = packedMapSize(expected) - room;
        [packed, room, fitText] = await fit();
        check(over > 0 && fitText.includes(`${over} bytes over`), `fit says the overshoot: ${fitText}`);
        const refused = await download('game.dat', async () => (await control('Save file')).click(), 500);
        said = await message();
        check(said.includes(`is ${over} bytes longer than its room (${room} bytes)`), 'misfit refused: ' + said);
        check(refused === null && savedFiles().length === 0, 'nothing saved');
        await screenshot('map-refused.png');
        // A larger Room (the bytes after the block known to be free) lets it fit.
        const applyRoom = async (entryText) => {
            await setEntry('Room', entryText);
            await (await control('Packed size')).click();
        };
        await applyRoom(String(room + over));
        const grown = room + over;
        let [, roomNow, textNow] = await fit();
        check(roomNow === grown && textNow.includes('0 bytes left'), 'a larger Room: ' + textNow);
        await applyRoom(String(testFile.length));
        said = await message();
        check(said.includes('reaches past the end of the file') && (await fit())[1] === grown, 'a Room past the file: ' + said);
        for (const entryText of ['', ' ']) {
            await applyRoom(entryText);
            said = await message();
            check(said.includes('a number from 0 to') && (await fit())[1] === grown,
                `Room ${JSON.stringify(entryText)}: ${said}`);
        }
        for (const entryText of ['$400 ', ' $400']) {
            await applyRoom(entryText);
            [, roomNow, textNow] = await fit();
            check(roomNow === 0x400, `Room ${JSON.stringify(entryText)}: ${textNow}`);
        }
        await applyRoom(String(room));

        // A failed open keeps the edited block.
        await openBlock('map', 'zz', '$8C0');
        check(sameArray(await shownGrid(), expected), 'a failed open leaves the edits in place');

        // Save patch: the patch from the file as opened to the file with the
        // block, when it fits; take the row back first.
        for (let i = 0; i < 38; i++) await ctrl('z');
        for (let c = 1; c < 39; c++) expected[24 * COLUMNS + c] = grid[24 * COLUMNS + c];
        check(sameArray(await shownGrid(), expected), 'Ctrl+Z takes the row back, one cell at a time');
        const patch = await download('game.bps', async () => (await control('Save patch')).click());
        check(patch !== null && patch.subarray(0, 4).toString('latin1') === 'BPS1', 'Save patch downloads a BPS patch');
        if (patch && saved) {
            // The grid is as it was saved, so the patch's target is the saved file.
            check(patch.readUInt32LE(patch.length - 12) === zlib.crc32(testFile), 'its source CRC-32');
            check(patch.readUInt32LE(patch.length - 8) === zlib.crc32(saved), 'its target CRC-32: the saved file');
            const patchFile = path.join(out, 'game.bps');
            const applied = path.join(out, 'patched.dat');
            fs.writeFileSync(patchFile, patch);
            execFileSync('python3', [path.join(root, 'tests/tools/apply_patch.py'), patchFile, game, applied]);
            check(fs.readFileSync(applied).equals(saved), 'the patch applied to the file as opened gives the saved file');
        }

        // A file dropped on the page is opened with the entries as they stand.
        await setEntry('Offset', '$200');
        await dropFiles([['dropped.dat', testFile]]);
        await waitMessage(() => document.getElementById('messages').innerText.trim().startsWith('dropped.dat: map block'));
        sameGrid(await shownGrid(), grid, 'a dropped file opens with its own bytes');
        // The saved file, chosen and opened in the page, holds the edited grid.
        await chooseFile(savedGame);
        await openBlock('map', '$200', '$8C0');
        sameGrid(await shownGrid(), expected, 'the saved file opens with the edited grid');

        // The data block: hex and text, a byte edited, the block saved.
        await openBlock('data', `$${hex(DATA_OFFSET)}`, String(dataBlock.length));
        await waitMessage(() => document.getElementById('messages').innerText.includes('data block'));
        const firstRow = await page.$$eval('[aria-label=Data] [aria-rowindex="1"] [role=gridcell]', (cells) =>
            cells.map((c) => c.textContent));
        check(sameArray(firstRow, [...dataBlock.subarray(0, 16)].map((b) => hex(b, 2))), "the data view's first row");
        [packed, room, fitText] = await fit();
        check(packed === room && room === dataPacked.length, 'data fit: ' + fitText);
        await (await dataCell(2, 3)).click();
        await keys('7E', 'Enter');
        const edited = Buffer.from(dataBlock);
        edited[18] = 0x7e;
        await noteRepack('data');
        [packed, room, fitText] = await fit();
        check(packed === velmorRle(['compress'], edited).length, "data packed size is velmor-rle's: " + fitText);
        await screenshot('data.png');
        const dataSaved = await download(`game-${hex(DATA_OFFSET, 6)}.bin`, async () => (await control('Save block')).click());
        check(dataSaved !== null && dataSaved.equals(edited), 'Save block gives the edited bytes');
        // Ctrl+A and Fill: every byte, the last row's too.
        await (await dataCell(1, 1)).click();
        await ctrl('a');
        await setEntry('Value', '11');
        await (await control('Fill')).click();
        const blockBytes = async () => JSON.parse(await page.evaluate(() => JSON.stringify([...window.workbench.block.bytes])));
        check((await blockBytes()).every((b) => b === 0x11) && (await blockBytes()).length === dataBlock.length,
            'Ctrl+A and Fill set every byte of the block');
        await ctrl('z');
        check(sameArray(await blockBytes(), [...edited]), 'Ctrl+Z takes the Fill back');

        // The time a map edit takes to repack and redraw, over a burst of edits.
        await openBlock('map', '$200', '$8C0');
        await (await cell(1, 1)).click();
        for (let i = 0; i < 40; i++) {
            await keys(hex(0x300 + i), 'Enter');
            await noteRepack();
        }
        say('map edits, ms: ' + repackMs.map.map((t) => t.toFixed(1)).join(' '));
        for (const [kind, times] of Object.entries(repackMs)) {
            const sorted = [...times].sort((a, b) => a - b);
            say(`${kind}: repack and redraw per edit: median ${median(times).toFixed(2)} ms, 90th percentile ` +
                `${sorted[Math.floor(times.length * 0.9)].toFixed(2)} ms, max ${sorted.at(-1).toFixed(2)} ms over ` +
                `${times.length} edits`);
        }
        say(`page size: ${fs.statSync(path.join(workbench, 'index.html')).size} bytes`);

        // ---- A project file: its blocks listed, one picked, edited and saved ----
        // The same blocks in world.dat, the map with 24 bytes more room than
        // its packed size, as world.toml says, and after them a map that
        // another packer packed (in the fewest bytes: this one's rule packs
        // it longer).
        const project = path.join(out, 'project');
        fs.mkdirSync(path.join(project, 'blocks'), { recursive: true });
        let seed = 5;
        const random = () => {
            // mulberry32
            seed = (seed + 0x6d2b79f5) | 0;
            let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
            t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
            return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
        };
        const scene = [];
        for (let i = 0; i < ROWS * COLUMNS; i++) {
            if (random() < 0.5) {
                const choices = [0x20, 0x20, 0x21, 0x101, Math.floor(random() * 0x7fff)];
                scene.push(choices[Math.floor(random() * choices.length)]);
            } else {
                scene.push(scene.length ? scene.at(-1) : 0);
            }
        }
        const scenePacked = velmorRle(['compress', '--map', '--best'], wordsToBytes(scene));
        check(scenePacked.length < packedMapSize(scene), 'the packer of the scene packs it shorter than the page');
        const world = Buffer.concat([testFile, scenePacked]);
        fs.writeFileSync(path.join(project, 'world.dat'), world);
        const mapRoom = mapPacked.length + 24;
        const worldToml = 'file = "world.dat"\n\n' +
            `[[block]]\nname = "text"\noffset = "$${hex(DATA_OFFSET)}"\nsize = ${dataBlock.length}\n\n` +
            `[[block]]\nname = "level"\nkind = "map"\noffset = 0x${hex(MAP_OFFSET)}\nroom = ${mapRoom}\n\n` +
            `[[block]]\nname = "scene"\nkind = "map"\noffset = 0x${hex(testFile.length)}\n`;
        fs.writeFileSync(path.join(project, 'world.toml'), worldToml);
        velmorRle(['extract', 'world.toml'], undefined, { cwd: project });

        await chooseFile(path.join(project, 'world.toml'));
        said = await message();
        check(said.includes('"world.dat": choose that file'), 'a project asks for the file it names: ' + said);
        const blocksTable = await page.$('#blocks');
        const tables = await named('Blocks', 'table');
        let isBlocks = false;
        for (const t of tables) isBlocks ||= await t.evaluate((e) => e.id === 'blocks');
        check(isBlocks, 'the list is a table named Blocks');

        const listed = () => page.evaluate(() =>
            [...document.querySelectorAll('table[aria-label=Blocks] tbody tr')].map((r) =>
                [...r.cells].map((c) => c.textContent)));
        await chooseFile(path.join(project, 'world.dat'));
        const list = await listed();
        check(JSON.stringify(list) === JSON.stringify([
            ['text', 'data', `$${hex(DATA_OFFSET, 6)}`, String(dataBlock.length), String(dataPacked.length),
                String(dataPacked.length), 'ok'],
            ['level', 'map', `$${hex(MAP_OFFSET, 6)}`, String(2 * ROWS * COLUMNS), String(mapPacked.length),
                String(mapRoom), 'ok'],
            ['scene', 'map', `$${hex(testFile.length, 6)}`, String(2 * ROWS * COLUMNS), String(scenePacked.length),
                String(scenePacked.length), 'ok']]), `the list of blocks: ${JSON.stringify(list)}`);
        await scrollTo(0);
        await screenshot('project.png');

        const blockButton = (name) => blocksTable.$(`::-p-xpath(.//button[text()='${name}'])`);
        async function pick(name) {
            const before = await serial();
            await (await blockButton(name)).click();
            await page.waitForFunction((b) => document.getElementById('messages').getAttribute('data-serial') !== b,
                {}, before);
        }
        const beforeunloadAsks = () => page.evaluate(() => {
            const event = new Event('beforeunload', { cancelable: true });
            window.dispatchEvent(event);
            return event.defaultPrevented;
        });

        // The blocks of game.dat edited and not saved: opening a block of
        // another file asks first, and the page's closing does too.
        check(await beforeunloadAsks(), 'closing the page with edits not saved asks first');
        let asked = answerDialog('dismiss');
        await (await blockButton('level')).click();
        await asked;
        await waitMessage(() => document.getElementById('messages').innerText.trim().startsWith('Nothing opened'));
        check((await fit())[1] !== mapRoom, 'declined: the edited block stays open: ' + (await message()));
        asked = answerDialog('accept');
        await (await blockButton('level')).click();
        await asked;
        await waitMessage(() => document.getElementById('messages').innerText.includes('block "level"'));
        said = await message();
        check(said.includes('block "level" of world.toml'), 'picking a block opens it: ' + said);
        check(!(await beforeunloadAsks()), 'nothing edited: closing asks nothing');
        // Saved with no edit, the file is what velmor-rle build --output
        // gives: every block as it was.
        const unedited = await download('world.dat', async () => (await control('Save file')).click());
        velmorRle(['build', 'world.toml', '--output', 'built.dat'], undefined, { cwd: project });
        const built = fs.readFileSync(path.join(project, 'built.dat'));
        check(unedited !== null && unedited.equals(built) && built.equals(world),
            'a save with no edit is build --output\'s file');
        check((await value('Offset')) === `$${hex(MAP_OFFSET)}` && (await value('Kind')) === 'map',
            'the entries show the picked block');
        expected = [...grid];
        sameGrid(await shownGrid(), expected, 'the picked map block shows its grid');
        [packed, room, fitText] = await fit();
        check(room === mapRoom, `its room is the project's: ${fitText}`);
        // Two new words: longer than the block was, within the project's room.
        await (await cell(14, 14)).click();
        await keys('0555', 'Enter', '0556', 'Enter');
        expected[14 * COLUMNS + 14] = 0x0555;
        expected[14 * COLUMNS + 15] = 0x0556;
        [packed, room, fitText] = await fit();
        check(packed === packedMapSize(expected) && mapPacked.length < packed && packed <= mapRoom && mapRoom === room,
            `the fit against the project's room: ${fitText}`);
        await screenshot('project-map.png');

        // The room ends where the next block begins.
        const limit = DATA_OFFSET - MAP_OFFSET;
        await applyRoom(String(limit + 1));
        said = await message();
        check(said.includes('reaches into block "text"') && (await fit())[1] === mapRoom, 'a Room past the next block: ' + said);
        await applyRoom(String(limit));
        [packed, room, fitText] = await fit();
        check(room === limit, 'a Room up to the next block: ' + fitText);
        await applyRoom(String(mapRoom));

        // Another block edited, then the map picked again: its edits and
        // undo are as they were left.
        await pick('text');
        await (await dataCell(1, 2)).click();
        await keys('7E', 'Enter');
        const textEdited = Buffer.from(dataBlock);
        textEdited[1] = 0x7e;
        await pick('level');
        sameGrid(await shownGrid(), expected, "the map's edits survive picking another block");
        await ctrl('z');
        check((await shownGrid())[14 * COLUMNS + 15] === grid[14 * COLUMNS + 15],
            'and its undo: Ctrl+Z takes the last word back');
        await ctrl('y');
        check(await beforeunloadAsks(), 'closing now asks first');

        // The untouched map that another packer packed keeps its bytes: it
        // fits as it is, and a file saved with it open has every other
        // block's edits.
        await pick('scene');
        sameGrid(await shownGrid(), scene, "the scene's grid");
        [packed, room, fitText] = await fit();
        check(packed === room && room === scenePacked.length, 'an untouched block fits its room as it is: ' + fitText);
        const worldSaved = await download('world.dat', async () => (await control('Save file')).click());
        check(!(await beforeunloadAsks()), 'saved: closing asks nothing');
        fs.writeFileSync(path.join(project, 'blocks', 'level.bin'), wordsToBytes(expected));
        fs.writeFileSync(path.join(project, 'blocks', 'text.bin'), textEdited);
        velmorRle(['build', 'world.toml', '--output', 'built.dat'], undefined, { cwd: project });
        check(worldSaved !== null && worldSaved.equals(fs.readFileSync(path.join(project, 'built.dat'))),
            'the saved file is what velmor-rle build --output gives');

        // The data block of the project, then a table that is refused: its
        // message, and the list and the open block stay.
        await (await blockButton('text')).click();
        await waitMessage(() => document.getElementById('messages').innerText.includes('block "text"'));
        [packed, room, fitText] = await fit();
        check(room === dataPacked.length, 'the data block, its room its packed size as first measured: ' + fitText);
        fs.writeFileSync(path.join(project, 'bad.toml'),
            'file = "world.dat"\n[[block]]\nname = "level"\nkind = "tiles"\noffset = 0\n');
        await chooseFile(path.join(project, 'bad.toml'));
        said = await message();
        check(said === 'bad.toml:4:8: block "level": kind must be "data" or "map", not "tiles"', 'a refused table: ' + said);
        check((await listed()).length === 3 && (await fit())[1] === dataPacked.length, 'the list and the open block stay');

        // Both files dropped on the page at once: the table, then its file.
        await dropFiles([['world.toml', worldToml], ['world.dat', world]]);
        await waitMessage(() => document.getElementById('messages').innerText.includes('Pick a block'));
        said = await message();
        check(said.startsWith(`world.dat: ${world.length.toLocaleString('en-US')} bytes, the file of world.toml.`) &&
            (await listed()).length === 3, 'a dropped project and its file list the blocks: ' + said);
        check((await fit())[1] === dataPacked.length, 'the open block stays until a block is picked');

        // ---- A map drawn with its tiles: the page's picture is velmor-rle render's ----
        const pictures = path.join(out, 'picture');
        fs.mkdirSync(pictures);
        execFileSync('python3', [path.join(here, 'tile_project.py'), tool, pictures], { stdio: 'ignore' });
        await dropFiles([['level.toml', fs.readFileSync(path.join(pictures, 'level.toml'), 'utf8')],
            ['level.dat', fs.readFileSync(path.join(pictures, 'level.dat'))]]);
        await waitMessage(() => document.getElementById('messages').innerText.includes('ick a block'));
        await pick('level');
        check(await page.$eval('#show-tiles', (e) => !e.disabled && e.checked), 'a block with a view shows its tiles');
        await screenshot('map-tiles.png');

        const pagePicture = async () => download('level.png', async () => (await control('Save picture')).click());
        const pixels = (png) => {
            const file = path.join(out, 'decode.png');
            fs.writeFileSync(file, png);
            return execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 26 });
        };
        const rendered = () => {
            velmorRle(['render', 'level.toml', 'level', '--png', 'render.png'], undefined, { cwd: pictures });
            return fs.readFileSync(path.join(pictures, 'render.png'));
        };
        const shown = await pagePicture();
        check(shown !== null && pixels(shown).length === 320 * 224 * 3 && pixels(shown).equals(pixels(rendered())),
            "the page's picture is velmor-rle render's, pixel for pixel");
        // The picture in docs/projects.md is render's, twice the size.
        velmorRle(['render', 'level.toml', 'level', '--png', 'doc.png', '--scale', '2'], undefined, { cwd: pictures });
        const documented = path.join(root, 'docs/images/render-level.png');
        check(pixels(fs.readFileSync(path.join(pictures, 'doc.png'))).equals(pixels(fs.readFileSync(documented))),
            `docs/images/render-level.png is render's picture (else copy ${path.join(pictures, 'doc.png')} there)`);

        // The map editor's tools: an eyedropper, flood fill, strokes without
        // gaps, Delete, Ctrl+Home and Ctrl+End, Ctrl+S.
        const words = async () => JSON.parse(await page.evaluate(() => {
            const b = window.workbench.block.bytes;
            return JSON.stringify(Array.from({ length: b.length >> 1 }, (_, i) => (b[2 * i] << 8) | b[2 * i + 1]));
        }));
        const word = async (row, column) => (await words())[row * COLUMNS + column];

        await clickWith('Alt', await cell(2, 7));
        check(parseInt(await value('Value'), 16) === (await word(2, 7)), "Alt+click takes the cell's value");
        const beforeFlood = await words();
        await pickTool('flood');
        await setEntry('Value', '0001');
        await (await cell(0, 0)).click();
        const flooded = await words();
        // The diagonal of cell (0, 0): its neighbours hold other words, so
        // the flood takes the cells joined to it through its own word only.
        const joined = new Set(beforeFlood.flatMap((w, i) => (w === beforeFlood[0] ? [i] : [])));
        check(flooded[0] === 1 && flooded.every((w, i) => joined.has(i) || w === beforeFlood[i]),
            "Flood fill sets the joined cells of the clicked cell's word and no other");
        await ctrl('z');
        await pickTool('paint');
        await setEntry('Value', '0003');
        await drag(await cell(20, 0), await cell(20, 30));
        const row20 = (await words()).slice(20 * COLUMNS, 20 * COLUMNS + 31);
        check(row20.every((w) => w === 3), 'a fast stroke leaves no gap');
        await pickTool('select');
        await (await cell(21, 0)).click();
        await shifted('ArrowRight', 'ArrowRight');
        await keys('Delete');
        check(sameArray((await words()).slice(21 * COLUMNS, 21 * COLUMNS + 3), [0, 0, 0]), 'Delete clears the selection');
        await key('End', 'Control');
        const atEnd = await cursorIndex();
        await key('Home', 'Control');
        const atStart = await cursorIndex();
        check(atEnd === ROWS * COLUMNS - 1 && atStart === 0, 'Ctrl+End and Ctrl+Home go to the last and first cell');

        // An edit redraws the picture: the same as render draws from the saved block.
        await (await cell(3, 3)).click();
        await keys('4005', 'Enter');
        await (await cell(3, 3)).click();
        await screenshot('map-tiles-edited.png');
        const editedPicture = await pagePicture();
        const savedLevel = await download('level.dat', () => ctrl('s'));
        check(savedLevel !== null, 'Ctrl+S saves the file');
        if (savedLevel) fs.writeFileSync(path.join(pictures, 'level.dat'), savedLevel);
        check(editedPicture !== null && pixels(editedPicture).equals(pixels(rendered())) &&
            !pixels(editedPicture).equals(pixels(shown)), 'an edit redraws the tiles as render draws the saved file');
        const tilesMs = [];
        for (let i = 0; i < 30; i++) {
            await (await cell(5, 5 + i)).click();
            await keys(hex(i % 16), 'Enter');
            tilesMs.push(await lastRepackMs());
        }
        say(`map with tiles: repack and redraw per edit: median ${median(tilesMs).toFixed(2)} ms, max ` +
            `${Math.max(...tilesMs).toFixed(2)} ms over ${tilesMs.length} edits`);
        const levelSaved = await download('level.dat', async () => (await control('Save file')).click());
        if (levelSaved) fs.writeFileSync(path.join(pictures, 'level.dat'), levelSaved);

        // The file at a glance: a mark for each block; Go to opens the block
        // that holds an offset.
        const marks = await page.$$eval('#strip button', (buttons) => buttons.map((b) => b.getAttribute('aria-current')));
        check(marks.length === 3 && marks[2] === 'true', 'the strip shows the three blocks, the open one marked');
        let before = await serial();
        await setEntry('Go to', '$101');
        await keys('Enter');
        await page.waitForFunction((b) => document.getElementById('messages').getAttribute('data-serial') !== b,
            {}, before);
        said = await message();
        check(said.includes('block "font"'), 'Go to opens the block that holds the offset: ' + said);
        await setEntry('Go to', '$40');
        await keys('Enter');
        check((await value('Offset')) === '$40', 'Go to puts an offset outside the blocks in Offset');
        await screenshot('project-strip.png');

        // ---- Free space, Find, a data block as tiles, PNG sources, the tile picker ----
        // (a section of its own, to move with the rest of this check)
        const free = await page.evaluate(() => [...document.querySelectorAll('#strip .free')].map((m) =>
            [m.getAttribute('aria-label'), m.style.left, m.style.width]));
        const levelSize = fs.statSync(path.join(pictures, 'level.dat')).size;
        check(free.length === 1 && free[0][0] === 'free space, $0000C0, 64 bytes, filled with $FF' &&
            Math.abs(parseFloat(free[0][1]) - (100 * 0xc0) / levelSize) < 0.01,
        `the strip shows the table's free space where it lies: ${JSON.stringify(free)}`);
        const blocksOf = Object.fromEntries(await page.evaluate(() =>
            window.workbench.project.table.blocks.map((b) => [b.name, [b.kind, b.offset, b.size]])));
        const found = () => page.evaluate(() =>
            [...document.querySelectorAll('table[aria-label=Matches] tbody tr')].map((r) =>
                [...r.cells].map((c) => c.textContent)));
        const checked = async (name) => (await control(name)).evaluate((e) => e.checked);
        async function find(kind, dump, partial = false) {
            if ((await value('Kind')) !== kind) await (await control('Kind')).select(kind);
            if ((await checked('Part')) !== partial) await (await control('Part')).click();
            await chooseFile(dump, 'Find: a dump file');
            return found();
        }
        const levelOffset = blocksOf.level[1];
        velmorRle(['decompress', '--map', '--offset', String(levelOffset), 'level.dat', 'level-dump.bin'], undefined,
            { cwd: pictures });
        let matches = await find('map', path.join(pictures, 'level-dump.bin'));
        check(matches.length === 1 && matches[0][0] === `$${hex(levelOffset, 6)}` && matches[0][3] === '2240 of 2240',
            `Find lists the map's one match: ${JSON.stringify(matches)}`);
        before = await serial();
        await (await page.$('table[aria-label=Matches] tbody button')).click();
        await page.waitForFunction((b) => document.getElementById('messages').getAttribute('data-serial') !== b,
            {}, before);
        said = await message();
        check(said.includes('block "level"'), 'a match at a block of the project opens that block: ' + said);
        const [, fontOffset, fontSize] = blocksOf.font;
        velmorRle(['decompress', '--offset', String(fontOffset), '--size', String(fontSize), 'level.dat', 'font-dump.bin'],
            undefined, { cwd: pictures });
        fs.writeFileSync(path.join(pictures, 'font-more.bin'), Buffer.concat([
            fs.readFileSync(path.join(pictures, 'font-dump.bin')), Buffer.from(Array.from({ length: 50 }, (_, i) => i + 1))]));
        matches = await find('data', path.join(pictures, 'font-more.bin'));
        said = await message();
        check(matches.length === 0 && said.includes('No data block'), 'a longer dump is not found whole: ' + said);
        matches = await find('data', path.join(pictures, 'font-more.bin'), true);
        check(matches.length > 0 && matches[0][0] === `$${hex(fontOffset, 6)}` &&
            matches[0][3] === `${fontSize} of ${fontSize + 50}`,
        `with Part, the longer dump finds the font, longest first: ${JSON.stringify(matches.slice(0, 3))}`);
        await (await control('Part')).click();

        // A data block drawn as its tiles (the font, with no view: grey, 16 a
        // row), as render draws it.
        await pick('font');
        if (!(await page.$eval('#show-tiles', (e) => e.checked))) await (await page.$('#show-tiles')).click();
        check(await isShown('#data-tiles'), 'a data block shows its tiles');
        await screenshot('data-tiles.png');
        const fontPicture = await download('font.png', async () => (await control('Save picture')).click());
        velmorRle(['render', 'level.toml', 'font', '--png', 'font-render.png'], undefined, { cwd: pictures });
        check(fontPicture !== null && pixels(fontPicture).equals(pixels(fs.readFileSync(path.join(pictures, 'font-render.png')))),
            "the page's picture of a data block is render's, pixel for pixel");

        // A data block of no project: its bytes as tiles of the Format
        // chosen, as render draws them with that format in a view.
        fs.copyFileSync(path.join(pictures, 'level.dat'), path.join(pictures, 'loose.dat'));
        fs.writeFileSync(path.join(pictures, 'loose.toml'), `file = "loose.dat"\n[[block]]\nname = "font"\n` +
            `offset = ${fontOffset}\nsize = ${fontSize}\n[block.view]\nformat = "2bpp-planar"\n`);
        await page.evaluate(() => {
            window.confirm = () => true;
        });
        await chooseFile(path.join(pictures, 'loose.dat'));
        await openBlock('data', `$${hex(fontOffset)}`, `$${hex(fontSize)}`);
        if (!(await page.$eval('#show-tiles', (e) => e.checked))) await (await page.$('#show-tiles')).click();
        await (await control('Format')).select('2bpp-planar');
        const loosePicture = await download(`loose-${hex(fontOffset, 6)}.png`,
            async () => (await control('Save picture')).click());
        velmorRle(['render', 'loose.toml', 'font', '--png', 'loose-render.png'], undefined, { cwd: pictures });
        check(loosePicture !== null &&
            pixels(loosePicture).equals(pixels(fs.readFileSync(path.join(pictures, 'loose-render.png')))),
        'a data block of no project draws as tiles of the Format chosen, as render draws that format');

        // A map drawn with the tiles of an indexed PNG file and the colours
        // of a true-colour one, both decoded by the browser: render's
        // picture, which libpng decoded.
        await dropFiles([['png.toml', 'png.toml'], ['font.png', 'gfx/font.png'], ['level.dat', 'level.dat'],
            ['colours.png', 'colours.png']].map(([name, file]) => [name, fs.readFileSync(path.join(pictures, file))]));
        await waitMessage(() => document.getElementById('messages').innerText.includes('ick a block'));
        await pick('stage');
        check(await isShown('#map-tiles'), 'a map with PNG tiles shows them: ' + (await message()));
        const stagePicture = await download('stage.png', async () => (await control('Save picture')).click());
        velmorRle(['render', 'png.toml', 'stage', '--png', 'stage-render.png'], undefined, { cwd: pictures });
        check(stagePicture !== null &&
            pixels(stagePicture).equals(pixels(fs.readFileSync(path.join(pictures, 'stage-render.png')))),
        "tiles and colours from PNG files: the page's picture is render's, pixel for pixel");

        // The tile picker: a click on a tile of the set makes it the Value's
        // tile (the palette kept) and paints with it; the set shows the
        // Value's palette, as the map draws the tile.
        const picker = await page.$('#tile-set');
        check(await isShown('#tile-set'), 'the tile set shows beside the map');
        await setEntry('Value', '1C00');
        await picker.evaluate((e) => e.scrollIntoView({ block: 'nearest', inline: 'nearest' }));
        const pickerBox = await picker.boundingBox();
        await page.mouse.click(pickerBox.x + 5 * 16 + 8, pickerBox.y + 8);
        const picked = await value('Value');
        check(picked === '1C05' && (await page.$eval('input[name=tool][value=paint]', (e) => e.checked)),
            'a click on tile 5 gives Value 1C05 (palette 7 kept) and Paint: ' + picked);
        await screenshot('tile-picker.png');
        await (await cell(0, 0)).click();
        check((await word(0, 0)) === 0x1c05, `Paint paints the picked tile: ${hex(await word(0, 0), 4)}`);
        const same = await page.evaluate(() => {
            const part = (id, x) => [...document.getElementById(id).getContext('2d').getImageData(x, 0, 8, 8).data];
            return JSON.stringify(part('map-tiles', 0)) === JSON.stringify(part('tile-set', 40));
        });
        check(same, "the picker draws tile 5 with the Value's palette, as the map draws it");
        await pickTool('select');

        check(!consoleErrors.length, `no errors in the browser console ${JSON.stringify(consoleErrors)}`);
    } catch (error) {
        check(false, `the check stopped: ${error.stack || error}`);
    } finally {
        await browser.close();
        fs.rmSync(profile, { recursive: true, force: true });
    }
    return { passed, failures };
}

// Both browsers at once (on two cores the whole takes about the time of
// Firefox's run), or one after the other with VELMOR_PARALLEL=0.
async function run(name) {
    const started = Date.now();
    let result;
    if (!(name in browserSetups)) {
        console.log(`[${name}] FAIL no such browser (chromium or firefox)`);
        result = { passed: 0, failures: ['no such browser'] };
    } else {
        try {
            result = await checkIn(name);
        } catch (error) {
            console.log(`[${name}] FAIL the browser did not start: ${error.stack || error}`);
            result = { passed: 0, failures: ['the browser did not start'] };
        }
    }
    return { name, seconds: (Date.now() - started) / 1000, ...result };
}
const names = (process.env.VELMOR_BROWSERS || 'chromium firefox').split(/[\s,]+/).filter(Boolean);
const results = [];
if (process.env.VELMOR_PARALLEL !== '0') results.push(...(await Promise.all(names.map(run))));
else for (const name of names) results.push(await run(name));
for (const { name, passed, failures, seconds } of results) {
    for (const failure of failures) console.log(`[${name}] failed: ${failure}`);
    console.log(`${name}: ${passed} passed, ${failures.length} failed in ${seconds.toFixed(1)} s ` +
        `(screenshots in ${path.join(outRoot, name)})`);
}
const failed = results.reduce((n, r) => n + r.failures.length, 0);
console.log(`${results.reduce((n, r) => n + r.passed, 0)} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
