// @ts-check
// Config checking. Pure: `configErrors(config, path)` returns every problem of a config tree as a
// text naming its path, in a fixed order, and never throws. Rendering trusts what passed, in the
// normalised form `normalize` gives it.
import { copyData, dataErrors, has, isConfigLike, isLocalized, isPlainObject, isScalarText } from './data.js';
import { ICON_SIZES, iconErrors } from './icons.js';
import { CONFIG_KEYS, registry } from './registry.js';

const BOOLEAN_PROPS = new Set([
  'disabled', 'readonly', 'required', 'checked', 'framed', 'spellcheck', 'loading', 'toggle',
  'pressed', 'multiple', 'dismissible', 'sticky', 'stepper', 'decorative', 'open', 'selected',
]);
const NUMBER_PROPS = new Set([
  'min', 'max', 'step', 'minLength', 'maxLength', 'width', 'height', 'progress', 'columnCount',
  'visibleItems', 'visibleLines', 'size',
]);
const ARRAY_PROPS = new Set(['items', 'segments', 'steps', 'actions', 'widgets', 'columns', 'rows']);
const OBJECT_PROPS = new Set(['control', 'sort', 'chart']);
const APP_LAYOUTS = ['workspace', 'centered', 'window'];
const CARD_LAYOUTS = [
  'stack', 'row', 'grid', 'split', 'profile', 'workspace', 'fact', 'bar', 'inbox', 'queue',
  'thread', 'context',
];
const BACKGROUND_PRESET = /^[a-z0-9-]{1,64}$/;
const BACKGROUND_IMAGE = /^data:image\/(?:png|jpeg|webp);base64,[A-Za-z0-9+/]*={0,2}$/;
const BACKGROUND_IMAGE_MAX = 5600000;

function isBackground(value) {
  if (!isPlainObject(value)) return false;
  if (!Object.keys(value).every((k) => k === 'preset' || k === 'image' || k === 'imageLight')) return false;
  if (typeof value.preset !== 'string' || !BACKGROUND_PRESET.test(value.preset)) return false;
  for (const key of ['image', 'imageLight']) {
    const image = value[key];
    if (image === undefined) continue;
    if (typeof image !== 'string' || image.length > BACKGROUND_IMAGE_MAX) return false;
    if (!BACKGROUND_IMAGE.test(image)) return false;
  }
  return true;
}

/** The prop's own rule; returns its error texts (none when it holds). */
function propRuleErrors(component, name, value, path) {
  if (BOOLEAN_PROPS.has(name)) return typeof value === 'boolean' ? [] : [`${path} must be boolean.`];
  if (name === 'iconSize') {
    return ICON_SIZES.includes(value) ? [] : [`${path} must be a valid number from the icon scale.`];
  }
  if (name === 'transparency') {
    return typeof value === 'number' && value >= 0 && value <= 1 ? [] : [`${path} must be a number from 0 to 1.`];
  }
  if (NUMBER_PROPS.has(name)) {
    return typeof value === 'number' && Number.isFinite(value) ? [] : [`${path} must be a valid number.`];
  }
  if (ARRAY_PROPS.has(name)) return Array.isArray(value) ? [] : [`${path} must be an array.`];
  if (OBJECT_PROPS.has(name)) return isPlainObject(value) ? [] : [`${path} must be a plain object.`];
  if (name === 'value') {
    return isScalarText(value) || Array.isArray(value) ? [] : [`${path} must be scalar or an array.`];
  }
  if (name === 'options') {
    return Array.isArray(value) || isPlainObject(value)
      ? []
      : [`${path} must be an option array or a chart options object.`];
  }
  if (name === 'icon') return iconErrors(value, path);
  if (name === 'layout' && component === 'mv-app') {
    return APP_LAYOUTS.includes(value) ? [] : [`${path} must be ${APP_LAYOUTS.join(', ')}.`];
  }
  if (name === 'layout' && component === 'mv-card') {
    return CARD_LAYOUTS.includes(value) ? [] : [`${path} must be ${CARD_LAYOUTS.join(', ')}.`];
  }
  if (name === 'background' && isPlainObject(value)) {
    return isBackground(value)
      ? []
      : [
          `${path} must be a preset name or {preset, image, imageLight} with PNG, JPEG or WebP data URLs (maximum 4 MB each).`,
        ];
  }
  if (isScalarText(value) || Array.isArray(value) || isPlainObject(value)) return [];
  return [`${path} must contain JSON-serializable component data.`];
}

function childErrors(children, path, errors, seen) {
  const check = (child, childPath) => {
    if (isScalarText(child) || isLocalized(child)) return;
    if (isConfigLike(child) && has(child, 'component')) {
      configErrorsInto(child, childPath, errors, seen);
      return;
    }
    errors.push(`${childPath} must be text, localized text or a component config.`);
  };
  if (Array.isArray(children)) children.forEach((child, i) => check(child, `${path}[${i}]`));
  else check(children, path);
}

function configErrorsInto(config, path, errors, seen) {
  // 1. Shape and keys.
  if (!isPlainObject(config)) {
    errors.push(`${path} must be a plain object.`);
    return;
  }
  if (seen.has(config)) {
    errors.push(`${path} must not be circular.`);
    return;
  }
  for (const key of Object.keys(config)) {
    if (!CONFIG_KEYS.includes(key)) errors.push(`${path}.${key} is not allowed.`);
  }
  // 2. Component.
  const def = typeof config.component === 'string' ? registry.get(config.component) : undefined;
  if (!def) {
    errors.push(`${path}.component "${config.component}" is unknown.`);
    return;
  }
  seen.add(config);
  // 3. Variant, state, density, material.
  const lists = { variant: def.variants, state: def.states, density: def.densities };
  for (const key of ['variant', 'state', 'density']) {
    const value = config[key];
    if (value !== undefined && !lists[key].includes(value)) {
      errors.push(`${path}.${key} "${value}" is not allowed for ${def.name}.`);
    }
  }
  if (config.material !== undefined && config.material !== 'standard' && config.material !== 'ultra') {
    errors.push(`${path}.material must be standard or ultra.`);
  }
  // 4. Props.
  const props = config.props;
  if (props !== undefined && !isPlainObject(props)) {
    errors.push(`${path}.props must be a plain object.`);
  } else if (props !== undefined) {
    for (const name of Object.keys(props)) {
      const propPath = `${path}.props.${name}`;
      if (!def.props.includes(name)) {
        errors.push(`${propPath} is unknown for ${def.name}.`);
        continue;
      }
      const value = props[name];
      if (value === undefined) continue;
      const own = propRuleErrors(def.name, name, value, propPath);
      errors.push(...own);
      // Configs nested in `children` and `control` are checked as configs, not as loose data.
      const nestedConfig =
        name === 'children' || (name === 'control' && isPlainObject(value) && has(value, 'component'));
      if (!own.length && !nestedConfig) dataErrors(value, propPath, errors, seen);
    }
  }
  // 5. Children, given as a key or as a prop.
  if (config.children !== undefined) childErrors(config.children, `${path}.children`, errors, seen);
  if (isPlainObject(props) && props.children !== undefined && def.props.includes('children')) {
    childErrors(props.children, `${path}.props.children`, errors, seen);
  }
  // 6. A control given as a config.
  if (isPlainObject(props) && isPlainObject(props.control) && has(props.control, 'component')) {
    configErrorsInto(props.control, `${path}.props.control`, errors, seen);
  }
  seen.delete(config);
}

/** Every error of a config tree, in order. */
function configErrors(config, path = 'config') {
  const errors = [];
  configErrorsInto(config, path, errors, new Set());
  return errors;
}

export function validate(config) {
  const errors = configErrors(config);
  return Object.freeze({ valid: errors.length === 0, errors: Object.freeze(errors) });
}

export function assertValid(config) {
  const errors = configErrors(config);
  if (errors.length) throw new TypeError(errors.join(' '));
}

/**
 * The normalised copy of a valid config: defaults filled, children as a list, nested configs
 * normalised too. Not frozen here; callers freeze the whole tree.
 */
export function normalize(config) {
  const def = registry.get(config.component);
  const out = { component: def.name };
  out.props = Object.assign(copyData(def.defaults), copyData(config.props || {}));
  if (isPlainObject(out.props.control) && has(out.props.control, 'component')) {
    out.props.control = normalize(out.props.control);
  }
  if (Array.isArray(out.props.children) || isConfigLike(out.props.children)) {
    out.props.children = normalizeChildren(out.props.children);
  }
  const state = config.state !== undefined ? config.state : def.states[0];
  if (state !== undefined) out.state = state;
  const variant =
    config.variant !== undefined ? config.variant : def.variants.includes('default') ? 'default' : undefined;
  if (variant !== undefined) out.variant = variant;
  const density =
    config.density !== undefined
      ? config.density
      : def.densities.includes('default')
        ? 'default'
        : def.densities[0];
  if (density !== undefined) out.density = density;
  if (config.material !== undefined) out.material = config.material;
  out.children = config.children === undefined ? [] : normalizeChildren(config.children);
  return out;
}

function normalizeChildren(children) {
  const items = Array.isArray(children) ? children : [children];
  return items.map((child) => (isConfigLike(child) ? normalize(child) : copyData(child)));
}
