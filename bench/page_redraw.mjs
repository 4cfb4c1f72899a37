// The workbench page's repack and redraw after an edit, in a headless browser
// driven like a user through puppeteer-core: a map of a project drawn with
// its tiles (tests/web/tile_project.py), a word typed into a cell, Enter, and
// the page's own measure of the step (window.workbench.lastRepackMs: both
// packings, the grid's changed cells, the tiles and the style and layout they
// cause), for N edits; then the same with the tiles off. Prints the median,
// the 90th percentile and the most, against a frame's 16 ms.
//
//   node bench/page_redraw.mjs build/web/workbench build/test/src/cli/velmor-rle [EDITS]
//
// Settings: VELMOR_BROWSERS (default "chromium"; "chromium firefox" for
// both), VELMOR_CHROMIUM and VELMOR_FIREFOX (the browsers' programs),
// VELMOR_NODE_MODULES (the folder whose node_modules holds puppeteer-core;
// tools/dev.sh installs it in build/web-check for the browser check).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
if (process.argv.length < 4) {
    console.error('usage: node bench/page_redraw.mjs WORKBENCH VELMOR_RLE [EDITS]');
    process.exit(2);
}
const [workbench, tool] = process.argv.slice(2, 4).map((a) => path.resolve(a));
const edits = Number(process.argv[4] || 200);
const modules = path.resolve(process.env.VELMOR_NODE_MODULES || path.join(root, 'build/web-check'));
const puppeteer = createRequire(path.join(modules, 'package.json'))('puppeteer-core');

function onPath(...names) {
    for (const name of names) {
        for (const folder of (process.env.PATH || '').split(path.delimiter)) {
            const candidate = path.join(folder || '.', name);
            if (fs.existsSync(candidate)) return candidate;
        }
    }
    return null;
}
const launchOptions = {
    chromium: () => ({
        browser: 'chrome',
        executablePath: process.env.VELMOR_CHROMIUM || onPath('chromium', 'chromium-browser'),
        args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
            ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
    }),
    firefox: () => ({
        browser: 'firefox',
        executablePath: process.env.VELMOR_FIREFOX || onPath('firefox-esr', 'firefox'),
    }),
};

function summary(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    const middle = sorted.length >> 1;
    const median = sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    return `median ${median.toFixed(2)} ms, 90th percentile ${at(0.9).toFixed(2)} ms, ` +
        `most ${sorted[sorted.length - 1].toFixed(2)} ms over ${values.length} edits`;
}

async function run(browserName) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'velmor-redraw-'));
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), `velmor-redraw-${browserName}-`));
    try {
        execFileSync('/usr/bin/python3', [path.join(root, 'tests/web/tile_project.py'), tool, folder]);
        const browser = await puppeteer.launch({
            ...launchOptions[browserName](),
            headless: true,
            userDataDir: profile,
            defaultViewport: { width: 1366, height: 768 },
            env: { ...process.env, PUPPETEER_SKIP_DOWNLOAD: '1' },
        });
        try {
            const page = await browser.newPage();
            await page.goto(pathToFileURL(path.join(workbench, 'index.html')).href);
            await page.waitForFunction(() => document.body.dataset.ready === 'true');
            // The table and its file dropped on the page, then the map picked.
            await page.evaluate((files) => {
                const transfer = new DataTransfer();
                for (const [name, bytes] of files) transfer.items.add(new File([new Uint8Array(bytes)], name));
                document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
            }, ['level.toml', 'level.dat'].map((name) => [name, [...fs.readFileSync(path.join(folder, name))]]));
            await page.waitForFunction(() => document.querySelector('#blocks tbody button:not([disabled])'));
            const level = await page.$('xpath/.//table[@id="blocks"]//button[text()="level"]');
            await level.click();
            await page.waitForFunction(() => window.workbench.block && window.workbench.block.kind === 'map');

            // Cells all over the grid, each given another tile and palette
            // (a word a cell already holds would be no edit).
            async function measure(pass) {
                const times = [];
                for (let i = 0; i < edits; ++i) {
                    const cell = (i * 97) % 1120;
                    await page.click(`#m${cell}`);
                    const word = (0x100 * pass + (i % 16) + ((i % 7) << 10)).toString(16).padStart(4, '0');
                    await page.keyboard.type(word);
                    await page.keyboard.press('Enter');
                    times.push(await page.evaluate(() => window.workbench.lastRepackMs));
                }
                return times;
            }
            const tilesShown = await page.$eval('#show-tiles', (box) => box.checked && !box.disabled);
            if (!tilesShown) throw new Error('the map is not drawn with its tiles');
            const withTiles = await measure(1);
            await page.click('#show-tiles');
            const wordsOnly = await measure(2);
            console.log(`${await browser.version()}, ${os.cpus().length} cores:`);
            console.log(`  map with tiles: repack and redraw after an edit: ${summary(withTiles)}`);
            console.log(`  map as words:   repack and redraw after an edit: ${summary(wordsOnly)}`);
            const median = [...withTiles].sort((a, b) => a - b)[withTiles.length >> 1];
            console.log(`  with tiles ${median <= 16 ? 'within' : 'OVER'} a frame of 16 ms (median)`);
        } finally {
            await browser.close();
        }
    } finally {
        fs.rmSync(folder, { recursive: true, force: true });
        fs.rmSync(profile, { recursive: true, force: true });
    }
}

for (const name of (process.env.VELMOR_BROWSERS || 'chromium').split(/\s+/).filter(Boolean)) await run(name);
