// Config validation: every rule's text and path, collected in order, as one table.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useFixture } from './harness.mjs';

const fixture = useFixture();

// [case, config builder (runs in the page), expected errors]
const CASES = [
  ['not an object', () => 'mv-btn', ['config must be a plain object.']],
  ['undeclared top-level key', () => ({ component: 'mv-btn', color: 'red' }), ['config.color is not allowed.']],
  ['style as a top-level key', () => ({ component: 'mv-btn', style: 'x' }), ['config.style is not allowed.']],
  ['unknown component stops there', () => ({ component: 'mv-nope', variant: 'x' }), ['config.component "mv-nope" is unknown.']],
  [
    'undeclared variant, state, density and material',
    () => ({ component: 'mv-btn', variant: 'huge', state: 'on', density: 'compact', material: 'glass' }),
    [
      'config.variant "huge" is not allowed for mv-btn.',
      'config.state "on" is not allowed for mv-btn.',
      'config.density "compact" is not allowed for mv-btn.',
      'config.material must be standard or ultra.',
    ],
  ],
  ['props not an object', () => ({ component: 'mv-btn', props: ['x'] }), ['config.props must be a plain object.']],
  [
    'undeclared props, style and class among them',
    () => ({ component: 'mv-btn', props: { style: 'x', class: 'y', html: '<b>' } }),
    [
      'config.props.style is unknown for mv-btn.',
      'config.props.class is unknown for mv-btn.',
      'config.props.html is unknown for mv-btn.',
    ],
  ],
  ['flag', () => ({ component: 'mv-btn', props: { disabled: 'yes' } }), ['config.props.disabled must be boolean.']],
  [
    'numbers',
    () => ({ component: 'mv-input', props: { min: '1', max: NaN, step: Infinity } }),
    [
      'config.props.min must be a valid number.',
      'config.props.max must be a valid number.',
      'config.props.step must be a valid number.',
    ],
  ],
  ['icon size', () => ({ component: 'mv-btn', props: { iconSize: 17 } }), ['config.props.iconSize must be a valid number from the icon scale.']],
  ['list', () => ({ component: 'mv-segment', props: { items: {} } }), ['config.props.items must be an array.']],
  ['object', () => ({ component: 'mv-field', props: { control: 'mv-input' } }), ['config.props.control must be a plain object.']],
  ['value', () => ({ component: 'mv-input', props: { value: { a: 1 } } }), ['config.props.value must be scalar or an array.']],
  ['options', () => ({ component: 'mv-select', props: { options: 'a,b' } }), ['config.props.options must be an option array or a chart options object.']],
  ['icon name shape', () => ({ component: 'mv-btn', props: { icon: 'Bad_Icon' } }), ['config.props.icon must be a Lucide icon name.']],
  ['icon outside the catalog', () => ({ component: 'mv-btn', props: { icon: 'bell' } }), ['config.props.icon is not present in window.MAROVANE_LUCIDE_ICONS.']],
  ['empty icon and the brand mark', () => ({ component: 'mv-card', props: { icon: 'google' }, children: [{ component: 'mv-btn', props: { icon: '' } }] }), []],
  ['app layout', () => ({ component: 'mv-app', props: { layout: 'grid' } }), ['config.props.layout must be workspace, centered, window.']],
  [
    'card layout',
    () => ({ component: 'mv-card', props: { layout: 'diagonal' } }),
    ['config.props.layout must be stack, row, grid, split, profile, workspace, fact, bar, inbox, queue, thread, context.'],
  ],
  [
    'background object with a remote picture',
    () => ({ component: 'mv-app', props: { background: { preset: 'gallery-ink-wave', image: 'https://example.com/a.png' } } }),
    ['config.props.background must be a preset name or {preset, image, imageLight} with PNG, JPEG or WebP data URLs (maximum 4 MB each).'],
  ],
  ['background object with a data URL', () => ({ component: 'mv-app', props: { background: { preset: 'ink', image: 'data:image/png;base64,iVBORw0KGgo=' } } }), []],
  ['transparency', () => ({ component: 'mv-app', props: { transparency: 1.5 } }), ['config.props.transparency must be a number from 0 to 1.']],
  ['null text prop', () => ({ component: 'mv-card', props: { title: 'T', body: null } }), ['config.props.body must contain JSON-serializable component data.']],
  ['omitted prop', () => ({ component: 'mv-card', props: { title: 'T', body: undefined } }), []],
  ['function text prop', () => ({ component: 'mv-btn', props: { label: () => 'x' } }), ['config.props.label must contain JSON-serializable component data.']],
  [
    'forbidden keys inside data',
    () => ({ component: 'mv-segment', props: { items: [{ id: 'a', style: 'x', nested: { innerHTML: '<b>', url: 'u' } }] } }),
    [
      'config.props.items[0].style is forbidden.',
      'config.props.items[0].nested.innerHTML is forbidden.',
      'config.props.items[0].nested.url is forbidden.',
    ],
  ],
  ['html in a loose object prop', () => ({ component: 'mv-card', props: { qr: { html: '<svg>' } } }), ['config.props.qr.html is forbidden.']],
  ['function inside data', () => ({ component: 'mv-segment', props: { items: [{ id: 'a', label: () => 1 }] } }), ['config.props.items[0].label must contain serializable data only.']],
  ['foreign object inside data', () => ({ component: 'mv-segment', props: { items: [new Date(0)] } }), ['config.props.items[0] must contain plain objects and arrays only.']],
  [
    'cycle inside data',
    () => {
      const item = { id: 'a' };
      item.self = item;
      return { component: 'mv-segment', props: { items: [item] } };
    },
    ['config.props.items[0].self must not be circular.'],
  ],
  [
    'nested icon and icon size',
    () => ({ component: 'mv-segment', props: { items: [{ id: 'a', icon: 'bell', iconSize: 12 }] } }),
    [
      'config.props.items[0].icon is not present in window.MAROVANE_LUCIDE_ICONS.',
      'config.props.items[0].iconSize must be 16, 18, 20, 22 or 24.',
    ],
  ],
  [
    'children',
    () => ({ component: 'mv-card', children: [42, true, 'text', { en: 'a', ru: 'б' }, null, { foo: 1 }, ['x']] }),
    [
      'config.children[4] must be text, localized text or a component config.',
      'config.children[5] must be text, localized text or a component config.',
      'config.children[6] must be text, localized text or a component config.',
    ],
  ],
  ['single child', () => ({ component: 'mv-card', children: () => 1 }), ['config.children must be text, localized text or a component config.']],
  [
    'nested configs keep their paths',
    () => ({
      component: 'mv-app',
      props: { children: [{ component: 'mv-x' }] },
      children: [{ component: 'mv-card', children: [{ component: 'mv-btn', props: { icon: 'bell' } }] }],
    }),
    [
      'config.children[0].children[0].props.icon is not present in window.MAROVANE_LUCIDE_ICONS.',
      'config.props.children[0].component "mv-x" is unknown.',
    ],
  ],
  [
    'a field control is a config',
    () => ({ component: 'mv-field', props: { control: { component: 'mv-input', props: { className: 'x' }, style: 'y' } } }),
    ['config.props.control.style is not allowed.', 'config.props.control.props.className is unknown for mv-input.'],
  ],
  [
    'all problems at once, in rule order',
    () => ({ component: 'mv-btn', color: 1, variant: 'x', props: { disabled: 1, icon: 'bell' }, children: [null] }),
    [
      'config.color is not allowed.',
      'config.variant "x" is not allowed for mv-btn.',
      'config.props.disabled must be boolean.',
      'config.props.icon is not present in window.MAROVANE_LUCIDE_ICONS.',
      'config.children[0] must be text, localized text or a component config.',
    ],
  ],
];

test('validate reports every error with its path, in order', async () => {
  const page = await fixture.open();
  for (const [name, build, expected] of CASES) {
    const result = await page.evaluate(`(() => {
      const r = MarovaneUI.validate((${build.toString()})());
      return { valid: r.valid, errors: r.errors, frozen: Object.isFrozen(r) && Object.isFrozen(r.errors) };
    })()`);
    assert.deepEqual(result.errors, expected, name);
    assert.equal(result.valid, expected.length === 0, name);
    assert.ok(result.frozen, name);
  }
});

test('mount throws all errors joined and leaves the host empty', async () => {
  const page = await fixture.open();
  const outcome = await page.evaluate(() => {
    const attempt = (config) => {
      try {
        MarovaneUI.mount('#host', config);
        return null;
      } catch (error) {
        return { type: error.constructor.name, message: error.message };
      }
    };
    return {
      icon: attempt({ component: 'mv-btn', props: { icon: 'bell' } }),
      two: attempt({ component: 'mv-btn', color: 'red', props: { style: 'x' } }),
      children: document.getElementById('host').childNodes.length,
    };
  });
  assert.deepEqual(outcome.icon, {
    type: 'TypeError',
    message: 'config.props.icon is not present in window.MAROVANE_LUCIDE_ICONS.',
  });
  assert.equal(outcome.two.message, 'config.color is not allowed. config.props.style is unknown for mv-btn.');
  assert.equal(outcome.children, 0);
});
