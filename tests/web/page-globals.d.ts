// The globals the page's scripts share with each other: the design-system
// runtime the page draws with, and the icon names compiled in beside it.
interface Window {
  MarovaneUI?: unknown;
  MAROVANE_LUCIDE_ICONS?: string[];
}
