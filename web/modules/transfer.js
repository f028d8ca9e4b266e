// How the job bar writes a download's bytes, speed and time left:
// "123 / 595 MB · 12.3 MB/s · 남은 시간 약 40초".
//
// Sizes count in units of 1024, named KB, MB and GB as Windows names them in its file windows,
// so a player who compares with the folder sees the same figures. A figure below 100 keeps one
// decimal, from 100 on it is whole: three significant digits either way, which is all a moving
// figure can be read to.

const UNITS = [
  ["KB", 1024],
  ["MB", 1024 ** 2],
  ["GB", 1024 ** 3],
];

const oneDecimal = new Intl.NumberFormat("ko-KR", { minimumFractionDigits: 1, maximumFractionDigits: 1 });
const whole = new Intl.NumberFormat("ko-KR", { maximumFractionDigits: 0 });

// The largest unit that leaves a figure of at least 1 (KB below that).
function unitFor(bytes) {
  let chosen = UNITS[0];
  for (const unit of UNITS) if (bytes >= unit[1]) chosen = unit;
  return chosen;
}

function figure(bytes, [, size]) {
  if (bytes <= 0) return "0";
  const value = bytes / size;
  return Math.round(value * 10) / 10 < 100 ? oneDecimal.format(value) : whole.format(value);
}

export function sizeText(bytes) {
  const unit = unitFor(bytes);
  return `${figure(bytes, unit)} ${unit[0]}`;
}

// Both sides in the total's unit, so they read as one quantity: "12.3 / 595 MB".
export function sizePairText(done, total) {
  const unit = unitFor(total);
  return `${figure(done, unit)} / ${figure(total, unit)} ${unit[0]}`;
}

export function speedText(bytesPerSecond) {
  return `${sizeText(bytesPerSecond)}/s`;
}

// Whole seconds under a minute, whole minutes under an hour, then hours and minutes.
export function timeLeftText(seconds) {
  const counted = Math.max(1, Math.ceil(seconds));
  if (counted < 60) return `약 ${counted}초`;
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `약 ${minutes}분`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest ? `약 ${hours}시간 ${rest}분` : `약 ${hours}시간`;
}

// The job's byte figures as the bar shows them; "" while the download names no sizes. The speed
// and the time left are left out while the speed is not known (or nothing arrives).
export function transferText(job) {
  const total = Number(job.bytesTotal) || 0;
  if (total <= 0) return "";
  const done = Math.min(Math.max(Number(job.bytesDone) || 0, 0), total);
  const speed = Number(job.bytesPerSecond) || 0;
  const parts = [sizePairText(done, total)];
  if (speed > 0) {
    parts.push(speedText(speed));
    if (done < total) parts.push(`남은 시간 ${timeLeftText((total - done) / speed)}`);
  }
  return parts.join(" · ");
}
