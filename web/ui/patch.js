// @ts-check
// The update core: an update patches the old tree in place toward the new one wherever that cannot
// be told apart from replacing it, so that what stays the same is neither drawn nor announced
// again: kept records stay as they are, text nodes take the new text, and elements of records
// without listeners take the new attributes and children. A record that reacts to the user and
// whose config changed shows a new element: its listeners belong to the elements its renderer made,
// and an action begun on the old element (a copy still pending, say) reports nothing.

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
export function putInPlace(old, next, ctx, inPlace) {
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
