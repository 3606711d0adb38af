// How fast the album page of a large folder opens, against a small one: time to the first
// screen and the bytes fetched, in headless Chromium over file://, at 390 x 844 (3x, touch)
// and 1280 x 900 (1x).
//
//   node bench/album-page-load.mjs [--rounds 7] [--photos 2000] [--folder DIR]
//
// Needs build/cli/pixelquarry-cli, /usr/bin/convert and tests/browser/node_modules (npm ci
// there). Makes, unless they are there already, two folders of 3000 x 2000 camera-like
// photographs (colour clouds with sensor noise) with their albums (pixelquarry-cli --album):
// one of 20 photographs and one of --photos; then opens each album page in a fresh page of one
// browser, rounds interleaved (small, large, small, large, ...), and prints the medians.
//
// Time to the first screen: from the start of the navigation to the moment every grid tile
// that lies on the first screen has loaded (performance.now() in the page, taken at each
// tile's load event). Bytes: the sizes on disk of every file Chromium asked for until then
// and one second after (the page, its tiles, those the browser loads ahead of lazy ones).

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.dirname(here);
const require = createRequire(path.join(root, 'tests/browser/package.json'));
const puppeteer = require('puppeteer-core');

const option = (name, fallback) => {
    const at = process.argv.indexOf(name);
    return at > 0 ? process.argv[at + 1] : fallback;
};
const rounds = Number(option('--rounds', '7'));
const largeCount = Number(option('--photos', '2000'));
const base = path.resolve(option('--folder', path.join(root, 'build/album-page-bench')));
const cli = path.join(root, 'build/cli/pixelquarry-cli');

function makeAlbum(name, count) {
    const folder = path.join(base, name);
    if (fs.existsSync(path.join(folder, 'album.html'))) return folder;
    fs.mkdirSync(folder, { recursive: true });
    const kinds = ['skyblue-navy', 'khaki-sienna', 'gold-olive', 'plum-purple', 'pink-crimson',
                   'palegreen-darkgreen', 'orange-brown', 'lavender-indigo'];
    const photos = kinds.map((colours, k) => execFileSync('/usr/bin/convert', [
        '-seed', String(k + 1), '-size', k % 4 === 3 ? '2000x3000' : '3000x2000',
        `plasma:${colours}`, '-attenuate', '0.3', '+noise', 'Gaussian', '-quality', '90',
        'jpeg:-'], { maxBuffer: 64 << 20 }));
    for (let k = 1; k <= count; ++k) {
        fs.writeFileSync(path.join(folder, `IMG_${String(k).padStart(4, '0')}.jpg`),
                         photos[k % photos.length]);
    }
    execFileSync(cli, ['--quiet', '--album', folder], { stdio: 'inherit' });
    return folder;
}

// In the page before its own script: the time at which the last tile of the first screen
// has loaded.
function watchFirstScreen() {
    window.__firstScreen = new Promise((resolve) => {
        document.addEventListener('DOMContentLoaded', () => {
            const tiles = [...document.querySelectorAll('#grid img')]
                .filter((img) => img.getBoundingClientRect().top < innerHeight);
            let waiting = tiles.length;
            let last = performance.now();
            const one = () => {
                last = Math.max(last, performance.now());
                if (--waiting === 0) resolve({ ms: last, tiles: tiles.length });
            };
            if (waiting === 0) resolve({ ms: last, tiles: 0 });
            for (const img of tiles) {
                if (img.complete) one();
                else {
                    img.addEventListener('load', one, { once: true });
                    img.addEventListener('error', one, { once: true });
                }
            }
        });
    });
}

function fileOf(url) {
    const { pathname } = new URL(url);
    return Buffer.from(pathname.replace(/%([0-9A-Fa-f]{2})/g, (_, hex) =>
        String.fromCharCode(parseInt(hex, 16))), 'latin1');
}

async function measure(browser, folder, viewport) {
    const page = await browser.newPage();
    const requested = new Set();
    page.on('request', (request) => requested.add(request.url()));
    await page.setViewport(viewport);
    await page.evaluateOnNewDocument(watchFirstScreen);
    await page.goto(pathToFileURL(path.join(folder, 'album.html')).href, { waitUntil: 'load' });
    const first = await page.evaluate(() => window.__firstScreen);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    let bytes = 0;
    for (const url of requested) bytes += fs.statSync(fileOf(url)).size;
    await page.close();
    return { ms: first.ms, tiles: first.tiles, files: requested.size, bytes };
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
};

const small = makeAlbum('20 photographs', 20);
const large = makeAlbum(`${largeCount} photographs`, largeCount);
const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update',
           ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
});
const viewports = {
    '390 x 844, 3x': { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    '1280 x 900, 1x': { width: 1280, height: 900, deviceScaleFactor: 1 },
};
const results = {};
for (let round = 0; round < rounds; ++round) {
    for (const [label, viewport] of Object.entries(viewports)) {
        for (const [name, folder] of [['20', small], [String(largeCount), large]]) {
            const key = `${label} | ${name}`;
            (results[key] ||= []).push(await measure(browser, folder, viewport));
        }
    }
}
await browser.close();

const pageBytes = (folder) => fs.statSync(path.join(folder, 'album.html')).size;
console.log(`album.html: 20 photographs ${pageBytes(small)} bytes, ${largeCount} photographs ` +
            `${pageBytes(large)} bytes; medians of ${rounds} rounds\n`);
console.log('| screen | photographs | first screen (ms) | tiles on it | files fetched | bytes fetched |');
console.log('|---|---:|---:|---:|---:|---:|');
for (const [key, runs] of Object.entries(results)) {
    const [label, name] = key.split(' | ');
    console.log(`| ${label} | ${name} | ${median(runs.map((r) => r.ms)).toFixed(0)} | ` +
                `${median(runs.map((r) => r.tiles))} | ${median(runs.map((r) => r.files))} | ` +
                `${median(runs.map((r) => r.bytes))} |`);
}
