// The style sheet's features against the oldest web view the installer runs in: the one of the
// minimum macOS, which is Safari 15.0's WebKit. Every feature of a sheet is looked up in the
// browser compatibility data (@mdn/browser-compat-data, pinned in package.json); one newer than
// the floor must come with a fallback the floor understands:
//
// - a property the floor knows only under another name (-webkit-appearance before appearance):
//   that name, declared first in the same rule;
// - a value the floor cannot parse (overflow-wrap: anywhere): an earlier declaration of the same
//   property in the same rule. This holds only for a value without var() in a standard property:
//   a value with var(), and any custom property, passes the floor's parser and fails later, when
//   the earlier declaration is already gone; such a value needs
// - an `@supports not (...)` block testing that feature, which the floor enters, declaring the same
//   property for the same selector after it (or the modern declaration inside `@supports (...)`,
//   with the same property declared for the same selector outside it);
// - a selector the floor cannot parse (:has(), :focus-visible): an `@supports not selector(...)`
//   block testing it, which holds what the floor draws instead. The floor drops a whole rule for
//   one selector it cannot parse, so a rule never mixes such a selector with others; and the
//   declarations of a rule the floor drops need no fallback of their own.
//
// What the floor implements only in part counts as missing. A few features need nothing in their
// place (NO_FALLBACK_NEEDED, each with its reason). Another engine's prefixed features (-moz-)
// are left out, except that a rule mixing their selectors with others is a fault as above.
//
//   node tests/web/compat/sheet_floor.mjs [sheet.css ...]   prints the table; status 1 on a problem
//
// analyseSheet(text) -> { features, problems }:
//   features: [{ key, name, since, newer, lines, fallback }] one per feature, in order of first use
//   problems: ['line N: ...'] every newer feature without a fallback, and every mixed selector list
// floorView(text) -> the sheet as the floor applies it, for Chromium to draw (floor_look.test.mjs)
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import bcd from '@mdn/browser-compat-data' with { type: 'json' };
import * as csstree from 'css-tree';

export const FLOOR = { browser: 'safari', version: '15.0', name: 'Safari 15.0 (macOS 12)' };

/**
 * Properties whose values the floor may lack, or take only in part, and still draw the page as it
 * should: the property's key -> for which values, and why.
 * @type {Map<string, { applies: (value: string) => boolean, why: string }>}
 */
export const NO_FALLBACK_NEEDED = new Map([
  [
    'css.properties.outline',
    {
      applies: () => true,
      why: 'the floor draws the ring square around rounded corners (the data calls that partial): still a ring on the focus',
    },
  ],
  [
    'css.properties.overscroll-behavior',
    {
      applies: () => true,
      why: 'a scroll behaviour, not a look: without it a scroll past the end of the window may move the page behind',
    },
  ],
  [
    'css.properties.scroll-behavior',
    { applies: (value) => value === 'auto', why: 'asked for as auto, the way the floor scrolls anyway' },
  ],
]);

const OTHER_ENGINES = /^-(moz|ms|o)-/;
const floorVersion = parseVersion(FLOOR.version);

// ------------------------------------------------------------------------------------------------
// The compatibility data

function parseVersion(text) {
  if (text === true) return 0;
  if (typeof text !== 'string') return Infinity;
  const m = /^(?:≤)?(\d+)(?:\.(\d+))?/.exec(text);
  return m ? Number(m[1]) + Number(m[2] ?? 0) / 100 : Infinity;
}

function lookUp(pathText) {
  let node = bcd;
  for (const part of pathText.split('.')) {
    node = node?.[part];
    if (!node) return null;
  }
  return node.__compat ? node : null;
}

/**
 * The floor's support of one data entry, as written under `name`: a vendor prefix or another
 * name picks the statements made for it. A partial implementation does not count.
 * @returns {{ since: string, onFloor: boolean }}
 */
function support(entry, { prefix = '', altName = '' } = {}) {
  const statements = [].concat(entry.__compat.support[FLOOR.browser] ?? []);
  const fitting = statements.filter((s) => {
    if (s.flags) return false;
    if (altName) return s.alternative_name === altName;
    if (s.alternative_name) return false;
    return (s.prefix ?? '') === prefix;
  });
  const full = fitting.filter((s) => !s.partial_implementation);
  const onFloor = full.some(
    (s) => parseVersion(s.version_added) <= floorVersion && !(parseVersion(s.version_removed) <= floorVersion),
  );
  const earliest = (list) =>
    list
      .map((s) => s.version_added)
      .filter((v) => v !== false && v !== null && v !== 'preview')
      .sort((a, b) => parseVersion(a) - parseVersion(b))[0];
  const first = earliest(full);
  const partly = earliest(fitting.filter((s) => s.partial_implementation));
  let since = first === undefined ? 'never' : first === true ? 'yes' : String(first);
  const partlyOnFloor = !onFloor && partly !== undefined && parseVersion(partly) <= floorVersion;
  if (partlyOnFloor) since += ` (partly ${partly})`;
  return { since, onFloor, partlyOnFloor };
}

// Functions of values by name, from the data's descriptions (`<code>color-mix()</code>`). A name
// the data holds twice (rect(), inset()) is a basic shape in the shape properties only.
const FUNCTIONS = new Map();
(function indexFunctions(node, at) {
  for (const [key, child] of Object.entries(node)) {
    if (key === '__compat' || !child || typeof child !== 'object') continue;
    const m = /^<code>([a-z0-9-]+)\(\)<\/code>/i.exec(child.__compat?.description ?? '');
    if (m) {
      const name = m[1].toLowerCase();
      FUNCTIONS.set(name, [...(FUNCTIONS.get(name) ?? []), `${at}.${key}`]);
    }
    indexFunctions(child, `${at}.${key}`);
  }
})(bcd.css.types, 'css.types');
const SHAPE_PROPERTIES = new Set(['clip-path', 'shape-outside', 'offset-path']);
// rgba() has no entry of its own: the data counts it as rgb() (its legacy name).
if (!FUNCTIONS.has('rgba')) FUNCTIONS.set('rgba', FUNCTIONS.get('rgb'));

// ------------------------------------------------------------------------------------------------
// Features of one piece of the sheet. Each is { key, name, prefix?, altName?, line }.

/** The data entry of a property written as `name`, with the prefix or name it is known by. */
export function propertyFeature(name) {
  if (name.startsWith('--')) return { key: 'css.properties.custom-property', name: 'custom properties' };
  const lower = name.toLowerCase();
  if (OTHER_ENGINES.test(lower)) return { key: null, name: lower };
  if (lookUp(`css.properties.${lower}`)) {
    return { key: `css.properties.${lower}`, name: lower, base: lower };
  }
  const prefixed = /^(-webkit-)(.+)$/.exec(lower);
  if (prefixed && lookUp(`css.properties.${prefixed[2]}`)) {
    return { key: `css.properties.${prefixed[2]}`, name: lower, base: prefixed[2], prefix: prefixed[1] };
  }
  for (const [base, entry] of Object.entries(bcd.css.properties)) {
    const statements = [].concat(entry.__compat?.support?.[FLOOR.browser] ?? []);
    if (statements.some((s) => s.alternative_name === lower)) {
      return { key: `css.properties.${base}`, name: lower, base, altName: lower };
    }
  }
  return { key: undefined, name: lower };
}

/** Functions and keywords of a declaration's value that the data knows for its property. */
function valueFeatures(property, value, line) {
  const found = [];
  const prop = propertyFeature(property);
  const base = prop.base;
  csstree.walk(value, (node) => {
    if (node.type === 'Function') {
      const name = node.name.toLowerCase();
      let key = base && lookUp(`css.properties.${base}.${name}`) ? `css.properties.${base}.${name}` : null;
      if (!key) {
        const keys = FUNCTIONS.get(name) ?? [];
        const shape = keys.filter((k) => k.includes('.basic-shape.'));
        const other = keys.filter((k) => !k.includes('.basic-shape.'));
        key = (SHAPE_PROPERTIES.has(base) ? [...shape, ...other] : [...other, ...shape])[0];
      }
      if (OTHER_ENGINES.test(name)) key = null;
      found.push({ key, name: `${name}()`, line });
      if ((name === 'rgb' || name === 'rgba') && !node.children.some((c) => c.type === 'Operator' && c.value === ',')) {
        found.push({ key: 'css.types.color.rgb.space_separated_parameters', name: 'rgb() with spaces', line });
      }
    } else if (node.type === 'Identifier' && base && !node.name.startsWith('--')) {
      const keyword = Object.keys(lookUp(`css.properties.${base}`) ?? {}).find(
        (k) => k !== '__compat' && k.toLowerCase() === node.name.toLowerCase(),
      );
      if (keyword) {
        const entry = lookUp(`css.properties.${base}.${keyword}`);
        const statements = [].concat(entry?.__compat.support[FLOOR.browser] ?? []);
        // A keyword the data records for the plain name only is taken to come with the prefix.
        const prefix = statements.some((s) => s.prefix === prop.prefix) ? prop.prefix : '';
        found.push({ key: `css.properties.${base}.${keyword}`, name: `${base}: ${keyword}`, prefix, line });
      }
    }
  });
  return found;
}

const SELECTOR_KEYS = {
  AttributeSelector: 'attribute',
  ClassSelector: 'class',
  IdSelector: 'id',
  TypeSelector: 'type',
};
const COMBINATOR_KEYS = { '>': 'child', '+': 'next-sibling', '~': 'subsequent-sibling', ' ': 'descendant' };

/** Every feature of one complex selector, nested ones included. */
function selectorFeatures(selector, line) {
  const found = [];
  csstree.walk(selector, (node) => {
    if (node.type === 'PseudoClassSelector' || node.type === 'PseudoElementSelector') {
      const name = node.name.toLowerCase();
      const colons = node.type === 'PseudoClassSelector' ? ':' : '::';
      const key = OTHER_ENGINES.test(name) ? null : `css.selectors.${name}`;
      found.push({ key, name: `${colons}${name}${node.children ? '()' : ''}`, line });
      const list = node.children?.first;
      if (name === 'not' && list?.type === 'SelectorList' && list.children.size > 1) {
        found.push({ key: 'css.selectors.not.selector_list', name: ':not() with a list', line });
      }
    } else if (node.type === 'TypeSelector' && node.name === '*') {
      found.push({ key: 'css.selectors.universal', name: '*', line });
    } else if (SELECTOR_KEYS[node.type]) {
      found.push({ key: `css.selectors.${SELECTOR_KEYS[node.type]}`, name: SELECTOR_KEYS[node.type], line });
    } else if (node.type === 'Combinator' && COMBINATOR_KEYS[node.name]) {
      found.push({ key: `css.selectors.${COMBINATOR_KEYS[node.name]}`, name: `${COMBINATOR_KEYS[node.name]} combinator`, line });
    }
  });
  return found;
}

/** How the floor takes a feature: { since, onFloor }, or null for another engine's feature. */
function judge(feature) {
  if (feature.key === null) return null;
  const entry = feature.key ? lookUp(feature.key) : null;
  if (!entry) return { since: 'unknown', onFloor: false };
  return support(entry, { prefix: feature.prefix ?? '', altName: feature.altName ?? '' });
}

// ------------------------------------------------------------------------------------------------
// @supports conditions

/**
 * The features a condition tests, split by the side they stand on (under an odd number of `not`s
 * or not), and whether the floor enters the block.
 */
function supportsCondition(prelude, line) {
  const tested = { positive: new Set(), negative: new Set() };
  function evaluate(node, negated) {
    if (node.type === 'AtrulePrelude' || node.type === 'Condition' || node.type === 'Parentheses') {
      const items = node.children.toArray();
      if (items[0]?.type === 'Identifier' && items[0].name === 'not') return !evaluate(items[1], !negated);
      const results = items.filter((c) => c.type !== 'Identifier').map((c) => evaluate(c, negated));
      const joiner = items.find((c) => c.type === 'Identifier')?.name;
      return joiner === 'or' ? results.some(Boolean) : results.every(Boolean);
    }
    let features = [];
    if (node.type === 'SupportsDeclaration') {
      const decl = node.declaration;
      features = [{ ...propertyFeature(decl.property), line }, ...valueFeatures(decl.property, decl.value, line)];
    } else if (node.type === 'FeatureFunction' && node.feature === 'selector') {
      features = selectorFeatures(node.value, line);
    } else {
      return false;
    }
    for (const f of features) (negated ? tested.negative : tested.positive).add(f.key);
    return features.every((f) => judge(f)?.onFloor !== false);
  }
  const entered = evaluate(prelude, false);
  return { ...tested, entered };
}

// ------------------------------------------------------------------------------------------------
// The sheet

/**
 * @param {string} text the style sheet
 * @returns {{ features: Array<{ key: string, name: string, since: string, newer: boolean, lines: number[], fallback: string }>, problems: string[] }}
 */
export function analyseSheet(text) {
  const problems = [];
  const parseErrors = [];
  const ast = csstree.parse(text, {
    positions: true,
    parseCustomProperty: true,
    onParseError: (error) => parseErrors.push(error),
  });
  // The parser tries a nested @supports condition one way, reports it, then reads it right: only
  // a condition left unread (a Raw part) is a fault there.
  const conditions = [];
  csstree.walk(ast, {
    visit: 'Atrule',
    enter: (node) => {
      if (node.name.toLowerCase() !== 'supports' || !node.prelude?.loc) return;
      conditions.push(node.prelude.loc);
      if (csstree.find(node.prelude, (n) => n.type === 'Raw')) {
        problems.push(`line ${node.loc.start.line}: the @supports condition does not parse`);
      }
    },
  });
  for (const error of parseErrors) {
    if (conditions.some((loc) => error.offset >= loc.start.offset && error.offset <= loc.end.offset)) continue;
    problems.push(`line ${error.line}: the sheet does not parse: ${error.message}`);
  }

  /** Every declaration and rule, with what surrounds it. */
  const rules = [];
  (function collect(block, guards) {
    block.children.forEach((node) => {
      const line = node.loc?.start.line ?? 0;
      if (node.type === 'Atrule') {
        const atRule = { key: `css.at-rules.${node.name.toLowerCase()}`, name: `@${node.name}`, line };
        const inner = [...guards];
        let atFeatures = [atRule];
        if (node.name === 'supports' && node.prelude) {
          const condition = supportsCondition(node.prelude, line);
          inner.push(condition);
          csstree.walk(node.prelude, (n) => {
            if (n.type === 'FeatureFunction' && n.feature === 'selector') {
              atFeatures.push({ key: 'css.at-rules.supports.selector', name: '@supports selector()', line });
            }
          });
        } else if (node.name === 'media' && node.prelude) {
          csstree.walk(node.prelude, (n) => {
            if (n.type === 'Feature') {
              atFeatures.push({ key: `css.at-rules.media.${n.name.toLowerCase()}`, name: `@media (${n.name})`, line });
            }
          });
        }
        rules.push({ kind: 'atrule', features: atFeatures, guards });
        if (node.block) collect(node.block, inner);
        return;
      }
      if (node.type !== 'Rule') return;
      const selectorText = csstree.generate(node.prelude);
      const selectors = node.prelude.children.toArray().map((s) => ({
        text: csstree.generate(s),
        features: selectorFeatures(s, line),
      }));
      const declarations = node.block.children
        .toArray()
        .filter((d) => d.type === 'Declaration')
        .map((d) => ({
          property: d.property.toLowerCase(),
          value: d.value,
          valueText: csstree.generate(d.value).trim(),
          line: d.loc?.start.line ?? line,
          prop: { ...propertyFeature(d.property), line: d.loc?.start.line ?? line },
          values: valueFeatures(d.property, d.value, d.loc?.start.line ?? line),
          hasVar: csstree.find(d.value, (n) => n.type === 'Function' && n.name.toLowerCase() === 'var') !== null,
        }));
      rules.push({ kind: 'rule', selectorText, selectors, declarations, guards, line });
    });
  })(ast, []);

  const styleRules = rules.filter((r) => r.kind === 'rule');
  const index = new Map(styleRules.map((r, i) => [r, i]));

  /** A rule for the same selectors in a block the floor enters because it lacks `key`. */
  function floorBlockDeclares(rule, property, key, after) {
    return styleRules.some(
      (other) =>
        (!after || index.get(other) > index.get(rule)) &&
        other.selectorText === rule.selectorText &&
        other.guards.some((g) => g.entered && g.negative.has(key)) &&
        other.declarations.some((d) => d.property === property),
    );
  }
  /** A declaration of `property` for the same selectors outside every guard testing `key`. */
  function unguardedDeclares(rule, property, key) {
    return styleRules.some(
      (other) =>
        other.selectorText === rule.selectorText &&
        index.get(other) <= index.get(rule) &&
        !other.guards.some((g) => g.positive.has(key)) &&
        other.declarations.some((d) => d.property === property && !d.values.some((f) => f.key === key)),
    );
  }
  const floorSelectorBlocks = (key) =>
    styleRules.some((r) => r.guards.some((g) => g.entered && g.negative.has(key)));

  /** @type {Map<string, { key: string, name: string, since: string, newer: boolean, lines: Set<number>, fallbacks: Set<string> }>} */
  const table = new Map();
  function note(feature, fallback) {
    const verdict = judge(feature);
    if (verdict === null) return;
    const id = `${feature.key ?? feature.name}${feature.prefix ? ' ' + feature.prefix : ''}${feature.altName ? ' ' + feature.altName : ''}`;
    let row = table.get(id);
    if (!row) {
      const shown = feature.prefix && !feature.name.startsWith(feature.prefix) ? `${feature.prefix}${feature.name}` : feature.name;
      row = { key: feature.key ?? '(not in the data)', name: shown, since: verdict.since, newer: !verdict.onFloor, lines: new Set(), fallbacks: new Set() };
      table.set(id, row);
    }
    row.lines.add(feature.line);
    if (!verdict.onFloor) {
      const how = fallback();
      if (how) row.fallbacks.add(how);
      else {
        row.fallbacks.add('NONE');
        problems.push(
          `line ${feature.line}: ${row.name} (${row.since === 'unknown' ? 'not in the compatibility data' : `${FLOOR.browser} ${row.since}`}) has no fallback for ${FLOOR.name}`,
        );
      }
    }
  }

  for (const rule of rules) {
    if (rule.kind === 'atrule') {
      for (const f of rule.features) note(f, () => null);
      continue;
    }
    // Selectors: each newer one needs a floor block; a list never mixes newer and older ones.
    const newerIn = rule.selectors.map((s) => s.features.filter((f) => judge(f)?.onFloor === false || judge(f) === null));
    if (newerIn.some((n) => n.length) && newerIn.some((n) => !n.length)) {
      const kept = rule.selectors.filter((_, i) => !newerIn[i].length).map((s) => s.text);
      const dropped = [...new Set(newerIn.flat().map((f) => f.name))].join(', ');
      problems.push(
        `line ${rule.line}: the floor drops the whole rule for ${dropped}, and with it ${kept.join(', ')}: give those a rule of their own`,
      );
    }
    for (const selector of rule.selectors) {
      for (const f of selector.features) {
        note(f, () =>
          floorSelectorBlocks(f.key) ? '@supports not selector() block' : null,
        );
      }
    }
    // Declarations: none of a rule the floor drops for its selectors needs a fallback.
    const droppedRule = newerIn.every((n) => n.some((f) => judge(f)?.onFloor === false));
    rule.declarations.forEach((decl, position) => {
      const earlier = rule.declarations.slice(0, position);
      const skip = NO_FALLBACK_NEEDED.get(decl.prop.key);
      const needless = droppedRule
        ? 'none needed: the floor drops the rule for its selector'
        : skip?.applies(decl.valueText)
          ? `none needed: ${skip.why}`
          : null;
      note(decl.prop, () => {
        if (needless) return needless;
        const alias = earlier.find(
          (d) => d.prop.base === decl.prop.base && d.prop.name !== decl.prop.name && judge(d.prop)?.onFloor,
        );
        if (alias) return `${alias.prop.name} first`;
        if (floorBlockDeclares(rule, decl.property, decl.prop.key, true)) return '@supports not block';
        return null;
      });
      for (const f of decl.values) {
        note(f, () => {
          if (needless) return needless;
          const inGuard = rule.guards.some((g) => g.positive.has(f.key));
          if (inGuard && unguardedDeclares(rule, decl.property, f.key)) return '@supports block, fallback outside';
          if (floorBlockDeclares(rule, decl.property, f.key, true)) return '@supports not block';
          const parsedLate = decl.hasVar || decl.property.startsWith('--');
          const older = earlier.find(
            (d) => d.prop.base === decl.prop.base && d.values.every((v) => judge(v)?.onFloor !== false) && judge(d.prop)?.onFloor,
          );
          if (older && !parsedLate) return 'earlier declaration';
          return null;
        });
      }
    });
  }

  const features = [...table.values()].map((row) => ({
    key: row.key,
    name: row.name,
    since: row.since,
    newer: row.newer,
    lines: [...row.lines].sort((a, b) => a - b),
    fallback: [...row.fallbacks].join('; '),
  }));
  return { features, problems };
}

/**
 * The sheet as the floor applies it, written for Chromium to draw: rules with a selector the floor
 * cannot parse, and declarations it cannot parse, are gone; a declaration it parses but cannot
 * use (a newer value with var(), or in a custom property) is left unset, as the floor leaves it;
 * `@supports` blocks are kept or dropped as the floor decides, without their condition; a property
 * the floor knows only with the -webkit- prefix is written without it, since Chromium knows some
 * of them only so (-webkit-backdrop-filter). What the floor takes in part (outline) stays.
 * @param {string} text
 */
export function floorView(text) {
  const ast = csstree.parse(text, { parseCustomProperty: true });
  const usable = (f) => {
    const verdict = judge(f);
    return verdict !== null && (verdict.onFloor || verdict.partlyOnFloor);
  };
  function rewrite(list) {
    const out = new csstree.List();
    list.forEach((node) => {
      if (node.type === 'Atrule') {
        const name = node.name.toLowerCase();
        if (name === 'supports') {
          if (supportsCondition(node.prelude, 0).entered) out.appendList(rewrite(node.block.children));
          return;
        }
        if (!usable({ key: `css.at-rules.${name}` })) return;
        if (node.block) node.block.children = rewrite(node.block.children);
        out.appendData(node);
        return;
      }
      if (node.type !== 'Rule') return;
      if (node.prelude.children.some((s) => !selectorFeatures(s, 0).every(usable))) return;
      const kept = new csstree.List();
      node.block.children.forEach((decl) => {
        if (decl.type !== 'Declaration') return;
        const prop = propertyFeature(decl.property);
        if (!usable(prop)) return;
        if (!valueFeatures(decl.property, decl.value, 0).every(usable)) {
          const parsedLate =
            decl.property.startsWith('--') ||
            csstree.find(decl.value, (n) => n.type === 'Function' && n.name.toLowerCase() === 'var') !== null;
          if (!parsedLate) return;
          decl.value = { type: 'Raw', value: decl.property.startsWith('--') ? 'initial' : 'unset' };
        }
        if (prop.prefix) decl.property = prop.base;
        kept.appendData(decl);
      });
      node.block.children = kept;
      out.appendData(node);
    });
    return out;
  }
  ast.children = rewrite(ast.children);
  return csstree.generate(ast);
}

/** The table as text: newer features first, then the others. */
export function formatTable(features) {
  const rows = [...features].sort((a, b) => Number(b.newer) - Number(a.newer));
  const width = Math.max(...rows.map((r) => r.name.length), 10);
  const lines = rows.map((r) => {
    const lineList = r.lines.length > 6 ? `${r.lines.slice(0, 6).join(', ')}, …` : r.lines.join(', ');
    const verdict = r.newer ? `NEWER, fallback: ${r.fallback}` : 'on the floor';
    return `${r.name.padEnd(width)}  ${FLOOR.browser} ${r.since.padEnd(18)}  ${verdict}  (${r.key}; lines ${lineList})`;
  });
  return [`features against ${FLOOR.name}:`, ...lines].join('\n');
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const files = process.argv.slice(2);
  if (!files.length) files.push(path.resolve(here, '../../../web/marovane-ui.css'));
  let failed = false;
  for (const file of files) {
    const { features, problems } = analyseSheet(readFileSync(file, 'utf8'));
    console.log(`${file}\n${formatTable(features)}\n`);
    for (const p of problems) console.log(`problem: ${p}`);
    failed ||= problems.length > 0;
  }
  process.exit(failed ? 1 : 0);
}
