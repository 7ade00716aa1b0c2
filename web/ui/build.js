// @ts-check
// Building: `buildTree(config, ctx)` turns a normalised, frozen config into elements and one render
// record per component. Records hold what the user changed (`values`, `state`), so that snapshots
// describe what is on screen. A renderer only names its listeners (`listen`); they are served
// from the root the tree is shown in (see listeners.js) once the tree is in place. An update may
// keep an earlier record whole (see `keepable`): the new tree then holds a placeholder where the
// kept record's live element is to stand.
import { copyData, has, isConfigLike, sameData } from './data.js';
import { el } from './elements.js';
import { registry } from './registry.js';
import { isText, resolveText } from './texts.js';

/** @type {Map<string, (record: any, ctx: any) => HTMLElement>} component name -> its renderer */
const renderers = new Map();

/** Gives a defined component its renderer. */
export function useRenderer(name, render) {
  renderers.set(name, render);
}

// States that describe a resting component and get no `is-{state}` class.
const QUIET_STATES = new Set(['default', 'data', 'idle', 'unchecked', 'off', 'closed', 'hidden']);

/**
 * `reuse`: records of the tree shown so far may be kept whole (an update, not a language change).
 * `listeners`: what the new tree's renderers listen for, served once the tree is in place.
 * `before`: new record -> the earlier tree's record at the same place, while building.
 * `kept`: placeholder in the new tree -> the kept record whose element it stands for.
 */
export function newContext(locale, material, reuse = false) {
  return {
    locale,
    material,
    reuse,
    listeners: [],
    records: [],
    afterInsert: [],
    before: new Map(),
    kept: new Map(),
    keptRecords: new Set(),
  };
}

/** A listener of `record` on `node`; silent once the record is disposed. */
export function listen(ctx, record, node, type, handler) {
  record.wired = true;
  ctx.listeners.push({ record, node, type, handler });
}

export function isBlocked(record) {
  const p = record.config.props;
  return p.disabled === true || p.loading === true || record.state === 'disabled' || record.state === 'loading';
}

export function isBusy(record) {
  return record.config.props.loading === true || record.state === 'loading';
}

/** Current value of a prop: what the user changed, else what the config says. */
export function current(record, name) {
  return has(record.values, name) ? record.values[name] : record.config.props[name];
}

/** Nothing the user did shows in this record's tree: its snapshot is its config. */
function untouched(record) {
  if (Object.keys(record.values).length || record.state !== record.config.state || record.root.hidden) return false;
  if (record.control && !untouched(record.control)) return false;
  for (const kid of record.kids.values()) if (!untouched(kid)) return false;
  return true;
}

/** `was` already shows `config` in this language and material, so it can stay as it is. */
function keepable(was, config, locale, material) {
  return (
    was.def.name === config.component &&
    !was.disposed &&
    was.locale === locale &&
    was.material === material &&
    untouched(was) &&
    sameData(was.config, config)
  );
}

function keepRecords(ctx, record) {
  ctx.records.push(record);
  ctx.keptRecords.add(record);
  if (record.control) keepRecords(ctx, record.control);
  for (const kid of record.kids.values()) keepRecords(ctx, kid);
}

/** `was`: the earlier tree's record at this place, kept when it shows the same config. */
export function buildTree(config, ctx, source, was) {
  const def = registry.get(config.component);
  const props = config.props;
  const locale =
    def.name === 'mv-app' && (props.locale === 'en' || props.locale === 'ru') ? props.locale : ctx.locale;
  const material = config.material || ctx.material || 'standard';
  if (ctx.reuse && was && keepable(was, config, locale, material)) {
    keepRecords(ctx, was);
    return was;
  }
  const record = {
    def,
    short: def.name.slice(3),
    config,
    source: source || config, // the config snapshots start from (a field's control differs)
    values: {},
    state: config.state,
    locale,
    material,
    commands: Object.create(null),
    disposed: false,
    root: null,
    kids: new Map(), // "c{i}" (children) or "p{i}" (props.children) -> record
    control: null, // record of a field's control
    placesChildren: false,
    wired: false, // it listens on one of its elements
  };
  ctx.records.push(record);
  if (was) ctx.before.set(record, was);
  const sub = Object.assign({}, ctx, { locale, material });
  const renderer = renderers.get(def.name) || renderContainer;
  const root = renderer(record, sub);
  record.root = root;
  applyRootContract(record, root);
  if (!record.placesChildren) appendChildren(record, root, sub, config.children);
  return record;
}

export function appendChildren(record, container, ctx, children, tag = 'c') {
  const before = ctx.before.get(record);
  (children || []).forEach((child, i) => {
    if (isConfigLike(child)) {
      const kid = buildTree(child, ctx, undefined, before && before.kids.get(tag + i));
      record.kids.set(tag + i, kid);
      if (ctx.keptRecords.has(kid)) {
        const mark = document.createComment('');
        ctx.kept.set(mark, kid);
        container.appendChild(mark);
      } else {
        container.appendChild(kid.root);
      }
    } else {
      container.appendChild(document.createTextNode(resolveText(child, ctx.locale)));
    }
  });
}

function applyRootContract(record, root) {
  const { def, config } = record;
  const props = config.props;
  root.classList.add(def.name);
  if (def.composite) root.classList.add('mv-block');
  if (config.variant !== undefined) root.setAttribute('data-variant', config.variant);
  if (config.density !== undefined) root.setAttribute('data-density', config.density);
  if (config.material !== undefined) root.setAttribute('data-material', config.material);
  if (def.name === 'mv-btn' && config.variant !== undefined) root.classList.add(`mv-btn--${config.variant}`);
  if (def.name === 'mv-status' || def.name === 'mv-alert') {
    root.classList.add(`${def.name}--${config.variant || 'info'}`);
  }
  const state = record.state;
  if (state !== undefined) {
    root.setAttribute('data-state', state);
    if (!QUIET_STATES.has(state)) root.classList.add(`is-${state}`);
  }
  if (isBlocked(record)) {
    root.setAttribute('aria-disabled', 'true');
    const busyButton = def.name === 'mv-btn' && isBusy(record) && props.disabled !== true && state !== 'disabled';
    if (!busyButton && 'disabled' in root) root.disabled = true;
  }
  if (isBusy(record)) root.setAttribute('aria-busy', 'true');
  if (state === 'error') root.setAttribute('aria-invalid', 'true');
  if (typeof props.id === 'string' && props.id !== '') root.id = props.id;
  const label = isText(props.ariaLabel) ? props.ariaLabel : isText(props.ariaMessage) ? props.ariaMessage : undefined;
  if (label !== undefined) root.setAttribute('aria-label', resolveText(label, record.locale));
}

/** Renderer of components without one of their own: a block holding the children. */
function renderContainer(record) {
  return el(record.def.family === 'action' ? 'button' : 'div');
}

/** The snapshot of a record: its config with what the user changed laid over it. */
export function snapshotOf(record) {
  const snap = copyData(record.source);
  snap.props = snap.props || {};
  Object.assign(snap.props, copyData(record.values));
  if (record.state !== undefined) snap.state = record.state;
  for (const [key, kid] of record.kids) {
    const list = key[0] === 'p' ? snap.props.children : snap.children;
    const i = Number(key.slice(1));
    if (Array.isArray(list) && i < list.length) list[i] = snapshotOf(kid);
  }
  if (record.control) snap.props.control = snapshotOf(record.control);
  return snap;
}
