// @ts-check
// The building blocks of the card's config, for the design-system runtime. Entries that are
// undefined, null or false are dropped, so a missing line is left out of a config instead of
// being passed as an empty value.
import { TEXTS, fill } from './texts.js';

/**
 * @param {Array<any>} list
 */
export function present(list) {
  return list.filter((entry) => entry !== undefined && entry !== null && entry !== false);
}

/**
 * The props without those that are undefined.
 * @param {Record<string, any>} props
 */
export function defined(props) {
  /** @type {Record<string, any>} */
  const out = {};
  for (const key of Object.keys(props)) if (props[key] !== undefined) out[key] = props[key];
  return out;
}

/**
 * The screen's card; a card without a body line has no body prop at all.
 * @param {string} icon
 * @param {any} title
 * @param {any} body
 * @param {Array<any>} children
 */
export function card(icon, title, body, children) {
  return {
    component: 'mv-card',
    props: defined({ id: 'installer-card', framed: true, icon, title, body }),
    children: present(children),
  };
}

/**
 * Unframed children side by side.
 * @param {Array<any>} children
 */
export function row(children) {
  return {
    component: 'mv-card',
    props: { framed: false, layout: 'row' },
    children: present(children),
  };
}

/**
 * A button with the id installer-{action}.
 * @param {string} action
 * @param {any} text
 * @param {string} icon
 * @param {string} variant
 * @param {Record<string, any>} [extra]
 */
export function button(action, text, icon, variant, extra) {
  return {
    component: 'mv-btn',
    variant,
    props: defined(
      Object.assign({ id: 'installer-' + action, message: text, icon, action }, extra),
    ),
  };
}

/**
 * @param {any} message
 * @param {any} description  left out when empty
 * @param {string} icon
 * @param {string} [variant]
 * @param {string} [id]
 */
export function status(message, description, icon, variant, id) {
  return {
    component: 'mv-status',
    variant: variant || 'info',
    props: defined({ id, message, description: description || undefined, icon }),
  };
}

/**
 * The card's body in install mode: which of the two steps this screen is. Update mode has none.
 * @param {{mode: string, screen: string}} state
 */
export function stepLine(state) {
  if (state.mode === 'update') return undefined;
  return fill(TEXTS.step, { n: state.screen === 'options' ? 1 : 2, count: 2 });
}
