// The browser tests must run on Debian 12's own node (18.20.4): a package in the lock file
// whose "engines" refuses it stops them on a fresh machine, while a development machine with a
// newer node from elsewhere never notices. So the lock file is read against that version.

import { it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const DEBIAN_NODE = [18, 20, 4];

// Only the forms the locked packages write (">=18", ">= 10.17.0", "*", "6.*", alternatives
// with "||") are read; any other range fails the test, to be looked at by hand, rather than
// pass unread.
function admitsDebianNode(range) {
    return range.split('||').some((alternative) => {
        if (/^\s*\*\s*$/.test(alternative)) return true;
        const major = /^\s*(\d+)\.\*\s*$/.exec(alternative);
        if (major) return Number(major[1]) === DEBIAN_NODE[0];
        const match = /^\s*>=\s*(\d+)(?:\.(\d+|\*))?(?:\.(\d+))?\s*$/.exec(alternative);
        if (!match) throw new Error(`cannot read the node range "${range}"`);
        const least = match.slice(1, 4).map((part) => (part === '*' ? 0 : Number(part ?? 0)));
        const differs = least.findIndex((part, i) => part !== DEBIAN_NODE[i]);
        return differs === -1 || least[differs] < DEBIAN_NODE[differs];
    });
}

it(`every locked package runs on node ${DEBIAN_NODE.join('.')}`, () => {
    const lock = JSON.parse(fs.readFileSync(path.join(here, 'package-lock.json'), 'utf8'));
    const refused = Object.entries(lock.packages)
        .filter(([, entry]) => entry.engines?.node && !admitsDebianNode(entry.engines.node))
        .map(([name, entry]) => `${name || '(root)'} wants node ${entry.engines.node}`);
    assert.deepEqual(refused, []);
});
