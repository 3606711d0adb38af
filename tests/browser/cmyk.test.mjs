// CMYK photographs as Chromium shows them: a thumbnail of a photo's own size (so that point
// sampling takes every pixel once) must look as the photo itself does in the browser, for a
// CMYK JPEG with and without Adobe's APP14 segment and with and without a CMYK colour profile.
// The photo is a real file that lost its Adobe segment (tests/data/cmyk/README).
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
const photoPath = path.join(here, '..', 'data', 'cmyk', 'cmyk-without-adobe-marker.jpg');
// A CMYK press profile that comes with Ghostscript (Debian's libgs-common).
const cmykProfilePath = '/usr/share/color/icc/ghostscript/default_cmyk.icc';
const SIDE = 256;

// The CMYK profile comes with Debian's libgs-common.
requireTools(cli, [chromiumPath, cmykProfilePath]);

const { chromium } = await loadModule('playwright-core');

function segment(marker, payload) {
    const head = Buffer.from([0xFF, marker, (payload.length + 2) >> 8, (payload.length + 2) & 0xFF]);
    return Buffer.concat([head, payload]);
}

// Adobe's APP14 segment: version 100, no flags, transform 0 (CMYK stored as it is).
function adobeSegment() {
    return segment(0xEE, Buffer.from([0x41, 0x64, 0x6F, 0x62, 0x65, 0, 100, 0, 0, 0, 0, 0]));
}

// An ICC profile split over APP2 segments of at most 64 KiB each.
function profileSegments(profile) {
    const piece = 65519 - 14;
    const count = Math.ceil(profile.length / piece);
    const segments = [];
    for (let k = 0; k < count; ++k) {
        const head = Buffer.concat([Buffer.from('ICC_PROFILE\0', 'latin1'), Buffer.from([k + 1, count])]);
        segments.push(segment(0xE2, Buffer.concat([head, profile.subarray(k * piece, (k + 1) * piece)])));
    }
    return segments;
}

// The photo with the segments put right after its start marker.
function withSegments(photo, segments) {
    return Buffer.concat([photo.subarray(0, 2), ...segments, photo.subarray(2)]);
}

const photo = fs.readFileSync(photoPath);
const profile = fs.readFileSync(cmykProfilePath);
const KINDS = [
    { name: 'without the Adobe marker, without a profile', bytes: photo },
    { name: 'with the Adobe marker, without a profile', bytes: withSegments(photo, [adobeSegment()]) },
    { name: 'without the Adobe marker, with a CMYK profile', bytes: withSegments(photo, profileSegments(profile)) },
    { name: 'with the Adobe marker, with a CMYK profile',
      bytes: withSegments(photo, [adobeSegment(), ...profileSegments(profile)]) },
];

const browser = chromiumForTests(chromium, artifacts);

// Mean level of the red, green and blue samples, and their mean difference from `other`'s,
// over the pixels `other` shows. The file ends early: Chromium leaves the rows it could not
// decode transparent, where libjpeg (and so the thumbnail) fills them with grey.
function compare(rgba, other) {
    let sum = 0;
    let difference = 0;
    let count = 0;
    for (let i = 0; i < rgba.length; i += 4) {
        if (other[i + 3] !== 255) continue;
        for (let c = 0; c < 3; ++c) {
            sum += rgba[i + c];
            difference += Math.abs(rgba[i + c] - other[i + c]);
            ++count;
        }
    }
    return { mean: sum / count, meanDifference: difference / count, shown: count / 3 };
}

describe('a CMYK photo and its thumbnail in Chromium', () => {
    for (const kind of KINDS) {
        it(`look the same ${kind.name}`, async () => {
            const folder = path.join(artifacts, 'cmyk', kind.name.replace(/[^A-Za-z]+/g, '-'));
            fs.rmSync(folder, { recursive: true, force: true });
            fs.mkdirSync(folder, { recursive: true });
            fs.writeFileSync(path.join(folder, 'a.jpg'), kind.bytes);
            fs.writeFileSync(path.join(folder, 'b.jpg'), kind.bytes);
            execFileSync(cli, ['--quiet', '--width', String(SIDE), '--height', String(SIDE), folder],
                         { stdio: ['ignore', 'pipe', 'pipe'] });
            const thumbnail = fs.readFileSync(path.join(folder, 'thumb_a.jpg'));
            const [shown, thumb] = await browserPixels(browser(), [kind.bytes, thumbnail], SIDE, SIDE);
            const seen = compare(thumb, shown);
            const photoMean = compare(shown, shown).mean;
            assert.ok(seen.shown > 0.9 * SIDE * SIDE, `Chromium showed ${seen.shown} pixels`);
            // Re-encoding the thumbnail as a JPEG and the two colour engines' rounding differ
            // by a few levels; a photo read the other way round differs by tens.
            console.log(`${kind.name}: photo in Chromium ${photoMean.toFixed(1)}, thumbnail ` +
                        `${seen.mean.toFixed(1)}, mean difference ${seen.meanDifference.toFixed(2)}`);
            assert.ok(Math.abs(seen.mean - photoMean) < 3,
                      `thumbnail mean ${seen.mean.toFixed(1)}, photo in Chromium ${photoMean.toFixed(1)}`);
            assert.ok(seen.meanDifference < 6,
                      `mean difference ${seen.meanDifference.toFixed(1)} levels`);
            // Not nearly black: the picture itself is shown.
            assert.ok(photoMean > 30, `photo mean ${photoMean.toFixed(1)}`);
        });
    }
});
