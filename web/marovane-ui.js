// @ts-check
/*
 * Marovane design-system runtime.
 *
 * Turns component configs (plain data) into DOM trees, keeps mounted trees live, redraws them
 * without visible seams and reports user actions as `mv:{short}:{event}` DOM events. It installs
 * exactly one global, window.MarovaneUI. Text reaches the DOM only as text nodes.
 *
 * Sections, each with its own contract:
 *   1. Data helpers        pure checks and copies of plain data
 *   2. Catalogue           built-in texts, icon sizes, the component registry
 *   3. Validation          pure: config -> list of error texts with paths
 *   4. Localisation        runtime language, message dictionaries, text resolution
 *   5. Building            normalised config -> element tree + render records
 *   6. Components          the renderers of the twelve built-in components
 *   7. Events              envelopes and dispatch from render records
 *   8. Redrawing           mounted instances, update, continuity across redraws
 *   9. Focus and hints     pointer-versus-keyboard focus, the shared hover hint
 *  10. Public object       window.MarovaneUI
 */
(function () {
  'use strict';

  if (typeof document === 'undefined' || !document || typeof window === 'undefined') {
    throw new TypeError('MarovaneUI requires a DOM document.');
  }
  if (typeof window.MarovaneUI !== 'undefined') {
    throw new TypeError('window.MarovaneUI is already installed.');
  }

  // ---------------------------------------------------------------------------------------------
  // 1. Data helpers. Plain data is null, strings, finite numbers, booleans, arrays and objects
  // whose prototype is Object.prototype or null. Nothing here touches the DOM.
  // ---------------------------------------------------------------------------------------------

  /** @param {unknown} value @returns {value is Record<string, any>} */
  function isPlainObject(value) {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
    const proto = Object.getPrototypeOf(value);
    return proto === Object.prototype || proto === null;
  }

  /** A plain object whose keys are all `en` or `ru`. */
  function isLocalized(value) {
    return isPlainObject(value) && Object.keys(value).every((k) => k === 'en' || k === 'ru');
  }

  function isScalarText(value) {
    return (
      typeof value === 'string' ||
      typeof value === 'boolean' ||
      (typeof value === 'number' && Number.isFinite(value))
    );
  }

  /** Deep copy of plain data (already validated: no cycles, no foreign objects). */
  function copyData(value) {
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

  function deepFreeze(value) {
    if (value !== null && typeof value === 'object' && !Object.isFrozen(value)) {
      Object.freeze(value);
      for (const key of Object.keys(value)) deepFreeze(value[key]);
    }
    return value;
  }

  function frozenCopy(value) {
    return deepFreeze(copyData(value));
  }

  function has(object, key) {
    return Object.prototype.hasOwnProperty.call(object, key);
  }

  // ---------------------------------------------------------------------------------------------
  // 2. Catalogue. The built-in texts (COPY), the icon scale and the registry of definitions.
  // Definitions are deep-frozen data; the renderer of a built-in lives in RENDERERS (section 6),
  // a defined component without one is drawn as a plain container of its children.
  // ---------------------------------------------------------------------------------------------

  const COPY = deepFreeze({
    action: { en: 'Continue', ru: 'Продолжить' },
    loading: { en: 'Loading…', ru: 'Загрузка…' },
    idle: { en: 'Not started', ru: 'Не начато' },
    running: { en: 'In progress', ru: 'Выполняется' },
    success: { en: 'Completed', ru: 'Готово' },
    warning: { en: 'Needs attention', ru: 'Требует внимания' },
    danger: { en: 'Stopped with an error', ru: 'Остановлено с ошибкой' },
    field: { en: 'Value', ru: 'Значение' },
    invalid: { en: 'Check the value', ru: 'Проверьте значение' },
    copy: { en: 'Copy', ru: 'Копировать' },
    copied: { en: 'Copied', ru: 'Скопировано' },
    copyError: { en: 'Copy failed', ru: 'Не удалось скопировать' },
    navigation: { en: 'Navigation', ru: 'Навигация' },
    empty: { en: 'No items', ru: 'Нет элементов' },
    dismiss: { en: 'Dismiss', ru: 'Закрыть' },
  });

  const CONFIG_KEYS = ['component', 'props', 'state', 'variant', 'density', 'material', 'children'];
  const ICON_SIZES = [16, 18, 20, 22, 24];
  const DEFAULT_ICON_SIZE = 20;
  const ICON_NAME = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;
  const COMPONENT_NAME = /^mv-[a-z0-9]+(?:-[a-z0-9]+)*$/;
  const BRAND_ICONS = ['google'];
  const FAMILIES = [
    'shell', 'action', 'action-group', 'navigation', 'form', 'data', 'feedback', 'overlay',
    'pattern', 'chart', 'icon',
  ];
  const FORBIDDEN_KEYS = new Set([
    'class', 'className', 'classes', 'style', 'css', 'html', 'innerHTML', 'outerHTML',
    'dangerouslySetInnerHTML', 'src', 'path', 'iconPath', 'iconSrc', 'url',
  ]);
  // Components whose own job is to show progress; `loading(config)` leaves them alone.
  const LOADING_INDICATORS = new Set(['mv-loading-state', 'mv-skeleton', 'mv-progress', 'mv-table-state']);
  // States that describe a resting component and get no `is-{state}` class.
  const QUIET_STATES = new Set(['default', 'data', 'idle', 'unchecked', 'off', 'closed', 'hidden']);

  /** @type {Map<string, any>} name -> frozen definition */
  const registry = new Map();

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
  function define(name, definition) {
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

  function describe(name) {
    const def = typeof name === 'string' ? registry.get(name) : undefined;
    if (!def) throw new TypeError(`Unknown component "${name}".`);
    return def;
  }

  function list() {
    return Object.freeze(Array.from(registry.values()));
  }

  /** The icon names a page may use: its catalog plus the brand marks. */
  function iconCatalog() {
    const names = window.MAROVANE_LUCIDE_ICONS;
    return Array.isArray(names) ? names.concat(BRAND_ICONS) : BRAND_ICONS;
  }

  // ---------------------------------------------------------------------------------------------
  // 3. Validation. Pure: `configErrors(config, path)` returns every problem of a config tree as a
  // text naming its path, in a fixed order, and never throws. Rendering trusts what passed.
  // ---------------------------------------------------------------------------------------------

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

  function iconErrors(value, path) {
    if (value === '') return [];
    if (typeof value !== 'string' || !ICON_NAME.test(value)) return [`${path} must be a Lucide icon name.`];
    if (!iconCatalog().includes(value)) return [`${path} is not present in window.MAROVANE_LUCIDE_ICONS.`];
    return [];
  }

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

  /** Walks a value as data: foreign values, cycles, forbidden keys, nested icons. */
  function dataErrors(value, path, errors = [], seen = new Set()) {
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

  function isConfigLike(value) {
    return isPlainObject(value) && !isLocalized(value);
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

  function validate(config) {
    const errors = configErrors(config);
    return Object.freeze({ valid: errors.length === 0, errors: Object.freeze(errors) });
  }

  function assertValid(config) {
    const errors = configErrors(config);
    if (errors.length) throw new TypeError(errors.join(' '));
  }

  /**
   * The normalised copy of a valid config: defaults filled, children as a list, nested configs
   * normalised too. Not frozen here; callers freeze the whole tree.
   */
  function normalize(config) {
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

  // ---------------------------------------------------------------------------------------------
  // 4. Localisation. One runtime language (initially `en`) and a message dictionary per language.
  // `resolveText` turns any text value into the string shown in a given language; it never
  // produces markup.
  // ---------------------------------------------------------------------------------------------

  const LOCALES = ['en', 'ru'];
  let runtimeLocale = 'en';
  const messages = { en: Object.create(null), ru: Object.create(null) };

  function resolveText(value, locale) {
    if (value === undefined || value === null) return '';
    if (typeof value === 'string') {
      const own = messages[locale];
      if (own && has(own, value)) return own[value];
      if (has(messages.en, value)) return messages.en[value];
      return value;
    }
    if (typeof value === 'number' || typeof value === 'boolean') return String(value);
    if (isLocalized(value)) {
      const entry = has(value, locale) ? value[locale] : has(value, 'en') ? value.en : value.ru;
      return entry === undefined || entry === null ? '' : String(entry);
    }
    return '';
  }

  function copyText(key, locale) {
    return COPY[key][locale] || COPY[key].en;
  }

  function isText(value) {
    return value !== undefined && value !== null && value !== '' && (isScalarText(value) || isLocalized(value));
  }

  function checkConfigureOptions(options) {
    if (!isPlainObject(options)) throw new TypeError('configure options must be a plain object.');
    for (const key of Object.keys(options)) {
      if (key !== 'locale' && key !== 'messages') throw new TypeError(`Unknown configure option "${key}".`);
    }
    if (has(options, 'locale') && !LOCALES.includes(options.locale)) {
      throw new TypeError('Locale must be "en" or "ru".');
    }
    if (has(options, 'messages')) {
      const given = options.messages;
      if (!isPlainObject(given)) throw new TypeError('messages must be a plain object.');
      for (const lang of Object.keys(given)) {
        const dict = given[lang];
        const ok =
          LOCALES.includes(lang) &&
          isPlainObject(dict) &&
          Object.keys(dict).every((k) => typeof dict[k] === 'string');
        if (!ok) throw new TypeError('messages supports plain string dictionaries for en and ru only.');
      }
    }
  }

  function configure(options) {
    checkConfigureOptions(options);
    if (has(options, 'locale')) runtimeLocale = options.locale;
    if (has(options, 'messages')) {
      for (const lang of Object.keys(options.messages)) Object.assign(messages[lang], options.messages[lang]);
    }
    redrawAll();
  }

  function setLocale(locale) {
    if (locale === runtimeLocale) return;
    configure({ locale });
  }

  // ---------------------------------------------------------------------------------------------
  // 5. Building. `buildTree(config, ctx)` turns a normalised, frozen config into elements and one
  // render record per component. Records hold what the user changed (`values`, `state`), so that
  // snapshots describe what is on screen. Listeners are only collected here (`ctx.attachments`);
  // they are attached once the tree is in the document, and each returns its own detachment, kept
  // on its record. An update may keep an earlier record whole (see `keepable`): the new tree then
  // holds a placeholder where the kept record's live element is to stand.
  // ---------------------------------------------------------------------------------------------

  const FOCUSABLE = 'input, textarea, select, button, a[href], [tabindex]';
  const TEXT_INPUT_TYPES = new Set(['text', 'password', 'search', 'email', 'url', 'tel']);
  let autoId = 0;

  /**
   * `reuse`: records of the tree being replaced may be kept (an update, not a language change).
   * `before`: new record -> the replaced tree's record at the same place, while building.
   * `kept`: placeholder in the new tree -> the kept record whose element it stands for.
   */
  function newContext(locale, material, reuse = false) {
    return {
      locale,
      material,
      reuse,
      attachments: [],
      records: [],
      afterInsert: [],
      before: new Map(),
      kept: new Map(),
      keptRecords: new Set(),
    };
  }

  function el(tag, className) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    return node;
  }

  function textEl(tag, className, value, locale) {
    const node = el(tag, className);
    node.textContent = resolveText(value, locale);
    return node;
  }

  function visuallyHidden(node) {
    node.classList.add('mv-visually-hidden');
    const s = node.style;
    s.position = 'absolute';
    s.width = '1px';
    s.height = '1px';
    s.margin = '-1px';
    s.padding = '0';
    s.overflow = 'hidden';
    s.clip = 'rect(0 0 0 0)';
    s.whiteSpace = 'nowrap';
    s.border = '0';
    return node;
  }

  /** One icon image; `label` names it for assistive technology, otherwise it is hidden. */
  function iconImage(name, size, label, locale) {
    const img = el('img', 'mv-icon-image');
    img.src = `assets/icons/${name}.svg`;
    img.width = size;
    img.height = size;
    img.draggable = false;
    const text = label === undefined ? '' : resolveText(label, locale);
    img.alt = text;
    if (!text) img.setAttribute('aria-hidden', 'true');
    return img;
  }

  /** Listener collected for attachment after insertion; silent once the record is disposed. */
  function listen(ctx, record, target, type, handler) {
    record.wired = true;
    ctx.attachments.push(() => {
      const wrapped = (event) => {
        if (!record.disposed) handler(event);
      };
      target.addEventListener(type, wrapped);
      record.detachers.push(() => target.removeEventListener(type, wrapped));
    });
  }

  function isBlocked(record) {
    const p = record.config.props;
    return p.disabled === true || p.loading === true || record.state === 'disabled' || record.state === 'loading';
  }

  function isBusy(record) {
    return record.config.props.loading === true || record.state === 'loading';
  }

  /** Current value of a prop: what the user changed, else what the config says. */
  function current(record, name) {
    return has(record.values, name) ? record.values[name] : record.config.props[name];
  }

  /** Plain data equality (both sides valid config data). */
  function sameData(a, b) {
    if (a === b) return true;
    if (Array.isArray(a)) return Array.isArray(b) && a.length === b.length && a.every((x, i) => sameData(x, b[i]));
    if (!isPlainObject(a) || !isPlainObject(b)) return false;
    const keys = Object.keys(a);
    return keys.length === Object.keys(b).length && keys.every((k) => has(b, k) && sameData(a[k], b[k]));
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

  /** `was`: the replaced tree's record at this place, kept when it shows the same config. */
  function buildTree(config, ctx, source, was) {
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
      wired: false, // a listener is attached to one of its elements
      detachers: [],
    };
    ctx.records.push(record);
    if (was) ctx.before.set(record, was);
    const sub = Object.assign({}, ctx, { locale, material });
    const renderer = RENDERERS[def.name] || renderContainer;
    const root = renderer(record, sub);
    record.root = root;
    applyRootContract(record, root);
    if (!record.placesChildren) appendChildren(record, root, sub, config.children);
    return record;
  }

  function appendChildren(record, container, ctx, children, tag = 'c') {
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
  function snapshotOf(record) {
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

  // ---------------------------------------------------------------------------------------------
  // 6. Components. One renderer per built-in: (record, ctx) -> root element. A renderer creates
  // its parts, places children itself when it sets `record.placesChildren`, collects listeners
  // through `listen` and registers commands in `record.commands`. The root contract (classes,
  // data attributes, ARIA, id) is applied by `buildTree` afterwards.
  // ---------------------------------------------------------------------------------------------

  const FEEDBACK_MARKS = {
    info: 'info',
    'circle-check': 'success',
    'triangle-alert': 'warning',
    'circle-alert': 'danger',
    'loader-circle': 'loading',
  };
  const INPUT_TYPES = new Set([
    'text', 'password', 'search', 'email', 'url', 'tel', 'number', 'date', 'time',
    'datetime-local', 'month', 'week',
  ]);
  const percentFormats = new Map();

  function formatPercent(fraction, locale) {
    let format = percentFormats.get(locale);
    if (!format) {
      format = new Intl.NumberFormat(locale === 'ru' ? 'ru-RU' : 'en-US', {
        style: 'percent',
        maximumFractionDigits: 1,
      });
      percentFormats.set(locale, format);
    }
    return format.format(fraction);
  }

  /** The value a form control reports: checked flag, selected list, number, or text. */
  function controlValue(control) {
    if (control instanceof HTMLInputElement) {
      if (control.type === 'checkbox' || control.type === 'radio') return control.checked;
      if (control.type === 'number') return Number.isFinite(control.valueAsNumber) ? control.valueAsNumber : null;
      return control.value;
    }
    if (control instanceof HTMLSelectElement && control.multiple) {
      return Array.from(control.selectedOptions, (option) => option.value);
    }
    return 'value' in control ? control.value : null;
  }

  function controlValid(control) {
    return typeof control.checkValidity === 'function' ? control.checkValidity() : true;
  }

  function accessibleName(props) {
    for (const key of ['ariaMessage', 'ariaLabel', 'label']) if (isText(props[key])) return props[key];
    return undefined;
  }

  /** Native attributes shared by the text-like inputs. */
  function applyInputProps(record, input, props) {
    const locale = record.locale;
    if (typeof props.name === 'string') input.name = props.name;
    const value = current(record, 'value');
    if (value !== undefined && value !== null) input.value = Array.isArray(value) ? value.join(',') : String(value);
    if (isText(props.placeholder)) input.placeholder = resolveText(props.placeholder, locale);
    if (props.readonly === true) input.readOnly = true;
    if (props.required === true) input.required = true;
    if (isBlocked(record)) input.disabled = true;
    for (const key of ['min', 'max', 'step']) if (props[key] !== undefined) input.setAttribute(key, String(props[key]));
    if (typeof props.minLength === 'number') input.setAttribute('minlength', String(props.minLength));
    if (typeof props.maxLength === 'number') input.setAttribute('maxlength', String(props.maxLength));
    if (typeof props.pattern === 'string') input.setAttribute('pattern', props.pattern);
    if (typeof props.autocomplete === 'string') input.setAttribute('autocomplete', props.autocomplete);
    if (typeof props.inputMode === 'string') input.setAttribute('inputmode', props.inputMode);
    if (typeof props.spellcheck === 'boolean') input.spellcheck = props.spellcheck;
    input.setAttribute('aria-label', resolveText(accessibleName(props) ?? COPY.field, locale));
    if (isText(props.description)) input.setAttribute('aria-description', resolveText(props.description, locale));
    applyValidity(record, input, props);
  }

  function applyValidity(record, control, props) {
    if (isText(props.error)) {
      control.setCustomValidity(resolveText(props.error, record.locale));
      control.setAttribute('aria-invalid', 'true');
    } else if (record.state === 'error') {
      control.setCustomValidity(copyText('invalid', record.locale));
      control.setAttribute('aria-invalid', 'true');
    }
  }

  /** Wires `input`/`change`/`blur` reports of a value control; silent while blocked or read-only. */
  function reportValues(ctx, record, control, events) {
    const silent = () => isBlocked(record) || record.config.props.readonly === true;
    const report = (name) => () => {
      if (silent()) return;
      record.values.value = controlValue(control);
      emit(record, name, { value: record.values.value, valid: controlValid(control) });
    };
    if (events.includes('input')) listen(ctx, record, control, 'input', report('input'));
    if (events.includes('change')) listen(ctx, record, control, 'change', report('change'));
    if (events.includes('blur')) listen(ctx, record, control, 'blur', report('blur'));
  }

  function renderApp(record, ctx) {
    const { props } = record.config;
    const root = el('div');
    const sidebar =
      props.sidebar === 'expanded' || props.sidebar === 'collapsed'
        ? props.sidebar
        : record.config.variant || 'expanded';
    root.setAttribute('data-sidebar', sidebar);
    if (typeof props.theme === 'string') root.setAttribute('data-theme', props.theme);
    root.lang = record.locale;
    root.setAttribute('data-layout', props.layout || 'workspace');
    const preset = isPlainObject(props.background) ? props.background.preset : props.background;
    if (typeof preset === 'string' && preset !== '') root.setAttribute('data-liquid-bg', preset);
    if (typeof props.transparency === 'number') {
      root.style.setProperty('--mv-transparency', String(props.transparency));
    }
    const main = el('main', 'mv-main');
    record.placesChildren = true;
    if (props.children !== undefined) {
      appendChildren(record, main, ctx, Array.isArray(props.children) ? props.children : [props.children], 'p');
    }
    appendChildren(record, main, ctx, record.config.children);
    root.appendChild(main);
    return root;
  }

  function renderCard(record, ctx) {
    const { props } = record.config;
    const locale = record.locale;
    const root = el('article');
    root.setAttribute('data-framed', props.framed === false ? 'false' : 'true');
    const layout = props.layout || 'stack';
    root.setAttribute('data-layout', layout);
    if (props.sticky === true) root.setAttribute('data-sticky', 'true');
    if (typeof props.icon === 'string' && props.icon !== '') {
      const icon = iconImage(props.icon, 20, undefined, locale);
      icon.classList.add('mv-card__icon');
      root.appendChild(icon);
    }
    if (isText(props.title)) {
      const title = textEl('h3', 'mv-card__title', props.title, locale);
      if (typeof props.id === 'string' && props.id !== '') {
        title.id = `${props.id}-title`;
        // A page may move focus to the title when the card replaces another one.
        title.tabIndex = -1;
        root.setAttribute('aria-labelledby', title.id);
      }
      root.appendChild(title);
    }
    const value = current(record, 'value');
    if (isText(value)) root.appendChild(textEl('div', 'mv-card__value', value, locale));
    const meta = isText(props.body) ? props.body : props.meta;
    if (isText(meta)) root.appendChild(textEl('p', 'mv-card__meta', meta, locale));
    record.placesChildren = true;
    if (record.config.children.length) {
      const content = el('div', 'mv-card__content');
      content.setAttribute('data-layout', layout);
      content.setAttribute('data-columns', String(typeof props.columnCount === 'number' ? props.columnCount : 2));
      appendChildren(record, content, ctx, record.config.children);
      root.appendChild(content);
    }
    if (isText(props.footer)) root.appendChild(textEl('footer', 'mv-card__footer', props.footer, locale));
    return root;
  }

  function renderButton(record, ctx) {
    const { props } = record.config;
    const locale = record.locale;
    const root = el('button');
    root.type = props.type === 'submit' || props.type === 'reset' ? props.type : 'button';
    const size = typeof props.iconSize === 'number' ? props.iconSize : 18;
    if (isBusy(record)) {
      const spinner = iconImage('loader-circle', size, undefined, locale);
      spinner.classList.add('mv-btn__spinner');
      root.appendChild(spinner);
    } else if (typeof props.icon === 'string' && props.icon !== '') {
      root.appendChild(iconImage(props.icon, size, undefined, locale));
    }
    const label = [props.label, props.message, props.title, props.value].find(isText);
    root.appendChild(textEl('span', 'mv-btn__label', label ?? COPY.action, locale));
    if (isBusy(record)) root.appendChild(visuallyHidden(textEl('span', '', COPY.loading, locale)));
    if (props.toggle === true) root.setAttribute('aria-pressed', current(record, 'pressed') === true ? 'true' : 'false');
    listen(ctx, record, root, 'click', (event) => {
      if (isBlocked(record)) {
        event.preventDefault();
        return;
      }
      if (props.toggle === true) {
        record.values.pressed = current(record, 'pressed') !== true;
        root.setAttribute('aria-pressed', String(record.values.pressed));
      }
      emit(record, 'activate', {
        value: props.value === undefined ? null : props.value,
        action: props.action === undefined ? null : props.action,
      });
    });
    return root;
  }

  const FIELD_INHERITED = ['required', 'disabled', 'readonly', 'error'];

  function renderField(record, ctx) {
    const { props } = record.config;
    const locale = record.locale;
    const root = el('div');
    const given = isConfigLike(props.control) ? props.control : normalize({ component: 'mv-input' });
    const control = copyData(given);
    const controlDef = registry.get(control.component);
    for (const key of FIELD_INHERITED) {
      if (props[key] !== undefined && controlDef.props.includes(key) && control.props[key] === undefined) {
        control.props[key] = props[key];
      }
    }
    if (
      isText(props.label) &&
      controlDef.props.includes('label') &&
      control.props.label === undefined &&
      accessibleName(control.props) === undefined
    ) {
      control.props.label = props.label;
    }
    if (typeof control.props.id !== 'string' || control.props.id === '') {
      control.props.id = typeof props.id === 'string' && props.id !== '' ? `${props.id}-control` : `mv-auto-${++autoId}`;
    }
    const kid = buildTree(deepFreeze(control), ctx, given);
    record.control = kid;
    const target = kid.focusTarget || kid.root;
    if (!target.id) target.id = `${kid.root.id}-input`;
    if (isText(props.label)) {
      const label = textEl('label', 'mv-field__label', props.label, locale);
      label.htmlFor = target.id;
      root.appendChild(label);
    }
    root.appendChild(kid.root);
    let note = null;
    if (isText(props.error)) {
      note = textEl('div', 'mv-field__error', props.error, locale);
      note.setAttribute('role', 'alert');
    } else if (isText(props.description)) {
      note = textEl('div', 'mv-field__help', props.description, locale);
    }
    if (note) {
      note.id = `${target.id}-note`;
      const before = target.getAttribute('aria-describedby');
      target.setAttribute('aria-describedby', before ? `${before} ${note.id}` : note.id);
      root.appendChild(note);
    }
    const silent = () => isBlocked(record) || props.readonly === true;
    listen(ctx, record, root, 'change', () => {
      if (!silent()) emit(record, 'change', { value: controlValue(target) });
    });
    listen(ctx, record, root, 'focusout', (event) => {
      if (silent() || root.contains(/** @type {Node} */ (event.relatedTarget))) return;
      emit(record, 'blur', { value: controlValue(target), valid: controlValid(target) });
    });
    return root;
  }

  function renderInput(record, ctx) {
    const { props } = record.config;
    const input = el('input');
    input.type = INPUT_TYPES.has(props.type) ? props.type : 'text';
    applyInputProps(record, input, props);
    record.placesChildren = true; // an input holds no children
    reportValues(ctx, record, input, ['input', 'change', 'blur']);
    if (record.state === 'focus') ctx.afterInsert.push(() => input.focus({ preventScroll: true }));
    return input;
  }

  const GROUP_TYPES = { secret: 'password', number: 'number', date: 'date', time: 'time', search: 'search', copy: 'text' };

  function renderInputGroup(record, ctx) {
    const { props, variant } = record.config;
    const locale = record.locale;
    const root = el('div');
    const input = el('input', 'mv-input');
    input.type = GROUP_TYPES[variant] || (INPUT_TYPES.has(props.type) ? props.type : 'text');
    applyInputProps(record, input, props);
    root.appendChild(input);
    record.focusTarget = input;
    reportValues(ctx, record, input, ['input', 'change']);
    const status = visuallyHidden(el('div', 'mv-input-group__status'));
    status.setAttribute('role', 'status');
    status.setAttribute('aria-live', 'polite');
    const iconName = variant === 'copy' ? 'copy' : typeof props.icon === 'string' && props.icon !== '' ? props.icon : '';
    if (iconName) {
      const button = el('button', 'mv-icon-btn mv-input-group__action');
      button.type = 'button';
      const size = typeof props.iconSize === 'number' ? props.iconSize : 18;
      button.appendChild(iconImage(iconName, size, undefined, locale));
      const name = isText(props.actionMessage) ? props.actionMessage : variant === 'copy' ? COPY.copy : undefined;
      if (name !== undefined) button.setAttribute('aria-label', resolveText(name, locale));
      if (isBlocked(record)) button.disabled = true;
      listen(ctx, record, button, 'click', async () => {
        if (isBlocked(record)) return;
        const value = input.value;
        if (variant !== 'copy') {
          if (variant === 'secret') input.type = input.type === 'password' ? 'text' : 'password';
          emit(record, 'action', { value, action: variant || 'action' });
          return;
        }
        let copied = false;
        try {
          await navigator.clipboard.writeText(value);
          copied = true;
        } catch (_) {
          copied = false;
        }
        if (record.disposed) return;
        // A fresh element: WebKitGTK tells a screen reader of an inserted element, never of a
        // changed text.
        status.replaceChildren(textEl('p', '', copyText(copied ? 'copied' : 'copyError', locale), locale));
        emit(record, 'action', { value, action: 'copy', copied });
      });
      root.appendChild(button);
    }
    root.appendChild(status);
    record.placesChildren = true;
    return root;
  }

  function segmentEntries(items) {
    return (Array.isArray(items) ? items : []).map((item, i) => {
      if (isConfigLike(item)) {
        const id = item.id !== undefined ? item.id : item.value !== undefined ? item.value : i;
        return {
          id,
          label: item.label !== undefined ? item.label : id,
          value: item.value !== undefined ? item.value : id,
          icon: typeof item.icon === 'string' ? item.icon : '',
          disabled: item.disabled === true,
          marked: item.selected === true || item.active === true,
        };
      }
      const id = isScalarText(item) ? item : i;
      return { id, label: item, value: id, icon: '', disabled: false, marked: false };
    });
  }

  function renderSegment(record, ctx) {
    const { props } = record.config;
    const locale = record.locale;
    const root = el('div');
    root.setAttribute('role', 'group');
    root.setAttribute('aria-label', resolveText(isText(props.ariaMessage) ? props.ariaMessage : COPY.navigation, locale));
    const vertical = props.orientation === 'vertical';
    if (typeof props.orientation === 'string') root.setAttribute('data-orientation', props.orientation);
    const entries = segmentEntries(props.items);
    const blocked = isBlocked(record);
    const selectedId = current(record, 'selectedId');
    let chosen = entries.findIndex((e) => !e.disabled && selectedId !== undefined && String(e.id) === String(selectedId));
    if (chosen < 0) chosen = entries.findIndex((e) => !e.disabled && e.marked);
    if (chosen < 0) chosen = entries.findIndex((e) => !e.disabled);
    const buttons = entries.map((entry, i) => {
      const button = el('button', 'mv-segment__item');
      button.type = 'button';
      button.setAttribute('data-id', String(entry.id));
      if (entry.icon) button.appendChild(iconImage(entry.icon, 16, undefined, locale));
      button.appendChild(textEl('span', 'mv-segment__label', entry.label, locale));
      button.setAttribute('aria-pressed', i === chosen ? 'true' : 'false');
      if (i === chosen) button.classList.add('is-active');
      if (entry.disabled || blocked) button.disabled = true;
      root.appendChild(button);
      return button;
    });
    const choose = (index) => {
      if (index === chosen || index < 0) return;
      buttons[chosen]?.classList.remove('is-active');
      buttons[chosen]?.setAttribute('aria-pressed', 'false');
      chosen = index;
      buttons[index].classList.add('is-active');
      buttons[index].setAttribute('aria-pressed', 'true');
      const entry = entries[index];
      record.values.selectedId = entry.id;
      emit(record, 'change', { id: entry.id, index, value: entry.value });
    };
    listen(ctx, record, root, 'click', (event) => {
      const index = buttons.indexOf(/** @type {Element} */ (event.target).closest?.('.mv-segment__item'));
      if (index >= 0 && !isBlocked(record) && !entries[index].disabled) choose(index);
    });
    listen(ctx, record, root, 'keydown', (event) => {
      if (isBlocked(record) || event.altKey || event.ctrlKey || event.metaKey) return;
      const enabled = entries.map((e, i) => (e.disabled ? -1 : i)).filter((i) => i >= 0);
      if (!enabled.length) return;
      const from = buttons.indexOf(/** @type {HTMLButtonElement} */ (document.activeElement));
      const at = enabled.indexOf(from >= 0 ? from : chosen);
      const next = vertical ? 'ArrowDown' : 'ArrowRight';
      const prev = vertical ? 'ArrowUp' : 'ArrowLeft';
      let target;
      if (event.key === next) target = enabled[(at + 1 + enabled.length) % enabled.length];
      else if (event.key === prev) target = enabled[(at - 1 + enabled.length) % enabled.length];
      else if (event.key === 'Home') target = enabled[0];
      else if (event.key === 'End') target = enabled[enabled.length - 1];
      else return;
      event.preventDefault();
      buttons[target].focus();
      choose(target);
    });
    record.placesChildren = true;
    return root;
  }

  function renderSwitch(record, ctx) {
    const { props } = record.config;
    const locale = record.locale;
    const root = el('label', 'mv-choice');
    const input = el('input');
    input.type = 'checkbox';
    input.setAttribute('role', 'switch');
    if (typeof props.name === 'string') input.name = props.name;
    input.checked = has(record.values, 'checked')
      ? record.values.checked === true
      : props.checked === true || record.state === 'on';
    // The state mirrors the checked flag, so that snapshots and styles agree with the box.
    if (record.state === 'on' || record.state === 'off') record.state = input.checked ? 'on' : 'off';
    if (isBlocked(record)) input.disabled = true;
    record.focusTarget = input;
    root.appendChild(input);
    root.appendChild(el('span', 'mv-switch__track'));
    if (isText(props.message)) root.appendChild(textEl('span', 'mv-switch__label', props.message, locale));
    listen(ctx, record, input, 'change', () => {
      if (isBlocked(record)) return;
      const checked = input.checked;
      record.values.checked = checked;
      if (record.state !== 'disabled') {
        record.state = checked ? 'on' : 'off';
        root.setAttribute('data-state', record.state);
        root.classList.toggle('is-on', checked);
      }
      emit(record, 'change', { value: checked, checked, valid: controlValid(input) });
    });
    record.placesChildren = true;
    return root;
  }

  function selectEntries(options) {
    if (isPlainObject(options)) {
      return Object.keys(options).map((key) => ({ value: key, label: options[key], disabled: false }));
    }
    return (Array.isArray(options) ? options : []).map((option) =>
      isConfigLike(option)
        ? {
            value: option.value === undefined ? '' : String(option.value),
            label: option.label !== undefined ? option.label : option.value,
            disabled: option.disabled === true,
          }
        : { value: resolveText(option, 'en'), label: option, disabled: false },
    );
  }

  function renderSelect(record, ctx) {
    const { props } = record.config;
    const locale = record.locale;
    const select = el('select');
    select.setAttribute('data-placement', typeof props.placement === 'string' ? props.placement : 'auto');
    if (typeof props.name === 'string') select.name = props.name;
    if (props.multiple === true) select.multiple = true;
    if (props.required === true) select.required = true;
    const value = current(record, 'value');
    const wanted = (Array.isArray(value) ? value : value === undefined || value === null ? [] : [value]).map(String);
    const entries = selectEntries(props.options);
    const matched = entries.some((entry) => wanted.includes(entry.value));
    if (isText(props.placeholder)) {
      const option = textEl('option', '', props.placeholder, locale);
      option.value = '';
      option.disabled = true;
      option.selected = !matched;
      select.appendChild(option);
    }
    for (const entry of entries) {
      const option = textEl('option', '', entry.label, locale);
      option.value = entry.value;
      if (entry.disabled) option.disabled = true;
      if (wanted.includes(entry.value)) option.selected = true;
      select.appendChild(option);
    }
    const name = accessibleName(props);
    if (name !== undefined) select.setAttribute('aria-label', resolveText(name, locale));
    if (isText(props.description)) select.setAttribute('aria-description', resolveText(props.description, locale));
    applyValidity(record, select, props);
    reportValues(ctx, record, select, ['change']);
    if (record.state === 'focus') ctx.afterInsert.push(() => select.focus({ preventScroll: true }));
    record.placesChildren = true;
    return select;
  }

  const PROGRESS_MARKS = {
    idle: 'idle', running: 'loading', indeterminate: 'loading', success: 'success', warning: 'warning', danger: 'danger',
  };

  function renderProgress(record) {
    const { props } = record.config;
    const locale = record.locale;
    const state = record.state || 'idle';
    const root = el('div');
    root.setAttribute('role', 'progressbar');
    const max = typeof props.max === 'number' ? Math.max(1, props.max) : 100;
    const raw = props.progress !== undefined ? props.progress : props.value;
    const number = typeof raw === 'number' ? raw : typeof raw === 'string' && raw.trim() !== '' ? Number(raw) : 0;
    const value = Math.min(max, Math.max(0, Number.isFinite(number) ? number : 0));
    const indeterminate = state === 'indeterminate';
    const percent = formatPercent(value / max, locale);
    const word = isText(props.status) ? props.status : COPY[state === 'indeterminate' ? 'running' : state];
    root.setAttribute('aria-valuemin', '0');
    root.setAttribute('aria-valuemax', String(max));
    // Busy means "no value to tell yet": a bar that has one is read out, not skipped as busy.
    if (indeterminate || raw === undefined) {
      root.setAttribute('aria-busy', 'true');
    } else {
      root.setAttribute('aria-valuenow', String(value));
      root.setAttribute('aria-valuetext', isText(props.valueText) ? resolveText(props.valueText, locale) : percent);
    }
    root.setAttribute('aria-label', resolveText(isText(props.label) ? props.label : word, locale));

    const header = el('div', 'mv-progress__header');
    header.appendChild(textEl('span', 'mv-progress__label', isText(props.label) ? props.label : word, locale));
    if (!indeterminate) header.appendChild(textEl('span', 'mv-progress__value', percent, locale));
    root.appendChild(header);

    const track = el('div', 'mv-progress__track');
    const bar = el('progress', 'mv-progress__bar');
    // The root is the one progressbar assistive technology sees; the native bar only draws.
    bar.setAttribute('aria-hidden', 'true');
    bar.max = max;
    if (!indeterminate) bar.value = value;
    if (typeof props.id === 'string' && props.id !== '') bar.id = `${props.id}-bar`;
    track.appendChild(bar);
    if (indeterminate) track.appendChild(el('span', 'mv-progress__sweep'));
    root.appendChild(track);

    const line = el('div', 'mv-progress__status');
    const mark = el('span', 'mv-feedback__icon mv-progress__mark');
    mark.setAttribute('data-icon', PROGRESS_MARKS[state] || 'idle');
    mark.setAttribute('aria-hidden', 'true');
    line.appendChild(mark);
    line.appendChild(textEl('span', 'mv-progress__word', word, locale));
    if (isText(props.description)) {
      line.appendChild(textEl('span', 'mv-progress__description', props.description, locale));
    }
    root.appendChild(line);
    record.placesChildren = true;
    return root;
  }

  function renderStatus(record) {
    const { props } = record.config;
    const locale = record.locale;
    // The texts are blocks of their own, not spans: a span laid out as a grid item is left out of
    // WebKitGTK's accessibility tree together with its text, so the status would read as empty.
    const root = el('div');
    root.setAttribute('role', 'status');
    if (typeof props.icon === 'string' && props.icon !== '') root.appendChild(iconImage(props.icon, 16, undefined, locale));
    if (isText(props.message)) root.appendChild(textEl('div', 'mv-status__message', props.message, locale));
    if (isText(props.description)) root.appendChild(textEl('div', 'mv-field__help', props.description, locale));
    return root;
  }

  const ALERT_ICONS = { success: 'circle-check', warning: 'triangle-alert', danger: 'circle-alert' };

  function alertActions(action) {
    if (Array.isArray(action)) {
      return action.map((item, i) =>
        isConfigLike(item)
          ? { label: item.label !== undefined ? item.label : item.value, value: item.value !== undefined ? item.value : i }
          : { label: item, value: isScalarText(item) ? item : i },
      );
    }
    if (isText(action)) return [{ label: action, value: isScalarText(action) ? action : 0 }];
    if (isConfigLike(action)) return alertActions([action]);
    return [];
  }

  function renderAlert(record, ctx) {
    const { props, variant } = record.config;
    const locale = record.locale;
    const tone = variant || 'info';
    const root = el('section');
    root.setAttribute('data-tone', tone);
    root.setAttribute('role', tone === 'danger' ? 'alert' : 'status');
    root.setAttribute('aria-live', tone === 'danger' ? 'assertive' : 'polite');
    const iconName = typeof props.icon === 'string' && props.icon !== '' ? props.icon : ALERT_ICONS[tone] || 'info';
    if (has(FEEDBACK_MARKS, iconName)) {
      const mark = el('span', 'mv-feedback__icon');
      mark.setAttribute('data-icon', FEEDBACK_MARKS[iconName]);
      mark.setAttribute('aria-hidden', 'true');
      root.appendChild(mark);
    } else {
      root.appendChild(iconImage(iconName, 18, undefined, locale));
    }
    const content = el('div', 'mv-feedback__content');
    const title = isText(props.title) ? props.title : COPY[tone] || COPY.empty;
    // A heading below the card's own (h3): a bare strong has no role WebKitGTK's tree can name.
    const heading = textEl('strong', 'mv-feedback__title', title, locale);
    heading.setAttribute('role', 'heading');
    heading.setAttribute('aria-level', '4');
    content.appendChild(heading);
    if (isText(props.body)) content.appendChild(textEl('p', 'mv-feedback__copy', props.body, locale));
    appendChildren(record, content, ctx, record.config.children);
    record.placesChildren = true;
    root.appendChild(content);

    const dismiss = (reason) => {
      // The record's root: a redraw may keep the alert's earlier element in place of this one.
      const shown = record.root || root;
      if (shown.hidden) return;
      shown.hidden = true;
      emit(record, 'dismiss', { reason });
    };
    record.commands.dismiss = (detail) => {
      dismiss(isPlainObject(detail) && isScalarText(detail.reason) ? detail.reason : 'command');
    };
    const actions = alertActions(props.action);
    if (actions.length || props.dismissible === true) {
      const bar = el('div', 'mv-alert__actions');
      actions.forEach((action, index) => {
        const button = textEl('button', 'mv-btn mv-btn--ghost mv-alert__action', action.label, locale);
        button.type = 'button';
        listen(ctx, record, button, 'click', () => emit(record, 'action', { index, value: action.value }));
        bar.appendChild(button);
      });
      if (props.dismissible === true) {
        const close = el('button', 'mv-icon-btn mv-alert__close');
        close.type = 'button';
        close.setAttribute('aria-label', copyText('dismiss', locale));
        close.appendChild(iconImage('x', 16, undefined, locale));
        listen(ctx, record, close, 'click', () => dismiss('close'));
        bar.appendChild(close);
      }
      root.appendChild(bar);
    }
    return root;
  }

  const RENDERERS = {
    'mv-app': renderApp,
    'mv-card': renderCard,
    'mv-btn': renderButton,
    'mv-field': renderField,
    'mv-input': renderInput,
    'mv-input-group': renderInputGroup,
    'mv-segment': renderSegment,
    'mv-switch': renderSwitch,
    'mv-select': renderSelect,
    'mv-progress': renderProgress,
    'mv-status': renderStatus,
    'mv-alert': renderAlert,
  };

  const BUILT_INS = {
    'mv-app': {
      category: 'shell', family: 'shell', variants: ['expanded', 'collapsed'], events: ['change'],
      props: ['id', 'sidebar', 'layout', 'theme', 'locale', 'background', 'transparency', 'children'],
    },
    'mv-card': {
      category: 'layout', family: 'pattern', composite: true,
      variants: ['default', 'ultra', 'directory-header', 'directory-footer', 'product-summary', 'dashboard', 'page'],
      densities: ['default', 'compact'], events: ['change'],
      props: [
        'id', 'value', 'title', 'body', 'meta', 'footer', 'icon', 'layout', 'activePanel', 'columnCount',
        'gridPreset', 'visibleItems', 'visibleLines', 'framed', 'sticky', 'qr', 'cover', 'image', 'widgets',
        'editing',
      ],
    },
    'mv-btn': {
      category: 'action', family: 'action', composite: true,
      variants: ['primary', 'secondary', 'ghost', 'danger', 'icon', 'compact', 'full'],
      states: ['default', 'hover', 'focus', 'active', 'loading', 'disabled'], events: ['activate'],
      props: [
        'id', 'message', 'icon', 'type', 'disabled', 'action', 'label', 'ariaMessage', 'ariaLabel', 'iconSize',
        'loading', 'toggle', 'pressed', 'value',
      ],
    },
    'mv-field': {
      category: 'form', family: 'form', variants: ['default', 'row'],
      states: ['default', 'focus', 'error', 'disabled', 'readonly'], events: ['change', 'blur'],
      props: ['id', 'label', 'description', 'error', 'required', 'control', 'disabled', 'readonly'],
    },
    'mv-input': {
      category: 'form', family: 'form', states: ['default', 'focus', 'error', 'disabled', 'readonly'],
      events: ['input', 'change', 'blur'],
      props: [
        'id', 'name', 'value', 'placeholder', 'ariaMessage', 'disabled', 'readonly', 'label', 'ariaLabel',
        'description', 'error', 'required', 'type', 'min', 'max', 'step', 'minLength', 'maxLength', 'pattern',
        'autocomplete', 'inputMode', 'spellcheck',
      ],
    },
    'mv-input-group': {
      category: 'form', family: 'form', variants: ['search', 'secret', 'copy', 'number', 'date', 'time'],
      events: ['input', 'change', 'action'],
      props: [
        'id', 'name', 'value', 'placeholder', 'actionMessage', 'disabled', 'label', 'ariaMessage', 'description',
        'error', 'required', 'readonly', 'min', 'max', 'step', 'type', 'icon', 'iconSize', 'stepper',
      ],
    },
    'mv-segment': {
      category: 'navigation', family: 'navigation', variants: ['gallery'], states: ['default', 'active', 'disabled'],
      events: ['change'], props: ['id', 'ariaMessage', 'items', 'selectedId', 'disabled', 'orientation'],
    },
    'mv-switch': {
      category: 'form', family: 'form', states: ['off', 'on', 'disabled'], events: ['change'],
      props: ['id', 'name', 'message', 'checked', 'disabled'],
    },
    'mv-select': {
      category: 'form', family: 'form', states: ['default', 'focus', 'error', 'disabled'], events: ['change'],
      props: [
        'id', 'placement', 'name', 'value', 'options', 'placeholder', 'disabled', 'label', 'ariaMessage',
        'ariaLabel', 'description', 'error', 'required', 'multiple',
      ],
    },
    'mv-progress': {
      category: 'feedback', family: 'feedback', variants: ['default', 'compact'],
      states: ['idle', 'running', 'indeterminate', 'success', 'warning', 'danger'],
      props: ['id', 'label', 'value', 'max', 'description', 'ariaMessage', 'progress', 'status', 'valueText'],
    },
    'mv-status': {
      category: 'feedback', family: 'feedback', variants: ['info', 'success', 'warning', 'danger'],
      props: ['id', 'message', 'description', 'icon'],
    },
    'mv-alert': {
      category: 'feedback', family: 'feedback', composite: true, variants: ['info', 'success', 'warning', 'danger'],
      events: ['dismiss', 'action'], props: ['id', 'title', 'body', 'icon', 'dismissible', 'action', 'link'],
    },
  };
  for (const name of Object.keys(BUILT_INS)) define(name, BUILT_INS[name]);

  // ---------------------------------------------------------------------------------------------
  // 7. Events. A record reports a user action as `mv:{short}:{event}` from its root: bubbling,
  // not crossing shadow roots, with a deep-frozen envelope. Nothing leaves a disposed record or
  // an undeclared event; the payload is copied.
  // ---------------------------------------------------------------------------------------------

  function emit(record, name, payload) {
    if (record.disposed || !record.root || !record.def.events.includes(name)) return false;
    const data = payload === undefined ? null : payload;
    if (dataErrors(data, 'payload').length) return false;
    const snapshot = snapshotOf(record);
    const id = snapshot.props.id === undefined ? null : snapshot.props.id;
    const detail = deepFreeze({ id, component: record.short, event: name, snapshot, payload: copyData(data) });
    record.root.dispatchEvent(
      new CustomEvent(`mv:${record.short}:${name}`, { bubbles: true, composed: false, detail }),
    );
    return true;
  }

  // ---------------------------------------------------------------------------------------------
  // 8. Redrawing. A mounted instance owns one host and one live tree. Every change builds the
  // tree anew from a validated config (an update keeps the records that show the same config);
  // the old tree stays until the new one is built, and an update then patches it in place. Across
  // a redraw the runtime carries over focus, text selection, progress values (gliding bars that
  // grew) and the phase of endless CSS animations.
  // ---------------------------------------------------------------------------------------------

  const GLIDE_MS = 400;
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

  function focusables(root) {
    const found = Array.from(root.querySelectorAll(FOCUSABLE));
    if (root.matches(FOCUSABLE)) found.unshift(root);
    return found;
  }

  /**
   * @param {Element} node
   * @returns {node is HTMLInputElement | HTMLTextAreaElement}
   */
  function isTextInput(node) {
    return (node instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(node.type)) || node instanceof HTMLTextAreaElement;
  }

  function barKey(bar, index) {
    return bar.id ? `id:${bar.id}` : `at:${index}`;
  }

  /** What must survive the redraw of `root`. */
  function remember(root) {
    const memory = { focusId: '', focusIndex: -1, selection: null, bars: new Map() };
    const active = document.activeElement;
    if (active && active !== document.body && root.contains(active)) {
      memory.focusId = active.id || '';
      memory.focusIndex = focusables(root).indexOf(active);
      if (isTextInput(active) && active.selectionStart !== null) {
        memory.selection = [active.selectionStart, active.selectionEnd, active.selectionDirection || 'none'];
      }
    }
    root.querySelectorAll('progress').forEach((bar, i) => {
      if (bar.hasAttribute('value')) memory.bars.set(barKey(bar, i), bar.value);
    });
    return memory;
  }

  function usable(node) {
    if (!node || node.disabled || node.hidden || node.closest('[hidden]')) return false;
    return typeof node.checkVisibility === 'function' ? node.checkVisibility() : true;
  }

  function restoreFocus(memory, root) {
    if (!memory.focusId && memory.focusIndex < 0) return;
    let target = null;
    if (memory.focusId) {
      const byId = root.id === memory.focusId ? root : root.querySelector(`#${CSS.escape(memory.focusId)}`);
      if (usable(byId)) target = byId;
    }
    if (!target && memory.focusIndex >= 0) {
      const byIndex = focusables(root)[memory.focusIndex];
      if (usable(byIndex)) target = byIndex;
    }
    if (!target) return;
    target.focus({ preventScroll: true });
    if (memory.selection && isTextInput(target)) {
      try {
        target.setSelectionRange(memory.selection[0], memory.selection[1], memory.selection[2]);
      } catch (_) {
        // A type without selection (never the case for text-like inputs).
      }
    }
  }

  function prefersReducedMotion() {
    return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  }

  /** Bars that grew glide from their old value; returns a cancel function per glide. */
  function glideBars(memory, root) {
    const cancels = [];
    if (!memory.bars.size || prefersReducedMotion()) return cancels;
    root.querySelectorAll('progress').forEach((bar, i) => {
      const from = memory.bars.get(barKey(bar, i));
      if (from === undefined || !bar.hasAttribute('value')) return;
      const to = bar.value;
      if (!(to > from)) return;
      bar.value = from;
      const start = performance.now();
      let done = false;
      let frame = 0;
      const stop = (finalValue) => {
        if (done) return;
        done = true;
        cancelAnimationFrame(frame);
        clearTimeout(timer);
        if (finalValue) bar.value = to;
      };
      const step = (now) => {
        if (done) return;
        const t = Math.min(1, Math.max(0, (now - start) / GLIDE_MS));
        if (t >= 1) {
          stop(true);
          return;
        }
        bar.value = from + (to - from) * (1 - Math.pow(1 - t, 3));
        frame = requestAnimationFrame(step);
      };
      frame = requestAnimationFrame(step);
      // Frames may be suspended (hidden window); the timer still lands the exact value.
      const timer = setTimeout(() => stop(true), GLIDE_MS);
      cancels.push(() => stop(false));
    });
    return cancels;
  }

  /** Endless CSS animations start at document time 0, so a redrawn spinner keeps its phase. */
  function syncAnimations(root) {
    if (typeof root.getAnimations !== 'function') return;
    for (const animation of root.getAnimations({ subtree: true })) {
      const timing = animation.effect && animation.effect.getComputedTiming();
      if (
        typeof CSSAnimation !== 'undefined' &&
        animation instanceof CSSAnimation &&
        timing &&
        timing.iterations === Infinity &&
        animation.playState === 'running' &&
        animation.startTime !== 0
      ) {
        animation.startTime = 0;
      }
    }
  }

  // An update patches the old tree in place toward the new one wherever that cannot be told apart
  // from replacing it, so that what stays the same is neither drawn nor announced again: kept
  // records stay as they are, text nodes take the new text, and elements of records without
  // listeners take the new attributes and children. The root of a record with listeners is always
  // the new element, because its listeners close over the elements its renderer made.

  /**
   * What a patch goes by: `marks` (placeholder -> kept record, emptied as they are placed),
   * `keptElements` (the kept records' elements), `wiredRoots` (new roots of records with listeners).
   */
  function alike(was, next, patch) {
    if (was.nodeType !== next.nodeType || patch.keptElements.has(was)) return false;
    if (next.nodeType === Node.TEXT_NODE) return true;
    return next.nodeType === Node.ELEMENT_NODE && was.nodeName === next.nodeName && !patch.wiredRoots.has(next);
  }

  /** Makes `old` (in the document) look like `next`; `swapped` maps new elements to the old ones. */
  function patchInPlace(old, next, patch, swapped) {
    for (const attr of Array.from(old.attributes)) {
      // The pointer-focus mark belongs to the focus watcher, not to the render.
      if (!next.hasAttribute(attr.name) && attr.name !== 'data-mv-pointer-focus') old.removeAttribute(attr.name);
    }
    for (const attr of Array.from(next.attributes)) {
      if (old.getAttribute(attr.name) !== attr.value) old.setAttribute(attr.name, attr.value);
    }
    swapped.set(next, old);
    const after = Array.from(next.childNodes);
    after.forEach((child, i) => {
      // The first i children of `old` are final.
      const was = old.childNodes[i] || null;
      const kept = patch.marks.get(child);
      if (kept) {
        patch.marks.delete(child);
        if (was !== kept.root) old.insertBefore(kept.root, was);
      } else if (was && alike(was, child, patch)) {
        if (child.nodeType === Node.TEXT_NODE) {
          if (was.data !== child.data) was.data = child.data;
        } else {
          patchInPlace(was, child, patch, swapped);
        }
      } else if (was && !patch.keptElements.has(was)) {
        old.replaceChild(child, was);
      } else {
        old.insertBefore(child, was);
      }
    });
    while (old.childNodes.length > after.length) old.lastChild.remove();
  }

  /**
   * Puts the new tree `next` where `old` is: patched in place when both roots allow it, else
   * swapped in. Kept elements then take the places of their placeholders.
   */
  function putInPlace(old, next, ctx, inPlace) {
    const patch = {
      marks: ctx.kept,
      keptElements: new Set(Array.from(ctx.kept.values(), (record) => record.root)),
      wiredRoots: new Set(ctx.records.filter((r) => r.wired && !ctx.keptRecords.has(r)).map((r) => r.root)),
    };
    const swapped = new Map();
    if (inPlace && alike(old, next, patch)) patchInPlace(old, next, patch, swapped);
    else old.replaceWith(next);
    for (const [mark, record] of ctx.kept) mark.replaceWith(record.root);
    for (const record of ctx.records) {
      if (swapped.has(record.root)) record.root = swapped.get(record.root);
      if (swapped.has(record.focusTarget)) record.focusTarget = swapped.get(record.focusTarget);
    }
  }

  class Instance {
    constructor(host) {
      this.host = host;
      this.record = null; // root render record of the live tree
      this.records = []; // every record of the live tree
      this.glides = [];
      this.destroyed = false;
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
     * Drops the live tree's glides and its records with their listeners, except the records in
     * `kept`; the elements stay where they are.
     */
    release(kept = new Set()) {
      for (const cancel of this.glides) cancel();
      for (const record of this.records) {
        if (kept.has(record)) continue;
        for (const detach of record.detachers) detach();
        record.detachers = [];
        record.disposed = true;
      }
      this.glides = [];
      this.records = [];
    }

    /**
     * Builds `config` (valid, raw) and puts it in place of the current tree; with `reuse`, parts
     * that show the same config are kept (see `putInPlace`).
     */
    draw(config, reuse = false) {
      const ctx = newContext(runtimeLocale, undefined, reuse);
      const record = buildTree(deepFreeze(normalize(config)), ctx, undefined, reuse ? this.record : undefined);
      const old = this.record ? this.record.root : null;
      const memory = old ? remember(old) : null;
      const nested = old ? Array.from(instances).filter((other) => other !== this && old.contains(other.host)) : [];
      this.release(ctx.keptRecords);
      if (old && old.parentNode === this.host) {
        // A tree mounted inside this one keeps its own elements in a host this tree made; a
        // language change draws everything anew.
        if (record.root !== old) putInPlace(old, record.root, ctx, reuse && !nested.length);
      } else {
        for (const [mark, kept] of ctx.kept) mark.replaceWith(kept.root);
        this.host.replaceChildren(record.root);
      }
      this.record = record;
      this.records = ctx.records;
      for (const other of nested) other.rehost(record.root);
      try {
        for (const attach of ctx.attachments) attach();
        for (const after of ctx.afterInsert) after();
      } catch (error) {
        this.destroy();
        throw error;
      }
      syncAnimations(record.root);
      if (memory) {
        this.glides = glideBars(memory, record.root);
        restoreFocus(memory, record.root);
      }
    }

    /**
     * The tree holding this instance's host was redrawn: move into the element of the new tree
     * that carries the host's id, so that a tree mounted inside another one stays on screen.
     */
    rehost(tree) {
      const id = this.host.id;
      if (!id || this.destroyed) return;
      const next = tree.id === id ? tree : tree.querySelector(`#${CSS.escape(id)}`);
      if (!next || next === this.host) return;
      if (hostInstances.get(this.host) === this) hostInstances.delete(this.host);
      this.host = next;
      hostInstances.set(next, this);
      if (this.record) next.replaceChildren(this.record.root);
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
      if (root) root.remove();
      if (hostInstances.get(this.host) === this) hostInstances.delete(this.host);
      instances.delete(this);
    }
  }

  function mount(target, config) {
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

  function redrawAll() {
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
  function render(config) {
    assertValid(config);
    const ctx = newContext(runtimeLocale, undefined);
    const record = buildTree(deepFreeze(normalize(config)), ctx);
    for (const attach of ctx.attachments) attach();
    return record.root;
  }

  function icon(name, size, options) {
    if (typeof name !== 'string' || !ICON_NAME.test(name)) throw new TypeError('Icon name must be a Lucide icon name.');
    const px = size === undefined ? DEFAULT_ICON_SIZE : size;
    if (!ICON_SIZES.includes(px)) throw new TypeError('Icon size must be 16, 18, 20, 22 or 24.');
    const opts = options === undefined ? {} : options;
    if (!isPlainObject(opts) || !Object.keys(opts).every((k) => k === 'label' || k === 'decorative')) {
      throw new TypeError('icon options support only label and decorative.');
    }
    if (opts.label !== undefined && !isText(opts.label)) throw new TypeError('icon label must be text or localized text.');
    return iconImage(name, px, opts.decorative === true ? undefined : opts.label, runtimeLocale);
  }

  function withLoading(value) {
    if (Array.isArray(value)) return value.map(withLoading);
    if (!isConfigLike(value) || !has(value, 'component')) return copyData(value);
    const out = copyData(value);
    out.props = isPlainObject(out.props) ? out.props : {};
    if (!LOADING_INDICATORS.has(value.component)) out.props.loading = true;
    if (value.children !== undefined) out.children = withLoading(value.children);
    if (isPlainObject(value.props)) {
      if (value.props.children !== undefined) out.props.children = withLoading(value.props.children);
      if (isConfigLike(value.props.control)) out.props.control = withLoading(value.props.control);
    }
    return out;
  }

  function loading(config) {
    assertValid(config);
    return deepFreeze(withLoading(config));
  }

  function setLoading(target, busy) {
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

  // ---------------------------------------------------------------------------------------------
  // 9. Focus and hints. Document-wide watchers installed once at load.
  // Focus rings follow the keyboard: while the pointer was the last input, an element that gains
  // focus and takes no typing carries `data-mv-pointer-focus` (the sheet draws no ring for it).
  // Hover hints replace the system tooltip: a `title` moves to `data-mv-hint` and one shared
  // popover shows it near the element, with the delays below.
  // ---------------------------------------------------------------------------------------------

  const POINTER_FOCUS = 'data-mv-pointer-focus';
  const MODIFIER_KEYS = new Set(['Meta', 'Control', 'Alt', 'Shift']);
  const TYPING_INPUT_TYPES = new Set([
    ...TEXT_INPUT_TYPES, 'number', 'date', 'time', 'datetime-local', 'month', 'week',
  ]);
  const HINT_DELAY_MS = 250;
  const HINT_REOPEN_MS = 400;
  const HINT_MOVE_WINDOW_MS = 1000;
  const HINT_IDLE_MS = 5000;
  const HINT_CHECK_MS = 250;
  const HINT_GAP_PX = 8;

  // `pointer`: the pointer was the last input.
  const input = { pointer: false };

  function takesTyping(node) {
    if (node instanceof HTMLInputElement) return TYPING_INPUT_TYPES.has(node.type);
    return node instanceof HTMLTextAreaElement || node instanceof HTMLSelectElement || node.isContentEditable === true;
  }

  function clearPointerFocus() {
    for (const node of document.querySelectorAll(`[${POINTER_FOCUS}]`)) node.removeAttribute(POINTER_FOCUS);
  }

  document.addEventListener(
    'pointerdown',
    () => {
      input.pointer = true;
    },
    true,
  );
  document.addEventListener(
    'keydown',
    (event) => {
      if (MODIFIER_KEYS.has(event.key) || event.metaKey || event.ctrlKey) return;
      input.pointer = false;
      clearPointerFocus();
    },
    true,
  );
  document.addEventListener(
    'focusin',
    (event) => {
      const node = event.target;
      if (input.pointer && node instanceof Element && !takesTyping(node)) node.setAttribute(POINTER_FOCUS, 'true');
    },
    true,
  );
  document.addEventListener(
    'focusout',
    (event) => {
      if (event.target instanceof Element) event.target.removeAttribute(POINTER_FOCUS);
    },
    true,
  );

  const hint = {
    element: null, // the shared hint element, created on first use
    target: null, // the element whose hint is shown or pending
    shown: false,
    timer: 0,
    watch: 0,
    closedAt: -Infinity,
    movedAt: -Infinity,
    x: NaN,
    y: NaN,
  };

  function namedOtherwise(node) {
    return (
      node.hasAttribute('aria-label') ||
      node.hasAttribute('aria-labelledby') ||
      (node.textContent || '').trim() !== '' ||
      (node instanceof HTMLImageElement && node.alt !== '')
    );
  }

  function convertTitle(node) {
    const title = node.getAttribute('title');
    if (title === null) return;
    node.setAttribute('data-mv-hint', title);
    if (!namedOtherwise(node)) node.setAttribute('aria-description', title);
    node.removeAttribute('title');
  }

  function hintElement() {
    if (!hint.element) {
      const node = el('div', 'mv-tooltip mv-block mv-hint');
      node.setAttribute('role', 'tooltip');
      node.id = 'mv-hint';
      if ('popover' in HTMLElement.prototype) node.popover = 'manual';
      else node.hidden = true;
      hint.element = node;
    }
    return hint.element;
  }

  function hovered(node) {
    try {
      return node.isConnected && node.matches(':hover');
    } catch (_) {
      return false;
    }
  }

  function closeHint() {
    clearTimeout(hint.timer);
    clearInterval(hint.watch);
    hint.timer = 0;
    hint.watch = 0;
    if (hint.shown && hint.element) {
      const node = hint.element;
      if (node.popover === 'manual') {
        try {
          node.hidePopover();
        } catch (_) {
          // already hidden
        }
      } else {
        node.hidden = true;
      }
      hint.closedAt = performance.now();
    }
    hint.shown = false;
    hint.target = null;
  }

  function placeHint(node, target) {
    const box = target.getBoundingClientRect();
    const size = node.getBoundingClientRect();
    const width = window.innerWidth;
    const height = window.innerHeight;
    let top = box.top - HINT_GAP_PX - size.height;
    if (top < HINT_GAP_PX) top = box.bottom + HINT_GAP_PX;
    top = Math.max(HINT_GAP_PX, Math.min(top, height - HINT_GAP_PX - size.height));
    let left = box.left + box.width / 2 - size.width / 2;
    left = Math.max(HINT_GAP_PX, Math.min(left, width - HINT_GAP_PX - size.width));
    const style = node.style;
    style.position = 'fixed';
    style.margin = '0';
    style.inset = 'auto';
    style.left = `${Math.round(left)}px`;
    style.top = `${Math.round(top)}px`;
  }

  function openHint(target) {
    hint.timer = 0;
    const text = target.getAttribute('data-mv-hint');
    const now = performance.now();
    if (!text || !hovered(target) || now - hint.movedAt > HINT_MOVE_WINDOW_MS) {
      hint.target = null;
      return;
    }
    const node = hintElement();
    const parent = target.closest('.mv-app') || document.body;
    if (node.parentNode !== parent) parent.appendChild(node);
    node.textContent = text;
    if (node.popover === 'manual') node.showPopover();
    else node.hidden = false;
    hint.shown = true;
    placeHint(node, target);
    hint.watch = setInterval(() => {
      if (!hovered(target) || performance.now() - hint.movedAt > HINT_IDLE_MS) closeHint();
    }, HINT_CHECK_MS);
  }

  function scheduleHint(target) {
    const now = performance.now();
    const quick = hint.shown || now - hint.closedAt < HINT_REOPEN_MS;
    if (hint.shown || hint.timer) closeHint();
    hint.target = target;
    hint.timer = setTimeout(() => openHint(target), quick ? 0 : HINT_DELAY_MS);
  }

  document.addEventListener(
    'pointermove',
    (event) => {
      if (event.clientX !== hint.x || event.clientY !== hint.y) {
        hint.x = event.clientX;
        hint.y = event.clientY;
        hint.movedAt = performance.now();
      }
    },
    true,
  );
  document.addEventListener(
    'pointerover',
    (event) => {
      if (event.pointerType !== 'mouse' || !(event.target instanceof Element)) return;
      const target = event.target.closest('[title], [data-mv-hint]');
      if (!target || target === hint.element) return;
      convertTitle(target);
      if (target !== hint.target) scheduleHint(target);
    },
    true,
  );
  document.addEventListener(
    'pointerout',
    (event) => {
      const target = hint.target;
      if (target && !(event.relatedTarget instanceof Node && target.contains(event.relatedTarget))) closeHint();
    },
    true,
  );
  for (const type of ['pointerdown', 'keydown', 'wheel', 'scroll']) {
    document.addEventListener(type, () => closeHint(), { capture: true, passive: true });
  }
  window.addEventListener('blur', () => closeHint());
  document.addEventListener('visibilitychange', () => closeHint());

  // ---------------------------------------------------------------------------------------------
  // 10. Public object: installed once, enumerable, read-only, frozen.
  // ---------------------------------------------------------------------------------------------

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
})();
