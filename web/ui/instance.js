// @ts-check
// Mounted instances. An instance owns one host and one live tree. Every change builds the tree
// anew from a validated config (an update keeps the records that show the same config); the old
// tree stays until the new one is built and is then patched in place (patch.js), so its elements,
// their focus and a tree mounted inside one of them stay. Bars that grew glide from their old
// value and endless CSS animations keep their phase (continuity.js).
import { buildTree, newContext, snapshotOf } from './build.js';
import { assertValid, normalize } from './config.js';
import { glideBars, rememberBars, syncAnimations } from './continuity.js';
import { copyData, dataErrors, deepFreeze, has, isPlainObject } from './data.js';
import { emit } from './events.js';
import { Listeners } from './listeners.js';
import { dropUnusableFocus, putInPlace, shown } from './patch.js';
import { CONFIG_KEYS } from './registry.js';
import { runtimeLocale } from './texts.js';

/** @type {Set<any>} every live instance, for language changes */
const instances = new Set();
/** @type {WeakMap<Element, any>} host -> live instance */
const hostInstances = new WeakMap();

function resolveTarget(target) {
  if (typeof target === 'string') {
    let found = null;
    try {
      found = document.querySelector(target);
    } catch (_) {
      found = null;
    }
    if (!found) throw new TypeError(`Mount target "${target}" was not found.`);
    return found;
  }
  if (typeof Element !== 'undefined' && target instanceof Element) return target;
  throw new TypeError('mount target must be a selector or DOM Element.');
}

class Instance {
  constructor(host) {
    this.host = host;
    this.record = null; // root render record of the live tree
    this.records = []; // every record of the live tree
    this.glides = [];
    this.destroyed = false;
    this.listeners = new Listeners();
    this.listeners.attachTo(host);
    const self = this;
    this.api = Object.freeze({
      get root() {
        return self.record && !self.destroyed ? self.record.root : null;
      },
      update: (patch) => {
        self.update(patch);
        return self.api;
      },
      setState: (state, detail) => {
        self.alive();
        if (detail !== undefined) {
          const errors = dataErrors(detail, 'detail');
          if (errors.length) throw new TypeError(errors.join(' '));
        }
        self.update({ state });
        return self.api;
      },
      send: (name, detail) => {
        self.send(name, detail);
        return self.api;
      },
      destroy: () => self.destroy(),
      getSnapshot: () => {
        self.alive();
        return deepFreeze(snapshotOf(self.record));
      },
    });
  }

  alive() {
    if (this.destroyed) throw new TypeError('MarovaneUI instance is destroyed.');
  }

  /**
   * Drops the live tree's glides and silences its records, except the records in `kept`; the
   * elements stay where they are.
   */
  release(kept = new Set()) {
    for (const cancel of this.glides) cancel();
    for (const record of this.records) {
      if (!kept.has(record)) record.disposed = true;
    }
    this.glides = [];
    this.records = [];
  }

  /**
   * Builds `config` (valid, raw) and patches the current tree toward it; with `reuse`, parts that
   * show the same config are kept whole (see `buildTree`).
   */
  draw(config, reuse = false) {
    const ctx = newContext(runtimeLocale, undefined, reuse);
    const record = buildTree(deepFreeze(normalize(config)), ctx, undefined, reuse ? this.record : undefined);
    const old = this.record ? this.record.root : null;
    const bars = old ? rememberBars(old) : null;
    this.release(ctx.keptRecords);
    if (old && old.parentNode === this.host) {
      // A tree mounted inside this one keeps its elements in the host this tree made.
      const hosts = new Set();
      for (const other of instances) if (other !== this && old.contains(other.host)) hosts.add(other.host);
      if (record.root !== old) putInPlace(old, record.root, ctx, hosts);
      dropUnusableFocus(this.host);
    } else {
      for (const [mark, kept] of ctx.kept) mark.replaceWith(kept.root);
      this.host.replaceChildren(record.root);
    }
    this.record = record;
    this.records = ctx.records;
    try {
      for (const entry of ctx.listeners) this.listeners.add({ ...entry, node: shown(entry.node) });
      for (const after of ctx.afterInsert) after();
    } catch (error) {
      this.destroy();
      throw error;
    }
    syncAnimations(record.root);
    if (bars) this.glides = glideBars(bars, record.root);
  }

  update(patch) {
    this.alive();
    if (!isPlainObject(patch)) throw new TypeError('update patch must be a plain object.');
    const bad = Object.keys(patch).filter((key) => !CONFIG_KEYS.includes(key));
    if (bad.length) throw new TypeError(bad.map((key) => `update.${key} is not allowed.`).join(' '));
    const component = this.record.config.component;
    if (has(patch, 'component') && patch.component !== component) {
      throw new TypeError('An instance component cannot be changed.');
    }
    const next = snapshotOf(this.record);
    for (const key of Object.keys(patch)) {
      if (key === 'props' && isPlainObject(patch.props)) Object.assign(next.props, patch.props);
      else next[key] = patch[key];
    }
    if (component === 'mv-switch') {
      if (patch.state === 'on' || patch.state === 'off') next.props.checked = patch.state === 'on';
      if (isPlainObject(patch.props) && typeof patch.props.checked === 'boolean') {
        next.state = patch.props.checked ? 'on' : 'off';
      }
    }
    assertValid(next);
    this.draw(next, true);
  }

  /** Redraws from the current snapshot (language or dictionary change). */
  redraw() {
    this.alive();
    this.draw(snapshotOf(this.record));
  }

  send(name, detail) {
    this.alive();
    if (typeof name !== 'string' || !/^[a-z][a-zA-Z0-9-]*$/.test(name)) {
      throw new TypeError('Event name must be a declared lower-camel or kebab-case name.');
    }
    const record = this.record;
    if (!record.def.events.includes(name)) {
      throw new TypeError(`Event "${name}" is not declared for ${record.def.name}.`);
    }
    if (detail !== undefined) {
      const errors = dataErrors(detail, 'detail');
      if (errors.length) throw new TypeError(errors.join(' '));
    }
    const command = record.commands[name];
    if (command) command(detail === undefined ? undefined : copyData(detail));
    else emit(record, name, detail === undefined ? null : detail);
  }

  destroy() {
    if (this.destroyed) return;
    this.destroyed = true;
    const root = this.record ? this.record.root : null;
    this.release();
    this.listeners.detach();
    if (root) root.remove();
    if (hostInstances.get(this.host) === this) hostInstances.delete(this.host);
    instances.delete(this);
  }
}

export function mount(target, config) {
  const host = resolveTarget(target);
  assertValid(config);
  const previous = hostInstances.get(host);
  if (previous) previous.destroy();
  const instance = new Instance(host);
  hostInstances.set(host, instance);
  instances.add(instance);
  try {
    instance.draw(config);
  } catch (error) {
    instance.destroy();
    throw error;
  }
  return instance.api;
}

export function redrawAll() {
  let first = null;
  for (const instance of Array.from(instances)) {
    try {
      if (!instance.destroyed) instance.redraw();
    } catch (error) {
      first = first || error;
    }
  }
  if (first) throw first;
}

/** Builds a detached element once; its listeners work but it is never redrawn. */
export function render(config) {
  assertValid(config);
  const ctx = newContext(runtimeLocale, undefined);
  const record = buildTree(deepFreeze(normalize(config)), ctx);
  const listeners = new Listeners();
  listeners.attachTo(record.root);
  for (const entry of ctx.listeners) listeners.add(entry);
  return record.root;
}

export function setLoading(target, busy) {
  const node = resolveTarget(target);
  const flag = busy === true;
  for (const instance of instances) {
    if (instance.host === node || (instance.record && instance.record.root === node)) {
      instance.update({ props: { loading: flag } });
      return;
    }
  }
  if (flag) {
    node.setAttribute('aria-busy', 'true');
    node.setAttribute('data-mv-loading', 'true');
  } else {
    node.removeAttribute('aria-busy');
    node.removeAttribute('data-mv-loading');
  }
}
