// A whole archive as a visitor browses it: pixelquarry-cli --tree over a small tree of folders,
// then galleries.html opened over file:// in headless Chromium (playwright-core) and in Debian's
// Firefox ESR (puppeteer-core over WebDriver BiDi): a click on a tile leads to that gallery's
// frame page with its thumbnails, and back. Firefox also opens the galleries of every layout
// the way gallery.test.mjs checks them in Chromium: frames, thumbnails, photographs.
//
// Environment:
//   PIXELQUARRY_CLI                    path of the built pixelquarry-cli (required)
//   PIXELQUARRY_BROWSER_ARTIFACTS      folder for the archive and screenshots
//                                      (default: tests/browser/artifacts)
//   PIXELQUARRY_DOCS_GALLERIES_PICTURE when set, the 1280-pixel screenshot is also written there
//   PIXELQUARRY_CHROMIUM               Chromium to drive (default: /usr/bin/chromium)
//   PIXELQUARRY_FIREFOX                Firefox to drive (default: firefox-esr or firefox on PATH)

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { chromiumPath, firefoxPath, loadModule, requireTools } from './browsers.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const cli = process.env.PIXELQUARRY_CLI;
const artifacts = path.resolve(process.env.PIXELQUARRY_BROWSER_ARTIFACTS || path.join(here, 'artifacts'));
const docsPicture = process.env.PIXELQUARRY_DOCS_GALLERIES_PICTURE;
const convert = '/usr/bin/convert';

const W = 96;
const H = 72;

// The archive: folder (below the top) -> its photographs, each [name, width, height, colours],
// in the order a folder lists them, so that the first is the gallery's cover.
// The top folder has a gallery of its own; "2023" only holds galleries (a heading); "one" has
// a single photograph; "empty" nothing at all.
const TREE = {
    '': [['harbour.jpg', 320, 240, 'skyblue-navy'], ['quay.jpg', 240, 320, 'khaki-sienna']],
    '2023/Summer by the sea': [['boat.jpg', 300, 200, 'orange-brown'],
                               ['fish & chips.jpg', 200, 300, 'gold-olive'],
                               ['No#1.jpg', 280, 210, 'tomato-maroon']],
    '2023/Winter': [['ice.jpg', 256, 256, 'lavender-indigo'],
                    ['snow.jpg', 210, 280, 'lightcyan-teal']],
    '2024/Zürich café #2 & 100%': [["Bob's.jpg", 220, 330, 'plum-purple'],
                                   ['日本の夏.jpg', 330, 220, 'pink-crimson']],
    'one': [['only.jpg', 360, 180, 'palegreen-darkgreen']],
    'empty': [],
};
const GALLERIES = Object.keys(TREE).filter((folder) => TREE[folder].length >= 2);

const LAYOUTS = ['left', 'top', 'right', 'bottom'];
const LAYOUT_PHOTOS = [['harbour.jpg', 320, 240, 'skyblue-navy'],
                       ["Bob's boat #1.jpg", 240, 320, 'orange-brown'],
                       ['Zürich 100%.jpg', 300, 200, 'gold-olive'],
                       ['line\nfeed\\back.jpg', 200, 300, 'tomato-maroon']];

function writePhotos(folder, photos, seed) {
    fs.mkdirSync(folder, { recursive: true });
    photos.forEach(([name, width, height, colours], index) => {
        // Written through a pipe: convert would read "%" and "?" in a file name as patterns.
        const jpeg = execFileSync(convert, ['-seed', String(seed + index), '-size',
                                            `${width}x${height}`, `plasma:${colours}`,
                                            '-quality', '85', 'jpeg:-']);
        fs.writeFileSync(path.join(folder, name), jpeg);
    });
}

function makeArchive() {
    const top = path.join(artifacts, 'archive', 'Photos');
    fs.rmSync(path.dirname(top), { recursive: true, force: true });
    Object.entries(TREE).forEach(([folder, photos], index) => {
        writePhotos(path.join(top, folder), photos, 10 * index + 1);
    });
    execFileSync(cli, ['--quiet', '--tree', '--width', String(W), '--height', String(H), top],
                 { stdio: ['ignore', 'pipe', 'pipe'] });
    return top;
}

function makeLayoutGallery(layout) {
    const folder = path.join(artifacts, 'firefox-galleries', layout);
    fs.rmSync(folder, { recursive: true, force: true });
    writePhotos(folder, LAYOUT_PHOTOS, 100);
    execFileSync(cli, ['--quiet', '--layout', layout, '--width', String(W), '--height',
                       String(H), folder], { stdio: ['ignore', 'pipe', 'pipe'] });
    return folder;
}

// The name of the file a URL leads to, as it is on disk.
function fileNameOf(url) {
    const pathname = new URL(url).pathname;
    return decodeURIComponent(pathname.slice(pathname.lastIndexOf('/') + 1));
}

function folderOf(url) {
    const pathname = decodeURIComponent(new URL(url).pathname);
    return pathname.slice(0, pathname.lastIndexOf('/'));
}

// What the galleries page shows, read in the page: each tile's link, cover and caption.
function readTiles() {
    return [...document.querySelectorAll('.tile')].map((tile) => {
        const link = tile.querySelector('a');
        const img = tile.querySelector('img');
        return {
            href: link ? link.href : null,
            name: tile.querySelector('.name').textContent,
            path: tile.querySelector('.path').textContent,
            cover: img ? { src: img.src, complete: img.complete, width: img.naturalWidth,
                           height: img.naturalHeight, lazy: img.loading } : null,
        };
    });
}

function checkTiles(top, tiles) {
    const expected = Object.keys(TREE).filter((folder) => TREE[folder].length > 0);
    assert.deepEqual(tiles.map((tile) => tile.path),
                     expected.map((folder) => (folder ? `${folder}/` : './')));
    for (const tile of tiles) {
        const folder = tile.path === './' ? '' : tile.path.slice(0, -1);
        const photos = TREE[folder];
        assert.equal(folderOf(tile.href), path.join(top, folder).replace(/\/$/, ''), tile.path);
        assert.equal(fileNameOf(tile.href), photos.length === 1 ? photos[0][0] : 'index.html');
        assert.equal(tile.cover.lazy, 'lazy');
        assert.ok(tile.cover.complete, `${tile.path}: cover not loaded`);
        const [first, width, height] = photos[0];
        if (photos.length === 1) {
            // A small cover of the program's own beside the page, never the photograph.
            assert.equal(folderOf(tile.cover.src), path.join(top, '.pixelquarry-album'));
            assert.deepEqual([tile.cover.width, tile.cover.height],
                             [Math.round(180 * width / height), 180]);
        } else {
            assert.equal(fileNameOf(tile.cover.src), `thumb_${first}`);
            assert.deepEqual([tile.cover.width, tile.cover.height], [W, H], tile.path);
        }
    }
}

// The images of a gallery's thumbnail frame, read in that frame.
function readImages() {
    return [...document.images].map((img) => ({ src: img.src, complete: img.complete,
                                                width: img.naturalWidth,
                                                height: img.naturalHeight }));
}

function checkThumbnails(images, photos) {
    assert.deepEqual(images.map((img) => fileNameOf(img.src)).sort(),
                     photos.map(([name]) => `thumb_${name}`).sort());
    for (const img of images) {
        assert.ok(img.complete, img.src);
        assert.deepEqual([img.width, img.height], [W, H], fileNameOf(img.src));
    }
}

async function waitFor(condition, what) {
    const deadline = Date.now() + 20000;
    while (!(await condition())) {
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

const firefox = firefoxPath();
requireTools(cli, [chromiumPath, firefox, convert]);
const { chromium } = await loadModule('playwright-core');
const puppeteer = (await loadModule('puppeteer-core')).default;

let top;
before(() => {
    top = makeArchive();
});

describe('galleries page in Chromium', () => {
    let browser;
    before(async () => {
        const args = ['--headless', '--disable-gpu', '--no-first-run',
                      '--disable-background-networking', '--disable-component-update'];
        // Chromium's sandbox refuses to start as root; anyone else keeps it.
        if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
        browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
    });
    after(async () => {
        if (browser) await browser.close();
    });

    it('shows a tile for every gallery and one-photograph folder, covers loaded', async () => {
        const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
        try {
            await page.goto(pathToFileURL(path.join(top, 'galleries.html')).href,
                            { waitUntil: 'load' });
            assert.equal(await page.title(), 'Photos');
            checkTiles(top, await page.evaluate(readTiles));
            assert.deepEqual(await page.locator('h2').allTextContents(), ['2023', '2024']);
            // One style sheet of its own, no script, nothing from elsewhere.
            const outside = await page.evaluate(() => ({
                scripts: document.scripts.length,
                sheets: document.styleSheets.length,
                links: document.querySelectorAll('link').length,
            }));
            assert.deepEqual(outside, { scripts: 0, sheets: 1, links: 0 });
        } finally {
            await page.close();
        }
    });

    // A --tree run that a broken photograph stops in its second folder: the page says so at its
    // top, names the folders after it, and links the one that holds an earlier gallery; every
    // link and picture of the page opens in the browser.
    it('says where a stopped run stopped and links what it did not reach', async () => {
        const stopped = path.join(artifacts, 'stopped', 'Photos');
        fs.rmSync(path.dirname(stopped), { recursive: true, force: true });
        const photos = [['a.jpg', 160, 120, 'skyblue-navy'], ['b.jpg', 120, 160, 'khaki-sienna']];
        for (const [index, folder] of ['1 first', '2 broken', '3 made before', '4 never'].entries()) {
            writePhotos(path.join(stopped, folder), photos, 200 + 10 * index);
        }
        execFileSync(cli, ['--quiet', path.join(stopped, '3 made before')]);
        fs.writeFileSync(path.join(stopped, '2 broken', 'b.jpg'), 'not a photograph');
        assert.throws(() => execFileSync(cli, ['--quiet', '--tree', stopped],
                                         { stdio: ['ignore', 'pipe', 'pipe'] }));
        const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
        try {
            await page.goto(pathToFileURL(path.join(stopped, 'galleries.html')).href,
                            { waitUntil: 'load' });
            const top = await page.evaluate(() => {
                const box = document.querySelector('.stopped');
                const tiles = document.querySelector('.tiles');
                return {
                    first: box && tiles && Boolean(box.compareDocumentPosition(tiles) &
                                                   Node.DOCUMENT_POSITION_FOLLOWING),
                    text: box ? box.innerText : '',
                    items: box ? [...box.querySelectorAll('li')].map((li) => li.textContent) : [],
                    links: box ? [...box.querySelectorAll('a')].map((a) => a.href) : [],
                };
            });
            assert.ok(top.first, 'the notice is above the tiles');
            assert.match(top.text, /^The run stopped at 2 broken\/: JPEG error #52\./);
            assert.match(top.text, /2 folders after it were not processed/);
            assert.deepEqual(top.items, ['3 made before/', '4 never/']);
            assert.equal(top.links.length, 1);
            assert.equal(folderOf(top.links[0]), path.join(stopped, '3 made before'));
            // Every link of the page leads to a file the browser opens, every picture loads.
            // The covers load as they are scrolled to: each is asked for now and waited for.
            const pictures = await page.evaluate(() => Promise.all([...document.images].map(
                (img) => {
                    img.loading = 'eager';
                    return img.decode().then(() => ({ src: img.src, width: img.naturalWidth }),
                                             () => ({ src: img.src, width: 0 }));
                })));
            for (const picture of pictures) assert.ok(picture.width > 0, picture.src);
            const hrefs = await page.evaluate(() => [...document.links].map((a) => a.href));
            assert.ok(hrefs.length >= 2);
            for (const href of hrefs) {
                const response = await page.goto(href, { waitUntil: 'load' });
                assert.ok(response && response.ok(), href);
                assert.ok((await page.frames()).length > 1, `${href}: no frames`);
            }
        } finally {
            await page.close();
        }
    });

    it('opens a gallery from its tile and goes back', async () => {
        const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
        try {
            const galleries = pathToFileURL(path.join(top, 'galleries.html')).href;
            await page.goto(galleries, { waitUntil: 'load' });
            const folder = '2024/Zürich café #2 & 100%';
            await page.locator('.tile a', { hasText: 'Zürich café #2 & 100%' }).click();
            await page.waitForURL((url) => url.href.endsWith('/index.html'));
            assert.equal(folderOf(page.url()), path.join(top, folder));
            const thumbs = page.frames().find((frame) => frame.name() === 'thumbs');
            assert.ok(thumbs, 'the frame page has its thumbnail frame');
            await thumbs.waitForLoadState('load');
            checkThumbnails(await thumbs.evaluate(readImages), TREE[folder]);
            await page.goBack({ waitUntil: 'load' });
            assert.equal(page.url(), galleries);
        } finally {
            await page.close();
        }
    });

    for (const width of [1280, 390]) {
        it(`writes a screenshot ${width} pixels wide`, async () => {
            const page = await browser.newPage({ viewport: { width, height: 800 } });
            try {
                await page.goto(pathToFileURL(path.join(top, 'galleries.html')).href,
                                { waitUntil: 'load' });
                // Tiles flow to the width: many in a row on a desktop, one or two on a phone.
                const rows = await page.evaluate(() => {
                    const first = document.querySelectorAll('.tiles')[1];
                    const tops = [...first.children].map((li) => li.getBoundingClientRect().top);
                    return { tiles: tops.length, inFirstRow: tops.filter((t) => t === tops[0]).length };
                });
                assert.equal(rows.inFirstRow, width === 390 ? 2 : rows.tiles);
                const overflow = await page.evaluate(
                    () => document.documentElement.scrollWidth - window.innerWidth);
                assert.ok(overflow <= 0, `the page is ${overflow} pixels wider than the window`);
                const shot = path.join(artifacts, `galleries-${width}.png`);
                await page.screenshot({ path: shot, fullPage: true });
                if (width === 1280 && docsPicture) {
                    fs.mkdirSync(path.dirname(docsPicture), { recursive: true });
                    fs.copyFileSync(shot, docsPicture);
                }
            } finally {
                await page.close();
            }
        });
    }
});

describe('Firefox', () => {
    let browser;
    before(async () => {
        browser = await puppeteer.launch({ browser: 'firefox', executablePath: firefox,
                                           headless: true });
    });
    after(async () => {
        if (browser) await browser.close();
    });

    async function newPage(width = 1280) {
        const page = await browser.newPage();
        await page.setViewport({ width, height: 900 });
        return page;
    }

    function frameNamed(page, name) {
        return Promise.all(page.frames().map(async (frame) => ({
            frame, name: await frame.evaluate(() => window.name),
        }))).then((frames) => {
            const found = frames.find((f) => f.name === name);
            assert.ok(found, `no frame named "${name}"`);
            return found.frame;
        });
    }

    it('shows the galleries page, opens a gallery from its tile and goes back', async () => {
        const page = await newPage();
        try {
            const galleries = pathToFileURL(path.join(top, 'galleries.html')).href;
            await page.goto(galleries, { waitUntil: 'load' });
            assert.equal(await page.title(), 'Photos');
            checkTiles(top, await page.evaluate(readTiles));
            const folder = '2023/Summer by the sea';
            const link = await page.waitForSelector('.tile a[href*="Summer"]');
            await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), link.click()]);
            assert.equal(folderOf(page.url()), path.join(top, folder));
            assert.equal(fileNameOf(page.url()), 'index.html');
            const thumbs = await frameNamed(page, 'thumbs');
            await waitFor(() => thumbs.evaluate(() => document.readyState === 'complete'),
                          'the thumbnail frame');
            checkThumbnails(await thumbs.evaluate(readImages), TREE[folder]);
            await page.goBack({ waitUntil: 'domcontentloaded', timeout: 5000 }).catch(() => {});
            // The address is read in the page: the driver's own may lag behind a way back.
            await waitFor(() => page.evaluate(() => ({
                href: location.href, tiles: document.querySelectorAll('.tile').length,
            })).then((seen) => seen.href === galleries && seen.tiles > 0).catch(() => false),
                          'the galleries page again');
        } finally {
            await page.close();
        }
    });

    for (const layout of LAYOUTS) {
        it(`opens the ${layout} layout's gallery: frames, thumbnails, photographs`, async () => {
            const folder = makeLayoutGallery(layout);
            const page = await newPage(1024);
            try {
                await page.goto(pathToFileURL(path.join(folder, 'index.html')).href,
                                { waitUntil: 'load' });
                const thumbs = await frameNamed(page, 'thumbs');
                const viewer = await frameNamed(page, 'viewer');
                await waitFor(() => thumbs.evaluate(() => document.readyState === 'complete'),
                              'the thumbnail frame');
                checkThumbnails(await thumbs.evaluate(readImages), LAYOUT_PHOTOS);
                const banner = await viewer.evaluate(readImages);
                assert.deepEqual(banner.map((img) => fileNameOf(img.src)), ['pixelquarry.jpg']);
                const seen = [];
                const links = await thumbs.$$('a:has(img)');
                assert.equal(links.length, LAYOUT_PHOTOS.length);
                for (const link of links) {
                    const before = await viewer.evaluate(() => location.href);
                    await link.click();
                    await waitFor(() => viewer.evaluate((earlier) => location.href !== earlier &&
                                                        document.readyState === 'complete' &&
                                                        document.images.length === 1 &&
                                                        document.images[0].complete, before)
                        .catch(() => false), 'the photograph in the viewer');
                    const [img] = await viewer.evaluate(readImages);
                    const photo = LAYOUT_PHOTOS.find(([name]) => name === fileNameOf(img.src));
                    assert.ok(photo, `the viewer asked for "${fileNameOf(img.src)}"`);
                    assert.deepEqual([img.width, img.height], [photo[1], photo[2]], photo[0]);
                    seen.push(photo[0]);
                }
                assert.deepEqual(seen.sort(), LAYOUT_PHOTOS.map(([name]) => name).sort());
            } finally {
                await page.close();
            }
        });
    }
});
