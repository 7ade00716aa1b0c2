// @ts-check
// The update core: an update patches the live tree in place toward the freshly built one, so that
// what stays the same is neither drawn nor announced again and an element keeps its focus, its
// text selection and its running animations. Kept records stay as they are; an element whose tag
// is unchanged keeps its node and takes the new attributes, form state and children; text nodes
// take the new text. Children are matched by id first, then in order by tag. Only an element whose
// tag changed (or that has no counterpart) is swapped for the new one.
//
// Renderers hold the elements they built in their listeners; `shown(node)` gives the live node
// that stands for a built one, so a listener acts on what is on screen.

/** @type {WeakMap<Node, Node>} built node -> the live node patched to look like it */
const liveOf = new WeakMap();

/** @type {WeakMap<Element, string>} form control -> its custom validity message */
const validityOf = new WeakMap();

/**
 * The live node standing for `node` (the node itself when it was put in place as built).
 * @template {Node} T
 * @param {T} node
 * @returns {T}
 */
export function shown(node) {
  return /** @type {T} */ (liveOf.get(node) || node);
}

/**
 * A focused element the patch disabled or hid loses the focus now, not at the browser's next
 * frame, so that whoever redraws sees at once where the focus is.
 */
export function dropUnusableFocus(root) {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement) || active === document.body || !root.contains(active)) return;
  const visible = typeof active.checkVisibility === 'function' ? active.checkVisibility() : true;
  if (/** @type {any} */ (active).disabled === true || active.closest('[hidden]') || !visible) active.blur();
}

/** Sets a control's custom validity so that a patch can carry it over. */
export function setValidity(control, message) {
  validityOf.set(control, message);
  control.setCustomValidity(message);
}

/**
 * What a patch goes by: `marks` (placeholder -> kept record, emptied as they are placed),
 * `keptElements` (the kept records' elements), `hosts` (elements another tree is mounted in: their
 * children belong to that tree).
 */
function alike(was, next, patch) {
  if (was.nodeType !== next.nodeType || patch.keptElements.has(was)) return false;
  if (next.nodeType === Node.TEXT_NODE) return true;
  return next.nodeType === Node.ELEMENT_NODE && was.nodeName === next.nodeName;
}

/** Form state that lives in properties, not attributes. */
function patchProperties(old, next) {
  if (old instanceof HTMLInputElement || old instanceof HTMLTextAreaElement) {
    // Assigned only when it differs, so an unchanged value keeps the caret and the selection.
    if (old.value !== next.value) old.value = next.value;
    if (old instanceof HTMLInputElement) {
      if (old.checked !== next.checked) old.checked = next.checked;
      if (old.indeterminate !== next.indeterminate) old.indeterminate = next.indeterminate;
    }
  }
  if (old instanceof HTMLSelectElement) {
    if (old.multiple) {
      Array.from(next.options).forEach((option, i) => {
        if (old.options[i] && old.options[i].selected !== option.selected) old.options[i].selected = option.selected;
      });
    } else if (old.selectedIndex !== next.selectedIndex) {
      old.selectedIndex = next.selectedIndex;
    }
  }
  if ('setCustomValidity' in old && validityOf.get(old) !== validityOf.get(next)) {
    setValidity(old, validityOf.get(next) || '');
  }
}

function firstClass(element) {
  return element.classList.length ? element.classList[0] : '';
}

/**
 * The old child that `child` (new) becomes: a kept element, the one with its id, or the next
 * alike one from `cursor.at` on in `olds` (the old children) that no other new child claims by id
 * (an id made up at each build, a field's control say, then follows its place) and whose first
 * class (a component's or a part's name) is the same.
 */
function counterpart(old, olds, child, patch, taken, cursor, ids) {
  const kept = patch.marks.get(child);
  if (kept) {
    patch.marks.delete(child);
    return kept.root;
  }
  if (child.nodeType === Node.ELEMENT_NODE && child.id) {
    for (const was of old.children) {
      if (was.id === child.id && !taken.has(was) && alike(was, child, patch)) return was;
    }
  }
  for (let i = cursor.at; i < olds.length; i++) {
    const was = olds[i];
    const keyed = was.nodeType === Node.ELEMENT_NODE && was.id !== child.id && ids.has(was.id);
    const named = was.nodeType !== Node.ELEMENT_NODE || firstClass(was) === firstClass(child);
    if (!taken.has(was) && !keyed && named && alike(was, child, patch)) {
      cursor.at = i + 1;
      return was;
    }
  }
  return null;
}

/** Makes `old` (in the document) look like `next`. */
function patchInPlace(old, next, patch) {
  for (const attr of Array.from(old.attributes)) {
    // The pointer-focus mark belongs to the focus watcher, not to the render.
    if (!next.hasAttribute(attr.name) && attr.name !== 'data-mv-pointer-focus') old.removeAttribute(attr.name);
  }
  for (const attr of Array.from(next.attributes)) {
    if (old.getAttribute(attr.name) !== attr.value) old.setAttribute(attr.name, attr.value);
  }
  liveOf.set(next, old);
  if (!patch.hosts.has(old)) {
    const after = Array.from(next.childNodes);
    const olds = Array.from(old.childNodes);
    const taken = new Set();
    const cursor = { at: 0 };
    const ids = new Set(after.map((child) => (child.nodeType === Node.ELEMENT_NODE ? child.id : '')).filter(Boolean));
    const pairs = after.map((child) => {
      const was = counterpart(old, olds, child, patch, taken, cursor, ids);
      if (was) taken.add(was);
      return was;
    });
    // Children that stay are never moved past one that goes, so a focused child stays focused.
    for (const was of Array.from(old.childNodes)) {
      if (!taken.has(was) && !patch.keptElements.has(was)) was.remove();
    }
    after.forEach((child, i) => {
      const was = pairs[i];
      const wanted = was || child;
      const at = old.childNodes[i] || null;
      if (at !== wanted) old.insertBefore(wanted, at);
      if (!was || patch.keptElements.has(was)) return;
      if (child.nodeType === Node.TEXT_NODE) {
        if (was.data !== child.data) was.data = child.data;
      } else if (child.nodeType === Node.ELEMENT_NODE) {
        patchInPlace(was, child, patch);
      }
    });
    while (old.childNodes.length > after.length) old.lastChild.remove();
  }
  patchProperties(old, next);
}

/**
 * Puts the new tree `next` where `old` is: patched in place when the roots share a tag, else
 * swapped in. Kept elements then take the places of their placeholders. `hosts`: elements of the
 * old tree other trees are mounted in.
 */
export function putInPlace(old, next, ctx, hosts) {
  const patch = {
    marks: ctx.kept,
    keptElements: new Set(Array.from(ctx.kept.values(), (record) => record.root)),
    hosts,
  };
  if (alike(old, next, patch)) patchInPlace(old, next, patch);
  else old.replaceWith(next);
  for (const [mark, record] of ctx.kept) mark.replaceWith(record.root);
  for (const record of ctx.records) {
    record.root = shown(record.root);
    if (record.focusTarget) record.focusTarget = shown(record.focusTarget);
  }
}
