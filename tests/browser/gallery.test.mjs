// Opens galleries written by pixelquarry-cli in headless Chromium and checks what a visitor
// sees: the two frames and where they sit, the banner, every thumbnail, every photograph a
// click opens, the "Previous Folder" links and names that need escaping or encoding.
//
// Environment:
//   PIXELQUARRY_CLI                 path of the built pixelquarry-cli (required)
//   PIXELQUARRY_BROWSER_ARTIFACTS   folder for the galleries and screenshots
//                                   (default: tests/browser/artifacts)
//   PIXELQUARRY_DOCS_PICTURE        when set, the Left layout's screenshot is also written there
//   PIXELQUARRY_CHROMIUM            browser to drive (default: /usr/bin/chromium)

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { chromiumPath, loadModule, requireTools } from './browsers.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const cli = process.env.PIXELQUARRY_CLI;
const artifacts = path.resolve(process.env.PIXELQUARRY_BROWSER_ARTIFACTS || path.join(here, 'artifacts'));
const docsPicture = process.env.PIXELQUARRY_DOCS_PICTURE;
const convert = '/usr/bin/convert';

// Thumbnail size: not square, so a frame sized from the wrong one of the two shows up.
const W = 64;
const H = 48;
const BANNER = { width: 357, height: 66 };
const VIEWPORT = { width: 1024, height: 640 };

// Every photograph has its own size, so the size of a loaded picture tells which one it is.
// The names cover what a file name on disk may hold and a URL or an attribute may not.
const PHOTOS = [
    { name: 'harbour.jpg', width: 320, height: 240, colours: 'skyblue-navy' },
    { name: "Bob's boat.jpg", width: 240, height: 320, colours: 'orange-brown' },
    { name: 'fish & chips.jpg', width: 300, height: 200, colours: 'gold-olive' },
    { name: 'No#1.jpg', width: 200, height: 300, colours: 'tomato-maroon' },
    { name: 'why?.jpg', width: 280, height: 210, colours: 'palegreen-darkgreen' },
    { name: '100%.jpg', width: 210, height: 280, colours: 'plum-purple' },
    { name: 'two  blanks.jpg', width: 360, height: 180, colours: 'khaki-sienna' },
    { name: 'Zürich café.jpg', width: 180, height: 360, colours: 'lightcyan-teal' },
    { name: '日本の夏.jpg', width: 256, height: 256, colours: 'pink-crimson' },
    { name: 'line\nfeed\\back#slash.jpg', width: 330, height: 220, colours: 'lavender-indigo' },
];

const LAYOUTS = ['left', 'top', 'right', 'bottom'];

const LAUNCH_ARGS = [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
];

let browser;

function writePhotos(folder) {
    fs.mkdirSync(folder, { recursive: true });
    PHOTOS.forEach((photo, index) => {
        // A seeded plasma looks enough like a photograph for the screenshots and is the same
        // on every run.
        // Written through a pipe: convert would read "%" and "?" in a file name as patterns.
        const jpeg = execFileSync(convert, ['-seed', String(index + 1), '-size',
                                            `${photo.width}x${photo.height}`,
                                            `plasma:${photo.colours}`, '-quality', '85', 'jpeg:-']);
        fs.writeFileSync(path.join(folder, photo.name), jpeg);
    });
}

function makeGallery(layout) {
    const folder = path.join(artifacts, 'galleries', layout);
    writePhotos(folder);
    execFileSync(cli, ['--quiet', '--layout', layout, '--width', String(W), '--height',
                       String(H), folder], { stdio: ['ignore', 'pipe', 'pipe'] });
    return folder;
}

function fileUrlOfFolder(folder) {
    return pathToFileURL(folder).href.replace(/\/?$/, '/');
}

// The name of the file a URL leads to, as it is on disk.
function fileNameOf(url) {
    const pathname = new URL(url).pathname;
    return decodeURIComponent(pathname.slice(pathname.lastIndexOf('/') + 1));
}

async function openGallery(folderOrUrl) {
    const url = folderOrUrl.includes('://')
        ? folderOrUrl
        : pathToFileURL(path.join(folderOrUrl, 'index.html')).href;
    const context = await browser.newContext({ viewport: VIEWPORT });
    const page = await context.newPage();
    const dialogs = [];
    page.on('dialog', (dialog) => {
        dialogs.push(dialog.message());
        dialog.dismiss().catch(() => {});
    });
    await page.goto(url, { waitUntil: 'load' });
    return { context, page, dialogs };
}

// Opens a gallery in a fresh browser context, runs the check on its page and closes the
// context whatever the check did.
async function withGallery(folderOrUrl, check) {
    const { context, page } = await openGallery(folderOrUrl);
    try {
        return await check(page);
    } finally {
        await context.close();
    }
}

// Dismisses every dialog the page opens and keeps its message, so a test can show none came.
function collectDialogs(page) {
    const dialogs = [];
    page.on('dialog', (dialog) => {
        dialogs.push(dialog.message());
        dialog.dismiss().catch(() => {});
    });
    return dialogs;
}

function frameNamed(page, name) {
    const frame = page.frames().find((f) => f.name() === name);
    assert.ok(frame, `no frame named "${name}"`);
    return frame;
}

async function imagesOf(frame) {
    return frame.evaluate(() =>
        [...document.images].map((img) => ({
            src: img.src,
            complete: img.complete,
            width: img.naturalWidth,
            height: img.naturalHeight,
        })));
}

// Clicks a thumbnail and waits until the viewer frame has loaded the page it opened.
async function clickThumbnail(page, index) {
    const viewer = frameNamed(page, 'viewer');
    const before = viewer.url();
    await frameNamed(page, 'thumbs').locator('a:has(img)').nth(index).click();
    await viewer.waitForURL((url) => url.href !== before);
    await viewer.waitForLoadState('load');
    return viewer;
}

async function checkThumbnails(page) {
    const images = await imagesOf(frameNamed(page, 'thumbs'));
    assert.deepEqual(images.map((img) => fileNameOf(img.src)).sort(),
                     PHOTOS.map((photo) => `thumb_${photo.name}`).sort());
    for (const img of images) {
        assert.ok(img.complete, img.src);
        assert.deepEqual([img.width, img.height], [W, H],
                         `${fileNameOf(img.src)} did not load at ${W} x ${H}`);
    }
}

async function checkEveryPhotoOpens(page) {
    const indexUrl = page.url();
    const count = await frameNamed(page, 'thumbs').locator('a:has(img)').count();
    assert.equal(count, PHOTOS.length);
    const seen = [];
    for (let i = 0; i < count; ++i) {
        const viewer = await clickThumbnail(page, i);
        assert.equal(page.url(), indexUrl, 'the click must not leave the frame page');
        const images = await imagesOf(viewer);
        assert.equal(images.length, 1);
        const name = fileNameOf(images[0].src);
        const photo = PHOTOS.find((p) => p.name === name);
        assert.ok(photo, `the viewer asked for "${name}", which is no photograph`);
        assert.ok(images[0].complete, name);
        assert.deepEqual([images[0].width, images[0].height], [photo.width, photo.height],
                         `${name} did not load`);
        seen.push(name);
    }
    assert.deepEqual(seen.sort(), PHOTOS.map((p) => p.name).sort());
}

// Serves a folder the way a plain web server does: the file's bytes and a content type
// without a character set, which is all the pages themselves declare.
function serveFolder(root) {
    const types = { '.html': 'text/html', '.jpg': 'image/jpeg' };
    const server = http.createServer((request, response) => {
        const relative = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        const file = path.join(root, path.normalize(relative));
        if (!file.startsWith(root + path.sep) || !fs.existsSync(file) ||
            !fs.statSync(file).isFile()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { 'Content-Type': types[path.extname(file).toLowerCase()] ||
                                                  'application/octet-stream' });
        response.end(fs.readFileSync(file));
    });
    return new Promise((resolve) => {
        server.listen(0, '127.0.0.1', () => resolve(server));
    });
}

// Checked before any test is declared, so that a missing tool fails the whole file once,
// with its reason, instead of every test on its own.
requireTools(cli, [chromiumPath, convert]);
const { chromium } = await loadModule('playwright-core');

before(async () => {
    fs.rmSync(path.join(artifacts, 'galleries'), { recursive: true, force: true });
    fs.mkdirSync(artifacts, { recursive: true });
    browser = await chromium.launch({ executablePath: chromiumPath, headless: true,
                                      args: LAUNCH_ARGS });
});

after(async () => {
    if (browser) await browser.close();
});

for (const layout of LAYOUTS) {
    describe(`${layout} layout`, () => {
        let folder;
        const vertical = layout === 'left' || layout === 'right';

        before(() => {
            folder = makeGallery(layout);
        });

        it('puts the thumbnail frame on its side, W + 20 wide or H + 20 high', async () => {
            await withGallery(folder, async (page) => {
                const frames = await page.evaluate(() =>
                    [...document.querySelectorAll('frame')].map((frame) => {
                        const r = frame.getBoundingClientRect();
                        return { name: frame.name, x: r.x, y: r.y, width: r.width,
                                 height: r.height };
                    }));
                assert.deepEqual(frames.map((f) => f.name).sort(), ['thumbs', 'viewer']);
                // The names are the ones links can target, not just attributes.
                assert.ok(await page.evaluate(() => !!window.frames.thumbs && !!window.frames.viewer));
                const thumbs = frames.find((f) => f.name === 'thumbs');
                const viewer = frames.find((f) => f.name === 'viewer');
                const side = vertical ? W + 20 : H + 20;
                const expected = {
                    left: { thumbs: [0, 0, side, VIEWPORT.height],
                            viewer: [side, 0, VIEWPORT.width - side, VIEWPORT.height] },
                    right: { thumbs: [VIEWPORT.width - side, 0, side, VIEWPORT.height],
                             viewer: [0, 0, VIEWPORT.width - side, VIEWPORT.height] },
                    top: { thumbs: [0, 0, VIEWPORT.width, side],
                           viewer: [0, side, VIEWPORT.width, VIEWPORT.height - side] },
                    bottom: { thumbs: [0, VIEWPORT.height - side, VIEWPORT.width, side],
                              viewer: [0, 0, VIEWPORT.width, VIEWPORT.height - side] },
                }[layout];
                const box = (f) => [f.x, f.y, f.width, f.height];
                assert.deepEqual(box(thumbs), expected.thumbs, 'thumbs frame [x, y, w, h]');
                assert.deepEqual(box(viewer), expected.viewer, 'viewer frame [x, y, w, h]');
            });
        });

        it('shows the banner picture in the viewer first', async () => {
            await withGallery(folder, async (page) => {
                const images = await imagesOf(frameNamed(page, 'viewer'));
                assert.equal(images.length, 1);
                assert.equal(fileNameOf(images[0].src), 'pixelquarry.jpg');
                assert.ok(images[0].complete);
                assert.deepEqual([images[0].width, images[0].height],
                                 [BANNER.width, BANNER.height]);
            });
        });

        it('loads every thumbnail at W x H', async () => {
            await withGallery(folder, async (page) => {
                await checkThumbnails(page);
            });
        });

        it('opens each photograph at its own size in the viewer frame', async () => {
            await withGallery(folder, async (page) => {
                await checkEveryPhotoOpens(page);
            });
        });

        it('leads "Previous Folder" to the parent folder in the whole window', async () => {
            const parentUrl = fileUrlOfFolder(path.dirname(folder));
            const where = [['viewer', 0], ['viewer', 1]];
            if (vertical) where.push(['thumbs', 0], ['thumbs', 1]);
            // Top and Bottom have no such link in the thumbnail list; Left and Right two.
            await withGallery(folder, async (page) => {
                const inThumbs = await frameNamed(page, 'thumbs')
                    .getByRole('link', { name: 'Previous Folder', exact: true }).count();
                assert.equal(inThumbs, vertical ? 2 : 0);
            });
            for (const [frameName, index] of where) {
                await withGallery(folder, async (page) => {
                    const link = frameNamed(page, frameName)
                        .getByRole('link', { name: 'Previous Folder', exact: true }).nth(index);
                    assert.equal(await link.evaluate((a) => a.href), parentUrl);
                    await link.click();
                    await page.waitForURL(parentUrl);
                    assert.equal(page.frames().length, 1,
                                 `${frameName} link ${index} must replace the frameset`);
                });
            }
        });

        it('writes a screenshot of the gallery', async () => {
            await withGallery(folder, async (page) => {
                await page.screenshot({ path: path.join(artifacts, `${layout}-banner.png`) });
                const first = PHOTOS[0].name;
                const links = frameNamed(page, 'thumbs').locator('a:has(img)');
                let index = 0;
                while (fileNameOf(await links.nth(index).locator('img').evaluate((img) => img.src)) !==
                       `thumb_${first}`) {
                    ++index;
                }
                const viewer = await clickThumbnail(page, index);
                assert.equal(fileNameOf((await imagesOf(viewer))[0].src), first);
                const shot = path.join(artifacts, `${layout}-photo.png`);
                await page.screenshot({ path: shot });
                assert.ok(fs.statSync(shot).size > 0);
                if (layout === 'left' && docsPicture) {
                    fs.mkdirSync(path.dirname(docsPicture), { recursive: true });
                    fs.copyFileSync(shot, docsPicture);
                }
            });
        });
    });
}

// Chromium guesses UTF-8 for a file:// page that names no character set, but not for one
// from a web server, where such a page is read as windows-1252. Names outside ASCII must
// reach the files all the same.
describe('left layout served over HTTP', () => {
    let server;
    let baseUrl;

    before(async () => {
        const folder = path.join(artifacts, 'galleries', 'left');
        if (!fs.existsSync(path.join(folder, 'thumbs.html'))) makeGallery('left');
        server = await serveFolder(path.join(artifacts, 'galleries'));
        baseUrl = `http://127.0.0.1:${server.address().port}/left/`;
    });

    after(() => {
        if (server) server.close();
    });

    it('loads every thumbnail at W x H', async () => {
        await withGallery(`${baseUrl}index.html`, async (page) => {
            await checkThumbnails(page);
        });
    });

    it('opens each photograph at its own size in the viewer frame', async () => {
        await withGallery(`${baseUrl}index.html`, async (page) => {
            await checkEveryPhotoOpens(page);
        });
    });
});

describe('viewer page given markup as the name', () => {
    let folder;
    const markup = '<img src=x onerror=alert(1)>';

    before(() => {
        folder = path.join(artifacts, 'galleries', 'left');
        if (!fs.existsSync(path.join(folder, 'thumb_info.html'))) folder = makeGallery('left');
    });

    for (const mark of ['?', '#']) {
        it(`runs no script for thumb_info.html${mark}filename=${markup}`, async () => {
            const context = await browser.newContext({ viewport: VIEWPORT });
            try {
                const page = await context.newPage();
                const dialogs = collectDialogs(page);
                const url = pathToFileURL(path.join(folder, 'thumb_info.html')).href + mark +
                    'filename=' + markup;
                await page.goto(url, { waitUntil: 'load' });
                const seen = await page.evaluate(() => ({
                    filename: window.filename,
                    images: [...document.images].map((img) => img.getAttribute('src')),
                }));
                assert.match(seen.filename, /onerror/, 'the name must reach the page');
                assert.deepEqual(seen.images, [seen.filename]);
                assert.deepEqual(dialogs, []);
            } finally {
                await context.close();
            }
        });
    }

    // Chromium percent-encodes "<", ">" and '"' in every address, so the two cases above never
    // hand raw markup to the page. Older browsers and other ways of setting the name do: run
    // the page's own image statement with raw markup to show its escaping holds by itself.
    it('escapes raw markup in its own image statement', async () => {
        const viewerSource = fs.readFileSync(path.join(folder, 'thumb_info.html'), 'latin1');
        const statement = viewerSource.split('\r\n').find((line) => line.includes('document.write'));
        assert.ok(statement, 'no document.write line in thumb_info.html');
        const context = await browser.newContext();
        try {
            const page = await context.newPage();
            const dialogs = collectDialogs(page);
            for (const raw of [markup, `x" onerror="alert(2)`, `x' onerror='alert(3)`,
                               `"><script>alert(4)</script>`]) {
                // "<" written as an escape, so "</script>" in the name cannot end this script.
                const literal = JSON.stringify(raw).replace(/</g, '\\u003c');
                await page.setContent(`<body><script>var filename = ${literal};` +
                                      `</script><script>${statement}</script></body>`);
                const images = await page.evaluate(() => ({
                    count: document.body.querySelectorAll('*').length,
                    sources: [...document.images].map((img) => img.getAttribute('src')),
                }));
                // Two script elements and the one image: nothing else was made.
                assert.equal(images.count, 3, raw);
                assert.deepEqual(images.sources, [raw]);
            }
            assert.deepEqual(dialogs, []);
        } finally {
            await context.close();
        }
    });
});
