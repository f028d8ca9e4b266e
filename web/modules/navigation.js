// The eight pages and the location hash that chooses among them; any other hash is the home
// page, so a stale bookmark still lands somewhere.
import { changed } from "./store.js";

export const PAGES = [
  ["home", "플레이"],
  ["profiles", "설치"],
  ["mods", "내 모드"],
  ["discover", "모드 둘러보기"],
  ["servers", "서버"],
  ["logs", "게임 로그"],
  ["crash", "크래시 분석"],
  ["settings", "설정"],
];

export function currentPage() {
  const hash = location.hash.replace(/^#/, "");
  return PAGES.some(([name]) => name === hash) ? hash : "home";
}

export function pageLabel(name) {
  return PAGES.find(([page]) => page === name)[1];
}

// Shows a page. Setting the hash the page already has fires no hashchange, so that case draws
// directly.
export function go(page) {
  if (currentPage() === page && location.hash === "#" + page) changed("page");
  else location.hash = "#" + page;
}
