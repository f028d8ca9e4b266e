// The face of a signed-in player: the skin the launcher keeps for the account, its face and the
// hat layer over it, drawn pixel for pixel. Until the skin has arrived, and for good when there
// is none that is valid, the holder keeps its letter.
import { apiBlob } from "./api.js";

// One picture per player and stored skin, shared by every place that shows the face.
const pictures = new Map();

function pictureOf(id, stamp) {
  const key = `${id}:${stamp}`;
  if (!pictures.has(key)) {
    const loading = apiBlob(`/api/account-skin?id=${encodeURIComponent(id)}`)
      .then((blob) => createImageBitmap(blob))
      .catch(() => null);
    pictures.set(key, loading);
  }
  return pictures.get(key);
}

// The face (8x8 at 8,8) with the hat (8x8 at 40,8) on top, on a canvas of 8x8 that the style
// sheet enlarges without smoothing.
function faceCanvas(picture) {
  const canvas = document.createElement("canvas");
  canvas.width = 8;
  canvas.height = 8;
  canvas.className = "skin-face";
  const context = canvas.getContext("2d");
  context.imageSmoothingEnabled = false;
  context.drawImage(picture, 8, 8, 8, 8, 0, 0, 8, 8);
  context.drawImage(picture, 40, 8, 8, 8, 0, 0, 8, 8);
  return canvas;
}

// Puts the player's face into holder in place of its letter, once the picture is there. A
// holder drawn again for someone else meanwhile is left alone.
export function showFace(holder, id, stamp) {
  holder.dataset.face = stamp ? `${id}:${stamp}` : "";
  if (!stamp) return;
  const key = holder.dataset.face;
  pictureOf(id, stamp).then((picture) => {
    if (!picture || holder.dataset.face !== key) return;
    holder.replaceChildren(faceCanvas(picture));
    holder.classList.add("has-face");
  });
}

// Every holder under root that names a player ([data-face-id], [data-face-stamp]).
export function showFaces(root) {
  for (const holder of root.querySelectorAll("[data-face-id]"))
    showFace(holder, holder.dataset.faceId, Number(holder.dataset.faceStamp));
}
