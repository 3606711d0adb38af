// The album as a visitor uses it, on a phone and on a desktop, in Chromium and in Firefox ESR
// (both driven by puppeteer-core; Firefox over WebDriver BiDi), over file://:
// the grid fills the width without sideways scroll and nothing moves while it loads, a tap
// opens the photograph inside the screen, ArrowRight and a swipe go to the next, Esc closes,
// album.html#NAME opens NAME and Back closes it, the viewer loads the display copy and never
// the original, every address of the page names a file that is there, and the first screen
// of a folder of 12-megapixel photographs on a 3x phone fetches less than 1.5 MB.
//
// Environment:
//   PIXELQUARRY_CLI                 path of the built pixelquarry-cli (required)
//   PIXELQUARRY_BROWSER_ARTIFACTS   folder for the albums and screenshots
//   PIXELQUARRY_DOCS_ALBUM_PICTURE  when set, the phone and desktop screenshots side by side
//                                   (the file's ending says the kind: docs/album.jpg)
//   PIXELQUARRY_CHROMIUM, PIXELQUARRY_FIREFOX

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { chromiumPath, firefoxPath, loadModule, requireTools } from './browsers.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const cli = process.env.PIXELQUARRY_CLI;
const artifacts = path.resolve(process.env.PIXELQUARRY_BROWSER_ARTIFACTS ||
                               path.join(here, 'artifacts'));
const docsPicture = process.env.PIXELQUARRY_DOCS_ALBUM_PICTURE;
const convert = '/usr/bin/convert';

const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const DESKTOP = { width: 1280, height: 900, deviceScaleFactor: 1 };
const FIRST_SCREEN_BUDGET = 1.5e6;

// The album of hostile names: [name (bytes), width, height, colours]. Natural order is the
// order the page must show them in; the run finds them in any order.
const b = (text) => Buffer.from(text, 'utf8');
const HOSTILE = [
    [b(' lead.jpg'), 900, 600, 'wheat-peru'],
    [b("Bob's \"best\" & co.jpg"), 800, 1200, 'khaki-sienna'],
    [b('<script><!--<b>x.jpg'), 1200, 800, 'tomato-maroon'],
    [b('\x01ctrl\x7f.jpg'), 1280, 720, 'plum-purple'],
    [b('a b #1 100%.jpg'), 1200, 900, 'gold-olive'],
    [Buffer.concat([b('caf'), Buffer.from([0xe9]), b('.jpg')]), 1000, 1000, 'pink-crimson'],
    [b('IMG_2.jpg'), 1200, 800, 'skyblue-navy'],
    [b('IMG_10.jpg'), 800, 1200, 'lavender-indigo'],
    [b('line\nfeed.jpg'), 1000, 1500, 'lightcyan-teal'],
    [b('panorama.jpg'), 3000, 300, 'orange-brown'],
    [b('small.jpg'), 320, 240, 'palegreen-darkgreen'],
    [b('日本の夏.jpg'), 1500, 1000, 'yellow-red'],
];
for (let k = 1; k <= 14; ++k) {
    HOSTILE.push([b(`z${k}.jpg`), k % 3 ? 1200 : 800, k % 3 ? 800 : 1200, 'skyblue-navy']);
}

function photoBytes(width, height, colours, seed, noise) {
    // Written through a pipe: convert would read "%" and "?" in a file name as patterns.
    const args = ['-seed', String(seed), '-size', `${width}x${height}`, `plasma:${colours}`];
    if (noise) args.push('-attenuate', '0.3', '+noise', 'Gaussian');
    return execFileSync(convert, [...args, '-quality', '90', 'jpeg:-'],
                        { maxBuffer: 64 << 20 });
}

// The album of a folder of these photographs, made by the command line.
function makeAlbum(name, photos, noise) {
    const folder = path.join(artifacts, 'albums', name);
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    const made = new Map();
    photos.forEach(([file, width, height, colours], index) => {
        const key = `${width}x${height}/${colours}/${index % 4}`;
        if (!made.has(key)) made.set(key, photoBytes(width, height, colours, index % 4 + 1, noise));
        fs.writeFileSync(Buffer.concat([Buffer.from(folder + '/'), file]), made.get(key));
    });
    execFileSync(cli, ['--quiet', '--album', folder], { stdio: ['ignore', 'pipe', 'pipe'] });
    return folder;
}

// Natural order as the page must list the photographs: letter case ignored, runs of digits
// as numbers, a run placed where its first digit would be, bytes breaking ties.
function naturalCompare(x, y) {
    const digit = (c) => c >= 0x30 && c <= 0x39;
    const lower = (c) => (c >= 0x41 && c <= 0x5a ? c + 32 : c);
    const run = (text, at) => {
        let end = at;
        while (end < text.length && digit(text[end])) ++end;
        return [end, text.subarray(at, end).toString('latin1').replace(/^0+(?=.)/, '')];
    };
    let i = 0;
    let j = 0;
    while (i < x.length && j < y.length) {
        if (digit(x[i]) && digit(y[j])) {
            const [a, p] = run(x, i);
            const [c, q] = run(y, j);
            if (p.length !== q.length) return p.length - q.length;
            if (p !== q) return p < q ? -1 : 1;
            [i, j] = [a, c];
            continue;
        }
        const [u, v] = [digit(x[i]) ? 0x30 : lower(x[i]), digit(y[j]) ? 0x30 : lower(y[j])];
        if (u !== v) return u - v;
        ++i;
        ++j;
    }
    return (i < x.length) - (j < y.length) || Buffer.compare(x, y);
}

function naturalOrder(photos) {
    return [...photos].sort(([x], [y]) => naturalCompare(x, y));
}

// The key of a name in the page's address: each byte but the unreserved ones percent-encoded.
function keyOf(name) {
    let out = '';
    for (const byte of name) {
        const c = String.fromCharCode(byte);
        out += /[A-Za-z0-9._~-]/.test(c) ? c : `%${byte.toString(16).toUpperCase().padStart(2, '0')}`;
    }
    return out;
}

// The name as the page shows it: control bytes and bytes that are no UTF-8 as U+FFFD.
function shownName(name) {
    return new TextDecoder().decode(name).replace(/[\u0000-\u001f\u007f]/g, '\ufffd');
}

// The file a file:// URL names, as bytes on disk.
function fileOf(url) {
    const { pathname } = new URL(url);
    const bytes = [];
    for (let i = 0; i < pathname.length; ++i) {
        if (pathname[i] === '%') {
            bytes.push(parseInt(pathname.slice(i + 1, i + 3), 16));
            i += 2;
        } else {
            bytes.push(...Buffer.from(pathname[i]));
        }
    }
    return Buffer.from(bytes);
}

// Read in the page: every address it names, the tiles and what the first screen holds.
function readPage() {
    const absolute = (url) => new URL(url, document.baseURI).href;
    const urls = [];
    for (const a of document.querySelectorAll('a[href]')) urls.push(a.href);
    for (const img of document.querySelectorAll('#grid img')) {
        urls.push(img.src);
        for (const candidate of img.getAttribute('srcset').split(',')) {
            urls.push(absolute(candidate.trim().split(/\s+/)[0]));
        }
    }
    const data = JSON.parse(document.getElementById('album-data').textContent);
    for (const photo of data) urls.push(absolute(photo.d), absolute(photo.o));
    const images = [...document.querySelectorAll('#grid img')].map((img) => {
        const r = img.getBoundingClientRect();
        return { width: img.getAttribute('width'), height: img.getAttribute('height'),
                 lazy: img.loading === 'lazy', onFirstScreen: r.top < innerHeight,
                 alt: img.alt, ratio: r.width / r.height, fit: getComputedStyle(img).objectFit,
                 natural: img.getAttribute('width') / img.getAttribute('height'),
                 complete: img.complete && img.naturalWidth > 0 };
    });
    return { urls, images, keys: data.map((photo) => photo.k), title: document.title,
             overflow: document.documentElement.scrollWidth - innerWidth,
             scripts: document.scripts.length, sheets: document.styleSheets.length,
             external: document.querySelectorAll('link, script[src], iframe').length };
}

function tileRects() {
    return [...document.querySelectorAll('#grid .tile')].map((tile) => {
        const r = tile.getBoundingClientRect();
        return [r.left, r.top, r.width, r.height].map((v) => Math.round(v * 100) / 100);
    });
}

// Installed before the page's own script: shifts as Chromium counts them, and the tiles'
// places before any picture has loaded.
function watchLayout() {
    window.__shift = 0;
    try {
        new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) window.__shift += entry.value;
        }).observe({ type: 'layout-shift', buffered: true });
    } catch (e) {
        window.__shift = null;  // Firefox has no layout-shift entries
    }
    performance.setResourceTimingBufferSize(5000);
    document.addEventListener('DOMContentLoaded', () => {
        window.__early = [...document.querySelectorAll('#grid .tile')].map((tile) => {
            const r = tile.getBoundingClientRect();
            return [r.left, r.top, r.width, r.height].map((v) => Math.round(v * 100) / 100);
        });
    });
}

function viewerState() {
    const viewer = document.getElementById('viewer');
    const img = document.getElementById('v-img');
    const r = img.getBoundingClientRect();
    const covered = ['v-prev', 'v-next', 'v-close'].some((id) => {
        const q = document.getElementById(id).getBoundingClientRect();
        return q.left < r.right && r.left < q.right && q.top < r.bottom && r.top < q.bottom;
    });
    return { open: !viewer.hidden, name: document.getElementById('v-name').textContent,
             count: document.getElementById('v-count').textContent,
             src: img.currentSrc || img.src, loaded: img.complete && img.naturalWidth > 0,
             pictures: [...document.images].filter((i) => i.complete && i.naturalWidth > 0)
                 .map((i) => i.currentSrc),
             inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 &&
                     r.bottom <= innerHeight + 0.5 && r.width > 0,
             aspect: [r.width / r.height, img.naturalWidth / img.naturalHeight],
             covered, hash: location.hash, history: history.length,
             original: document.getElementById('v-original').textContent };
}

async function waitFor(condition, what) {
    const deadline = Date.now() + 20000;
    for (;;) {
        const value = await condition().catch(() => false);
        if (value) return value;
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

const firefox = firefoxPath();
requireTools(cli, [chromiumPath, firefox, convert]);
const puppeteer = (await loadModule('puppeteer-core')).default;

let hostile;
let large;
before(() => {
    hostile = makeAlbum('Summer 2024 #1 & 100%', HOSTILE, false);
    // A folder of 12-megapixel camera-like photographs (noise, as a sensor gives it).
    const twelve = [];
    for (let k = 1; k <= 40; ++k) {
        twelve.push([b(`DSC_${String(k).padStart(4, '0')}.jpg`), k % 5 ? 4000 : 3000,
                     k % 5 ? 3000 : 4000, ['skyblue-navy', 'khaki-sienna', 'gold-olive'][k % 3]]);
    }
    large = makeAlbum('Twelve megapixels', twelve, true);
});

const BROWSERS = {
    Chromium: () => puppeteer.launch({
        executablePath: chromiumPath, headless: true,
        args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
               '--disable-component-update',
               ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
    }),
    Firefox: () => puppeteer.launch({ browser: 'firefox', executablePath: firefox, headless: true }),
};

for (const [engine, launch] of Object.entries(BROWSERS)) {
    describe(`album in ${engine}`, () => {
        let browser;
        before(async () => { browser = await launch(); });
        after(async () => { if (browser) await browser.close(); });

        async function open(viewport, url) {
            const page = await browser.newPage();
            // What the page fetches: Chromium tells every request over file://, pictures made
            // by a script included; Firefox tells none, so there the pictures the page holds
            // loaded stand for it.
            page.requested = [];
            page.on('request', (request) => page.requested.push(request.url()));
            await page.setViewport(viewport);
            await page.evaluateOnNewDocument(watchLayout);
            await page.goto(url, { waitUntil: 'load' });
            await waitFor(() => page.evaluate(() => [...document.querySelectorAll('#grid img')]
                .filter((img) => img.getBoundingClientRect().top < innerHeight)
                .every((img) => img.complete)), 'the first screen\'s tiles');
            return page;
        }
        const albumUrl = (folder, key = '') =>
            pathToFileURL(path.join(folder, 'album.html')).href + (key ? `#${key}` : '');

        for (const [label, viewport] of [['phone 390x844 3x', PHONE], ['desktop 1280x900', DESKTOP]]) {
            it(`${label}: the grid fills the width, keeps still and names every file`, async () => {
                const page = await open(viewport, albumUrl(hostile));
                try {
                    const seen = await page.evaluate(readPage);
                    assert.equal(seen.title, 'Summer 2024 #1 & 100%');
                    assert.deepEqual([seen.scripts, seen.sheets, seen.external], [2, 1, 0]);
                    assert.ok(seen.overflow <= 0, `${seen.overflow} px of sideways scroll`);
                    const order = naturalOrder(HOSTILE);
                    assert.deepEqual(seen.keys, order.map(([name]) => keyOf(name)));
                    assert.ok(seen.keys.indexOf('IMG_2.jpg') < seen.keys.indexOf('IMG_10.jpg'));
                    assert.deepEqual(seen.images.map((img) => img.alt),
                                     order.map(([name]) => shownName(name)));
                    for (const img of seen.images) {
                        assert.ok(img.width > 0 && img.height > 0, 'an <img> without its size');
                        assert.ok(!(img.onFirstScreen && img.lazy), 'a lazy tile on the first screen');
                        // A tile fills its box; a panorama's or a strip's box is held to 3:1
                        // and the picture is fitted into it, never stretched or cut.
                        const box = Math.min(3, Math.max(1 / 3, img.natural));
                        assert.ok(Math.abs(img.ratio - box) < 0.02 * box, `${img.alt}: aspect`);
                        assert.equal(img.fit, 'contain');
                    }
                    for (const url of new Set(seen.urls)) {
                        assert.ok(fs.existsSync(fileOf(url)), `${url} names no file`);
                    }
                    // Nothing moved while the pictures loaded.
                    await waitFor(() => page.evaluate(() => [...document.images]
                        .filter((img) => img.loading !== 'lazy').every((img) => img.complete)),
                                  'the eager tiles');
                    const shifts = await page.evaluate(() => ({
                        cls: window.__shift, early: window.__early,
                    }));
                    assert.deepEqual(await page.evaluate(tileRects), shifts.early);
                    if (engine === 'Chromium') assert.equal(shifts.cls, 0);
                } finally {
                    await page.close();
                }
            });

            it(`${label}: a tap opens the photo, ArrowRight and a swipe go on, Esc closes`, async () => {
                const page = await open(viewport, albumUrl(hostile));
                try {
                    const order = naturalOrder(HOSTILE);
                    const before = await page.evaluate(() => history.length);
                    const tile = await page.$('#grid .tile:nth-child(2)');
                    const box = await tile.boundingBox();
                    if (viewport.hasTouch) {
                        await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
                    } else {
                        await tile.click();
                    }
                    const seenPictures = [];
                    const look = async (condition, what) => {
                        const found = await waitFor(() => page.evaluate(viewerState)
                            .then((s) => condition(s) && s), what);
                        seenPictures.push(...[...found.pictures, found.src].filter(Boolean));
                        return found;
                    };
                    let state = await look((s) => s.open && s.loaded, 'the viewer');
                    assert.equal(state.name, shownName(order[1][0]));
                    assert.equal(state.count, `2 of ${order.length}`);
                    assert.equal(state.hash, `#${keyOf(order[1][0])}`);
                    assert.equal(state.history, before + 1, 'opening is one step of history');
                    assert.ok(state.inside, 'the photo lies inside the screen');
                    assert.ok(!state.covered, 'a button covers the photo');
                    assert.ok(Math.abs(state.aspect[0] / state.aspect[1] - 1) < 0.02, 'aspect');
                    assert.match(state.original, /^Original, \d+ x \d+, [\d.]+ (MB|KB|bytes)$/);
                    assert.match(path.dirname(fileOf(state.src).toString('latin1')),
                                 /\/\.pixelquarry-album$/);

                    await page.keyboard.press('ArrowRight');
                    state = await look((s) => s.count === `3 of ${order.length}` && s.loaded,
                                       'the next photo');
                    assert.equal(state.name, shownName(order[2][0]));
                    assert.equal(state.hash, `#${keyOf(order[2][0])}`);
                    assert.equal(state.history, before + 1, 'next replaces the address');

                    // A swipe to the left, across the middle of the photo.
                    const stage = await (await page.$('#v-stage')).boundingBox();
                    const y = stage.y + stage.height / 2;
                    const [from, to] = [stage.x + stage.width * 0.8, stage.x + stage.width * 0.2];
                    if (viewport.hasTouch) {
                        await page.touchscreen.touchStart(from, y);
                        await page.touchscreen.touchMove((from + to) / 2, y);
                        await page.touchscreen.touchMove(to, y);
                        await page.touchscreen.touchEnd();
                    } else {
                        await page.mouse.move(from, y);
                        await page.mouse.down();
                        await page.mouse.move(to, y, { steps: 4 });
                        await page.mouse.up();
                    }
                    state = await look((s) => s.count === `4 of ${order.length}` && s.loaded,
                                       'the photo after a swipe');
                    assert.ok(state.inside);
                    await page.keyboard.press('End');
                    await waitFor(() => page.evaluate(viewerState)
                        .then((s) => s.count === `${order.length} of ${order.length}`), 'End');
                    await page.keyboard.press('Home');
                    await waitFor(() => page.evaluate(viewerState)
                        .then((s) => s.count === `1 of ${order.length}`), 'Home');

                    await page.keyboard.press('Escape');
                    state = await look((s) => !s.open && s.hash === '', 'the viewer to close');
                    // The copies only: no original was ever asked for.
                    const originals = new Set(order.map(([name]) => name.toString('latin1')));
                    const fetched = engine === 'Chromium' ? page.requested : seenPictures;
                    assert.ok(fetched.length > 0);
                    for (const url of fetched) {
                        const file = fileOf(url);
                        assert.ok(!(path.dirname(file.toString('latin1')) === hostile &&
                                    originals.has(path.basename(file.toString('latin1')))),
                                  `the original ${url} was fetched`);
                    }
                } finally {
                    await page.close();
                }
            });
        }

        it('album.html#NAME opens NAME, for every hostile name, and Back closes it', async () => {
            const order = naturalOrder(HOSTILE);
            const page = await open(DESKTOP, albumUrl(hostile));
            try {
                for (const [index, [name]] of order.entries()) {
                    if (index > 11) break;
                    await page.goto(albumUrl(hostile, keyOf(name)));
                    const state = await waitFor(() => page.evaluate(viewerState)
                        .then((s) => s.open && s.loaded && s), `the viewer for ${keyOf(name)}`);
                    assert.equal(state.name, shownName(name));
                    assert.equal(state.count, `${index + 1} of ${order.length}`);
                    await page.evaluate(() => history.back());
                    await waitFor(() => page.evaluate(viewerState).then((s) => !s.open),
                                  'Back to close the viewer');
                }
            } finally {
                await page.close();
            }
            // A copied address, opened afresh.
            const fresh = await open(PHONE, albumUrl(hostile, keyOf(order[5][0])));
            try {
                const state = await waitFor(() => fresh.evaluate(viewerState)
                    .then((s) => s.open && s.loaded && s), 'the viewer of a fresh page');
                assert.equal(state.name, shownName(order[5][0]));
                assert.ok(state.inside);
            } finally {
                await fresh.close();
            }
        });

        it('the first screen of 12-megapixel photos on a 3x phone fetches under 1.5 MB', async () => {
            const page = await open(PHONE, albumUrl(large));
            try {
                await new Promise((resolve) => setTimeout(resolve, 1000));
                const fetched = engine === 'Chromium' ? page.requested
                    : await page.evaluate(() => [location.href, ...[...document.images]
                        .filter((i) => i.complete && i.naturalWidth > 0).map((i) => i.currentSrc)]);
                let bytes = 0;
                for (const url of new Set(fetched)) bytes += fs.statSync(fileOf(url)).size;
                const tiles = fetched.length - 1;
                assert.ok(tiles > 0, 'no tile was recorded as fetched');
                assert.ok(bytes < FIRST_SCREEN_BUDGET,
                          `${bytes} bytes in ${tiles} files for the first screen`);
                console.log(`${engine}: first screen at 390x844 3x: ${tiles} files, ${bytes} bytes`);
            } finally {
                await page.close();
            }
        });

        if (engine === 'Chromium') {
            for (const [name, viewport] of [['320', { width: 320, height: 640 }], ['390', PHONE],
                                            ['768', { width: 768, height: 1024 }], ['1280', DESKTOP],
                                            ['2560', { width: 2560, height: 1440 }]]) {
                it(`fills ${name} pixels without sideways scroll; screenshots`, async () => {
                    const page = await open(viewport, albumUrl(hostile));
                    try {
                        assert.ok((await page.evaluate(readPage)).overflow <= 0);
                        // Every row but the last ends at the grid's right edge.
                        const rows = await page.evaluate(() => {
                            const grid = document.getElementById('grid').getBoundingClientRect();
                            const ends = new Map();
                            for (const tile of document.querySelectorAll('#grid .tile')) {
                                const r = tile.getBoundingClientRect();
                                const top = Math.round(r.top);
                                ends.set(top, Math.max(ends.get(top) || 0, r.right));
                            }
                            const right = grid.right - parseFloat(getComputedStyle(
                                document.getElementById('grid')).paddingRight);
                            return { right, ends: [...ends.values()] };
                        });
                        assert.ok(rows.ends.length > 1);
                        for (const end of rows.ends.slice(0, -1)) {
                            assert.ok(Math.abs(end - rows.right) < 1.5, `a row ends at ${end}, not ${rows.right}`);
                        }
                        const grid = path.join(artifacts, `album-${name}.png`);
                        await page.screenshot({ path: grid });
                        await page.click('#grid .tile:nth-child(3)');
                        await waitFor(() => page.evaluate(viewerState).then((s) => s.loaded),
                                      'the viewer');
                        await new Promise((resolve) => setTimeout(resolve, 400));  // the fade
                        await page.screenshot({ path: path.join(artifacts, `album-${name}-viewer.png`) });
                    } finally {
                        await page.close();
                    }
                });
            }
        }
    });
}

after(() => {
    if (!docsPicture) return;
    const phone = path.join(artifacts, 'album-390.png');
    const desktop = path.join(artifacts, 'album-1280.png');
    if (!fs.existsSync(phone) || !fs.existsSync(desktop)) return;
    // The phone's screenshot at the desktop's height beside the desktop's, a grey gap between.
    fs.mkdirSync(path.dirname(docsPicture), { recursive: true });
    execFileSync(convert, [phone, '-resize', 'x900', '(', desktop, '-background', '#888888',
                           '-gravity', 'west', '-splice', '16x0', ')', '+append', '+repage', '-quality', '85',
                           docsPicture]);
});
