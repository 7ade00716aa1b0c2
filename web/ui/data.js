// @ts-check
// Plain data: null, strings, finite numbers, booleans, arrays and objects whose prototype is
// Object.prototype or null. Checks, copies, freezing and equality; nothing here touches the DOM.
import { ICON_SIZES, iconErrors } from './icons.js';

/** @param {unknown} value @returns {value is Record<string, any>} */
export function isPlainObject(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

/** A plain object whose keys are all `en` or `ru`. */
export function isLocalized(value) {
  return isPlainObject(value) && Object.keys(value).every((k) => k === 'en' || k === 'ru');
}

export function isScalarText(value) {
  return (
    typeof value === 'string' ||
    typeof value === 'boolean' ||
    (typeof value === 'number' && Number.isFinite(value))
  );
}

/** Deep copy of plain data (already validated: no cycles, no foreign objects). */
export function copyData(value) {
  if (Array.isArray(value)) return value.map(copyData);
  if (isPlainObject(value)) {
    const out = {};
    for (const key of Object.keys(value)) {
      if (value[key] !== undefined) out[key] = copyData(value[key]);
    }
    return out;
  }
  return value;
}

export function deepFreeze(value) {
  if (value !== null && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const key of Object.keys(value)) deepFreeze(value[key]);
  }
  return value;
}

export function has(object, key) {
  return Object.prototype.hasOwnProperty.call(object, key);
}

/** Plain data equality (both sides valid config data). */
export function sameData(a, b) {
  if (a === b) return true;
  if (Array.isArray(a)) return Array.isArray(b) && a.length === b.length && a.every((x, i) => sameData(x, b[i]));
  if (!isPlainObject(a) || !isPlainObject(b)) return false;
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((k) => has(b, k) && sameData(a[k], b[k]));
}

export function isConfigLike(value) {
  return isPlainObject(value) && !isLocalized(value);
}

const FORBIDDEN_KEYS = new Set([
  'class', 'className', 'classes', 'style', 'css', 'html', 'innerHTML', 'outerHTML',
  'dangerouslySetInnerHTML', 'src', 'path', 'iconPath', 'iconSrc', 'url',
]);

/** Walks a value as data: foreign values, cycles, forbidden keys, nested icons. */
export function dataErrors(value, path, errors = [], seen = new Set()) {
  if (value === null || typeof value === 'string' || typeof value === 'boolean') return errors;
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) errors.push(`${path} must contain serializable data only.`);
    return errors;
  }
  if (typeof value !== 'object') {
    errors.push(`${path} must contain serializable data only.`);
    return errors;
  }
  if (seen.has(value)) {
    errors.push(`${path} must not be circular.`);
    return errors;
  }
  if (!Array.isArray(value) && !isPlainObject(value)) {
    errors.push(`${path} must contain plain objects and arrays only.`);
    return errors;
  }
  seen.add(value);
  if (Array.isArray(value)) {
    value.forEach((item, i) => dataErrors(item, `${path}[${i}]`, errors, seen));
  } else {
    for (const key of Object.keys(value)) {
      const item = value[key];
      if (FORBIDDEN_KEYS.has(key)) {
        errors.push(`${path}.${key} is forbidden.`);
      } else if (key === 'icon' && typeof item !== 'object') {
        errors.push(...iconErrors(item, `${path}.icon`));
      } else if (key === 'iconSize' && !ICON_SIZES.includes(item)) {
        errors.push(`${path}.iconSize must be 16, 18, 20, 22 or 24.`);
      } else {
        dataErrors(item, `${path}.${key}`, errors, seen);
      }
    }
  }
  seen.delete(value);
  return errors;
}
