// The album's pictures made by sharp, the way a web developer would: for each photograph, an
// upright 2048-px display copy and three grid tiles (180, 360 and 540 px high, at most three
// times as wide), JPEG quality 85, no metadata (sharp's default). Each output is a clone of one
// input pipeline, so sharp shrinks on load for each. Usage: node album.js OUTFOLDER PHOTO...
'use strict';
const path = require('path');
const sharp = require('sharp');

sharp.concurrency(2);  // libvips threads per picture: the two pinned cores

async function album(photo, out) {
  const base = sharp(photo).rotate();
  const stem = path.basename(photo);
  const jobs = [base.clone().resize(2048, 2048, { fit: 'inside', withoutEnlargement: true })
                    .jpeg({ quality: 85 }).toFile(path.join(out, stem + '_d.jpg'))];
  [180, 360, 540].forEach((height, i) => {
    jobs.push(base.clone().resize(3 * height, height, { fit: 'inside', withoutEnlargement: true })
                  .jpeg({ quality: 85 }).toFile(path.join(out, stem + '_t' + (i + 1) + '.jpg')));
  });
  await Promise.all(jobs);
}

(async () => {
  const [out, ...photos] = process.argv.slice(2);
  // Two photographs at a time, as the program's two jobs.
  let next = 0;
  const worker = async () => {
    while (next < photos.length) await album(photos[next++], out);
  };
  await Promise.all([worker(), worker()]);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
