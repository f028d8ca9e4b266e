// Requests to the launcher. Each carries the token that the launcher wrote into the page it
// served, read once here; a refusal becomes an Error carrying the launcher's own sentence.

export const CANNOT_CONNECT = "런처에 연결할 수 없어요.";

const token = document.querySelector('meta[name="kestro-token"]').content;

export async function api(path, options = {}) {
  let response;
  try {
    response = await fetch(path, {
      ...options,
      cache: "no-store",
      headers: { "X-Kestro-Token": token, ...(options.headers ?? {}) },
    });
  } catch {
    throw new Error(CANNOT_CONNECT);
  }
  let body = null;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  if (!response.ok) {
    const text = body && typeof body.error === "string" && body.error ? body.error : CANNOT_CONNECT;
    throw new Error(text);
  }
  return body;
}

// The bytes of a GET route that answers with a file (a skin), as a Blob; a refusal throws.
export async function apiBlob(path) {
  let response;
  try {
    response = await fetch(path, { cache: "no-store", headers: { "X-Kestro-Token": token } });
  } catch {
    throw new Error(CANNOT_CONNECT);
  }
  if (!response.ok) throw new Error(CANNOT_CONNECT);
  return response.blob();
}

// One POST /api/action: {action: name, ...fields}. The launcher refuses fields it does not know.
export function postAction(name, fields) {
  return api("/api/action", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ action: name, ...fields }),
  });
}
