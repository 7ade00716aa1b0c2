// @ts-check
// The component registry: definitions are deep-frozen data and the registry only ever grows. The
// renderer of a built-in is registered beside it (see build.js); a defined component without one
// is drawn as a plain container of its children.
import { copyData, dataErrors, deepFreeze, isPlainObject } from './data.js';

export const CONFIG_KEYS = ['component', 'props', 'state', 'variant', 'density', 'material', 'children'];

const COMPONENT_NAME = /^mv-[a-z0-9]+(?:-[a-z0-9]+)*$/;

const FAMILIES = [
  'shell', 'action', 'action-group', 'navigation', 'form', 'data', 'feedback', 'overlay',
  'pattern', 'chart', 'icon',
];

/** @type {Map<string, any>} name -> frozen definition */
export const registry = new Map();

const DEFINITION_KEYS = [
  'category', 'variants', 'states', 'densities', 'props', 'events', 'family', 'composite',
  'defaults',
];

function stringList(value, what, name) {
  if (value === undefined) return [];
  if (!Array.isArray(value) || !value.every((v) => typeof v === 'string' && v !== '')) {
    throw new TypeError(`Definition ${what} of "${name}" must be a list of names.`);
  }
  return value.slice();
}

/** Adds one definition; the registry only ever grows. */
export function define(name, definition) {
  if (typeof name !== 'string' || !COMPONENT_NAME.test(name)) {
    throw new TypeError('Component name must be mv- followed by lowercase words joined by hyphens.');
  }
  if (registry.has(name)) throw new TypeError(`Component "${name}" is already defined.`);
  if (!isPlainObject(definition)) throw new TypeError(`Definition of "${name}" must be a plain object.`);
  for (const key of Object.keys(definition)) {
    if (!DEFINITION_KEYS.includes(key)) {
      throw new TypeError(`Definition key "${key}" is not supported for "${name}".`);
    }
  }
  const family = definition.family === undefined ? 'pattern' : definition.family;
  if (!FAMILIES.includes(family)) throw new TypeError(`Definition family of "${name}" is unknown.`);
  const defaults = definition.defaults === undefined ? {} : definition.defaults;
  if (!isPlainObject(defaults) || dataErrors(defaults, 'defaults').length) {
    throw new TypeError(`Definition defaults of "${name}" must be plain data.`);
  }
  const props = stringList(definition.props, 'props', name);
  if (!props.includes('loading')) props.push('loading');
  const def = deepFreeze({
    name,
    category: typeof definition.category === 'string' ? definition.category : family,
    variants: stringList(definition.variants, 'variants', name),
    states: stringList(definition.states, 'states', name),
    densities: stringList(definition.densities, 'densities', name),
    props,
    events: stringList(definition.events, 'events', name),
    family,
    composite: definition.composite === true,
    defaults: copyData(defaults),
  });
  registry.set(name, def);
  return def;
}

export function describe(name) {
  const def = typeof name === 'string' ? registry.get(name) : undefined;
  if (!def) throw new TypeError(`Unknown component "${name}".`);
  return def;
}

export function list() {
  return Object.freeze(Array.from(registry.values()));
}
