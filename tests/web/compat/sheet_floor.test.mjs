// The page's style sheets against the oldest web view the installer runs in (sheet_floor.mjs):
// every feature newer than the floor comes with a fallback; and the check itself finds what that
// web view would drop.
//
// Run alone: node --test tests/web/compat/sheet_floor.test.mjs
// The whole table: node tests/web/compat/sheet_floor.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { WEB_DIR } from '../support/server.mjs';
import { FLOOR, analyseSheet, formatTable } from './sheet_floor.mjs';

test(`every style sheet of the page: each feature newer than ${FLOOR.name} has a fallback`, async () => {
  const sheets = (await readdir(WEB_DIR, { recursive: true })).filter((name) => name.endsWith('.css'));
  assert.ok(sheets.includes('marovane-ui.css'), `no style sheet found in ${WEB_DIR}`);
  const failures = [];
  for (const name of sheets) {
    const { features, problems } = analyseSheet(await readFile(path.join(WEB_DIR, name), 'utf8'));
    console.log(`${name}\n${formatTable(features)}`);
    failures.push(...problems.map((p) => `${name} ${p}`));
  }
  // The page itself carries no style of its own that would escape the check.
  const html = await readFile(path.join(WEB_DIR, 'index.html'), 'utf8');
  if (/<style\b|\sstyle=/i.test(html)) failures.push('index.html carries style of its own: move it into the sheet');
  assert.deepEqual(failures, []);
});

const MIX = 'color-mix(in srgb, red 50%, blue)';
const NO_MIX = '@supports not (color: color-mix(in srgb, red, red))';

// [what, sheet, the problem expected (a pattern), or null for none]
const CASES = [
  ['a value the floor cannot parse, after a plain one', `a { color: red; color: ${MIX}; }`, null],
  [
    'the same value with var(): it passes the floor parser, so the plain one is lost',
    `a { color: red; color: color-mix(in srgb, var(--x) 50%, blue); }`,
    /line 1: color-mix\(\) \(safari 16\.2\) has no fallback/,
  ],
  ['a custom property holding a mix, after a plain value', `:root { --x: red; --x: ${MIX}; }`, /color-mix\(\)/],
  ['a custom property holding a mix, with a floor block after it', `:root { --x: ${MIX}; }\n${NO_MIX} { :root { --x: red; } }`, null],
  ['the floor block before the mix it stands for', `${NO_MIX} { :root { --x: red; } }\n:root { --x: ${MIX}; }`, /line 2: color-mix/],
  ['the floor block for other selectors', `:root { --x: ${MIX}; }\n${NO_MIX} { .a { --x: red; } }`, /color-mix/],
  [
    'a floor block the floor does not enter',
    `:root { --x: ${MIX}; }\n@supports not ((color: color-mix(in srgb, red, red)) or (color: red)) { :root { --x: red; } }`,
    /line 1: color-mix/,
  ],
  ['the mix inside @supports, the plain value outside', `a { color: red; }\n@supports (color: ${MIX}) { a { color: ${MIX}; } }`, null],
  ['the mix inside @supports alone', `@supports (color: ${MIX}) { a { color: ${MIX}; } }`, /color-mix/],
  ['a property the floor knows only prefixed', 'a { appearance: none; }', /appearance \(safari 15\.4\)/],
  ['the prefixed property first', 'a { -webkit-appearance: none; appearance: none; }', null],
  ['a keyword the floor lacks', 'a { overflow-wrap: anywhere; }', /overflow-wrap: anywhere/],
  ['a keyword the floor lacks, after one it has', 'a { overflow-wrap: break-word; overflow-wrap: anywhere; }', null],
  ['a selector the floor lacks', 'a:focus-visible { outline: 0; }', /:focus-visible/],
  [
    'a selector the floor lacks, with a floor block',
    'a:focus-visible { outline: 0; }\n@supports not selector(:focus-visible) { a:focus { outline: 0; } }',
    null,
  ],
  [
    'a selector list mixing one the floor lacks with others',
    'b, a:has(> i) { color: red; }\n@supports not selector(:has(a)) { a { color: red; } }',
    /drops the whole rule for :has\(\), and with it b/,
  ],
  [
    'a value the floor lacks, in a rule the floor drops for its selector',
    'a:has(> i) { overflow-clip-margin: border-box; }\n@supports not selector(:has(a)) { a { color: red; } }',
    null,
  ],
  [
    'the same value where one selector of the list is on the floor',
    'a:has(> i), a:has(> b), a { overflow-clip-margin: border-box; }\n@supports not selector(:has(a)) { a { color: red; } }',
    /overflow-clip-margin \(safari never\)/,
  ],
  ['another engine\'s pseudo-element beside a WebKit one', 'a::-webkit-progress-bar, a::-moz-progress-bar { color: red; }', /with it a::-webkit-progress-bar/],
  ['a scroll behaviour the floor ignores, asked as the floor does', 'a { scroll-behavior: auto; }', null],
  ['a scroll behaviour the floor ignores, asked otherwise', 'a { scroll-behavior: smooth; }', /scroll-behavior/],
  ['a feature for another engine only', 'a { -moz-appearance: none; }', null],
  ['a property the data does not know', 'a { made-up: 1; }', /made-up \(not in the compatibility data\)/],
  ['an at-rule newer than the floor', '@container (min-width: 1px) { a { color: red; } }', /@container \(safari 16/],
];

test('the check finds what the floor would drop and accepts each kind of fallback', () => {
  const wrong = [];
  for (const [what, sheet, expected] of CASES) {
    const { problems } = analyseSheet(sheet);
    if (expected === null && problems.length) wrong.push(`${what}: unexpected ${problems.join(' | ')}`);
    if (expected !== null && !problems.some((p) => expected.test(p))) {
      wrong.push(`${what}: wanted ${expected}, got ${problems.length ? problems.join(' | ') : 'no problem'}`);
    }
  }
  assert.deepEqual(wrong, []);
});
