// @ts-check
// Icon names and sizes. A page names the icons it may draw in window.MAROVANE_LUCIDE_ICONS (its
// catalog); the brand marks are always allowed.

export const ICON_SIZES = [16, 18, 20, 22, 24];
export const DEFAULT_ICON_SIZE = 20;
export const ICON_NAME = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;

const BRAND_ICONS = ['google'];

/** The icon names a page may use: its catalog plus the brand marks. */
export function iconCatalog() {
  const names = window.MAROVANE_LUCIDE_ICONS;
  return Array.isArray(names) ? names.concat(BRAND_ICONS) : BRAND_ICONS;
}

export function iconErrors(value, path) {
  if (value === '') return [];
  if (typeof value !== 'string' || !ICON_NAME.test(value)) return [`${path} must be a Lucide icon name.`];
  if (!iconCatalog().includes(value)) return [`${path} is not present in window.MAROVANE_LUCIDE_ICONS.`];
  return [];
}
