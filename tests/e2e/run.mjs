// Runs every browser test file, one after the other: each file starts its own Chromium and
// launchers, which want the machine to themselves. `node --test` runs files side by side, and
// the node 18 of Debian 12 has no option to stop it (it ignores --test-concurrency), so the
// files go through the test runner's own API with a concurrency of one.
import { readdir } from "node:fs/promises";
import path from "node:path";
import { run } from "node:test";
import { tap } from "node:test/reporters";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
// Files named on the command line run alone; without any, every *.test.mjs here runs.
const named = process.argv.slice(2).map((file) => path.resolve(file));
const files = named.length ? named : (await readdir(here)).filter((name) => name.endsWith(".test.mjs")).sort().map((name) => path.join(here, name));

run({ files, concurrency: 1 })
  .on("test:fail", () => {
    process.exitCode = 1;
  })
  .compose(tap)
  .pipe(process.stdout);
