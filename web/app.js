// The page reads its token from the template and sends it with every API request.
"use strict";

const token = document.querySelector('meta[name="kestro-token"]').content;

async function api(path, options = {}) {
  const headers = Object.assign({ "X-Kestro-Token": token }, options.headers || {});
  const response = await fetch(path, Object.assign({}, options, { headers }));
  const body = await response.json();
  if (!response.ok) throw new Error(body.error || response.statusText);
  return body;
}

window.addEventListener("DOMContentLoaded", () => {
  document.getElementById("status").textContent = "런처가 실행 중이에요.";
});
