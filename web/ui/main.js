// @ts-check
/*
 * Marovane design-system runtime.
 *
 * Turns component configs (plain data) into DOM trees, keeps mounted trees live, redraws them
 * without visible seams and reports user actions as `mv:{short}:{event}` DOM events. It installs
 * exactly one global, window.MarovaneUI. Text reaches the DOM only as text nodes.
 *
 * The modules, each with its own contract:
 *   data, icons, registry, config   plain data, icon names, the registry, config checking
 *   texts                           built-in texts, the runtime language, text resolution
 *   elements, build                 making elements; config -> element tree + render records
 *   components/*                    the renderers of the twelve built-in components
 *   controls                        what the form controls share
 *   events, listeners               envelopes and dispatch; one listener per type and root
 *   patch, continuity, instance     the update core, bar glides and spinner phase, mounted instances
 *   loading                         a config shown busy
 *   pointer-focus, hints            pointer-versus-keyboard focus, the shared hover hint
 *
 * No module touches the document while it loads: this one checks for it first.
 */
import * as alert from './components/alert.js';
import * as app from './components/app.js';
import * as button from './components/button.js';
import * as card from './components/card.js';
import * as field from './components/field.js';
import * as inputGroup from './components/input-group.js';
import * as input from './components/input.js';
import * as progress from './components/progress.js';
import * as segment from './components/segment.js';
import * as select from './components/select.js';
import * as status from './components/status.js';
import * as toggle from './components/switch.js';
import { useRenderer } from './build.js';
import { validate } from './config.js';
import { icon } from './elements.js';
import { watchHints } from './hints.js';
import { mount, redrawAll, render, setLoading } from './instance.js';
import { loading } from './loading.js';
import { watchPointerFocus } from './pointer-focus.js';
import { define, describe, list } from './registry.js';
import { applyOptions, runtimeLocale } from './texts.js';

if (typeof document === 'undefined' || !document || typeof window === 'undefined') {
  throw new TypeError('MarovaneUI requires a DOM document.');
}
if (typeof window.MarovaneUI !== 'undefined') {
  throw new TypeError('window.MarovaneUI is already installed.');
}

// The built-ins, in the order `list()` gives them.
for (const component of [app, card, button, field, input, inputGroup, segment, toggle, select, progress, status, alert]) {
  define(component.name, component.definition);
  useRenderer(component.name, component.render);
}

watchPointerFocus();
watchHints();

function configure(options) {
  applyOptions(options);
  redrawAll();
}

function setLocale(locale) {
  if (locale === runtimeLocale) return;
  configure({ locale });
}

// Installed once, enumerable, read-only, frozen.
const MarovaneUI = Object.freeze({
  mount,
  setLocale,
  configure,
  validate,
  render,
  define,
  describe,
  list,
  icon,
  loading,
  setLoading,
});
Object.defineProperty(window, 'MarovaneUI', {
  value: MarovaneUI,
  enumerable: true,
  writable: false,
  configurable: false,
});
