// Photos with colour profiles as Chromium shows them: the thumbnail of a photo at the photo's
// own size (so that point sampling takes every pixel once) must look as the photo itself does
// in the browser. The photos carry profiles that are not matrix-shapers, whose lookup tables
// an 8-bit optimised transform gets wrong (tests/data/xyb/README). The generator's own test
// (ThumbnailChromiumColourTest) compares the pixels before the thumbnail's JPEG coding with
// the Chromium pixels kept beside each photo; this test takes those pixels again from Chromium
// and compares the finished thumbnail.
//
// Environment: PIXELQUARRY_CLI (required), PIXELQUARRY_BROWSER_ARTIFACTS, PIXELQUARRY_CHROMIUM,
// as for gallery.test.mjs.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { browserPixels, chromiumForTests, chromiumPath, loadModule, requireTools } from './browsers.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const cli = process.env.PIXELQUARRY_CLI;
const artifacts = path.resolve(process.env.PIXELQUARRY_BROWSER_ARTIFACTS || path.join(here, 'artifacts'));
const data = path.join(here, '..', 'data');

requireTools(cli, [chromiumPath]);

const { chromium } = await loadModule('playwright-core');

const PHOTOS = [
    { name: 'an XYB JPEG with a version 4 lookup-table profile', photo: 'xyb/weird_sampling_2.jpeg',
      reference: 'xyb/weird_sampling_2.chromium.rgb', width: 32, height: 32, scale: 4 },
];

const browser = chromiumForTests(chromium, artifacts);

// The RGB pixels Chromium shows for each picture at its own size, width x height.
async function rgbPixels(pictures, width, height) {
    const all = await browserPixels(browser(), pictures, width, height);
    return all.map((rgba) => rgba.filter((_, i) => i % 4 !== 3));
}

// Mean and largest difference of two lists of samples, and the share more than 8 levels off.
function compare(a, b) {
    let sum = 0;
    let largest = 0;
    let far = 0;
    for (let i = 0; i < a.length; ++i) {
        const d = Math.abs(a[i] - b[i]);
        sum += d;
        largest = Math.max(largest, d);
        if (d > 8) ++far;
    }
    return { mean: sum / a.length, largest, farShare: far / a.length };
}

describe('photos with lookup-table profiles and their thumbnails in Chromium', () => {
    for (const photo of PHOTOS) {
        it(`look the same: ${photo.name}`, async () => {
            const bytes = fs.readFileSync(path.join(data, photo.photo));
            const folder = path.join(artifacts, 'colour', path.basename(photo.photo, '.jpeg'));
            fs.rmSync(folder, { recursive: true, force: true });
            fs.mkdirSync(folder, { recursive: true });
            fs.writeFileSync(path.join(folder, 'a.jpeg'), bytes);
            // Chromium's pixels of the photo as a plain sRGB JPEG (quality 100, no chroma
            // subsampling, no profile): its thumbnail goes through the same JPEG coding as
            // the photo's, so the two thumbnails differ only by the photo's conversion.
            const reference = fs.readFileSync(path.join(data, photo.reference));
            const ppm = Buffer.concat([Buffer.from(`P6 ${photo.width} ${photo.height} 255\n`), reference]);
            fs.writeFileSync(path.join(folder, 'chromium.jpg'),
                             execFileSync('cjpeg', ['-quality', '100', '-sample', '1x1'], { input: ppm }));
            // Each photo pixel becomes a square of scale x scale thumbnail pixels, so that the
            // thumbnail's JPEG coding (its chroma taken at half resolution) blurs the colours
            // of neighbouring pixels into each other no more than at their edges.
            const width = photo.width * photo.scale;
            const height = photo.height * photo.scale;
            execFileSync(cli, ['--quiet', '--width', String(width), '--height', String(height), folder],
                         { stdio: ['ignore', 'pipe', 'pipe'] });
            const thumbnail = fs.readFileSync(path.join(folder, 'thumb_a.jpeg'));
            const ofChromium = fs.readFileSync(path.join(folder, 'thumb_chromium.jpg'));
            const [shown] = await rgbPixels([bytes], photo.width, photo.height);
            const [thumb, expected] = await rgbPixels([thumbnail, ofChromium], width, height);

            // The kept reference is what this Chromium shows.
            const kept = compare(shown, Array.from(reference));
            assert.ok(kept.largest <= 1, `Chromium now differs from the kept pixels by ${kept.largest}`);

            const seen = compare(thumb, expected);
            // Each photo pixel against the middle of its square in the thumbnail.
            const middles = [];
            for (let y = 0; y < photo.height; ++y) {
                for (let x = 0; x < photo.width; ++x) {
                    const at = 3 * ((y * photo.scale + (photo.scale >> 1)) * width + x * photo.scale + (photo.scale >> 1));
                    middles.push(thumb[at], thumb[at + 1], thumb[at + 2]);
                }
            }
            const direct = compare(middles, shown);
            console.log(`${photo.name}: thumbnail against the thumbnail of Chromium's pixels: mean ` +
                        `${seen.mean.toFixed(2)}, largest ${seen.largest}, ` +
                        `${(100 * seen.farShare).toFixed(1)} % more than 8 levels off; against ` +
                        `the photo in Chromium (with the thumbnail's own JPEG coding): mean ` +
                        `${direct.mean.toFixed(2)}, largest ${direct.largest}`);
            // Before the JPEG coding the conversion is within 0.06 levels of Chromium's on mean
            // (ThumbnailChromiumColourTest); the coding of two slightly different pictures
            // takes that to some 0.6 levels, at most 8. The optimised transform gave a mean of
            // 2.3 levels and up to 29.
            assert.ok(seen.mean < 1, `mean difference ${seen.mean.toFixed(2)} levels`);
            assert.ok(seen.largest <= 10, `largest difference ${seen.largest} levels`);
        });
    }
});
