// @ts-check
// Checks for values that come from outside the page (the launch context and the native side's
// events): nothing from there is trusted to have the type it should.

/**
 * A string with at least one character.
 * @param {unknown} value
 * @returns {value is string}
 */
export function isText(value) {
  return typeof value === 'string' && value !== '';
}

/**
 * A number that is neither NaN nor infinite.
 * @param {unknown} value
 * @returns {value is number}
 */
export function isFiniteNumber(value) {
  return typeof value === 'number' && Number.isFinite(value);
}

/**
 * The value when it is an object of any kind, else null.
 * @param {unknown} value
 * @returns {Record<string, any> | null}
 */
export function objectOrNull(value) {
  return value && typeof value === 'object' ? /** @type {Record<string, any>} */ (value) : null;
}
