// What the browser tests share: where the browsers are, the check that every tool a test
// needs is there (so that a missing one fails the whole file once, with its reason), the node
// packages that drive the browsers, and the pixels a browser shows for a picture.
// Environment: PIXELQUARRY_CHROMIUM (default /usr/bin/chromium), PIXELQUARRY_FIREFOX
// (default firefox-esr or firefox on PATH).

import { after, before } from 'node:test';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export const chromiumPath = process.env.PIXELQUARRY_CHROMIUM || '/usr/bin/chromium';

export function firefoxPath() {
    if (process.env.PIXELQUARRY_FIREFOX) return process.env.PIXELQUARRY_FIREFOX;
    for (const name of ['firefox-esr', 'firefox']) {
        for (const folder of (process.env.PATH || '').split(':')) {
            const candidate = path.join(folder, name);
            if (folder && fs.existsSync(candidate)) return candidate;
        }
    }
    return '/usr/bin/firefox-esr';
}

// Throws, naming all that is missing: the built pixelquarry-cli at `cli` (PIXELQUARRY_CLI),
// and each of the files `tools`.
export function requireTools(cli, tools) {
    const missing = [];
    if (!cli) missing.push('PIXELQUARRY_CLI must name the built pixelquarry-cli');
    else if (!fs.existsSync(cli)) missing.push(`pixelquarry-cli not found at ${cli}`);
    for (const tool of tools) {
        if (!fs.existsSync(tool)) missing.push(`${tool} not found: run scripts/install-deps.sh test`);
    }
    if (missing.length > 0) throw new Error(missing.join('\n'));
}

// The node package `name` from this folder's node_modules, or an error that says how to get it.
export async function loadModule(name) {
    try {
        return await import(name);
    } catch (error) {
        throw new Error(`${name} is not installed in ${here}/node_modules: run "npm ci" there ` +
                        `(scripts/test.sh does). (${error.message})`);
    }
}

// Headless Chromium, started with playwright-core's `chromium` before the file's tests (the
// folder `artifacts` made first) and closed after them; the function returned gives it.
export function chromiumForTests(chromium, artifacts) {
    let browser;
    before(async () => {
        fs.mkdirSync(artifacts, { recursive: true });
        browser = await chromium.launch({ executablePath: chromiumPath, headless: true,
                                          args: ['--headless', '--no-sandbox', '--disable-gpu'] });
    });
    after(async () => {
        if (browser) await browser.close();
    });
    return () => browser;
}

// The RGBA pixels `browser` (playwright-core's) shows for each JPEG of `pictures`, drawn at
// its own size into a width x height canvas (sRGB); a pixel the picture does not cover stays
// transparent.
export async function browserPixels(browser, pictures, width, height) {
    const page = await browser.newPage();
    try {
        return await page.evaluate(async ({ sources, width, height }) => {
            const read = async (source) => {
                const image = new Image();
                image.src = source;
                await image.decode();
                const canvas = document.createElement('canvas');
                canvas.width = width;
                canvas.height = height;
                const context = canvas.getContext('2d');
                context.drawImage(image, 0, 0);
                return Array.from(context.getImageData(0, 0, width, height).data);
            };
            const all = [];
            for (const source of sources) all.push(await read(source));
            return all;
        }, { sources: pictures.map((bytes) => `data:image/jpeg;base64,${bytes.toString('base64')}`),
             width, height });
    } finally {
        await page.close();
    }
}
