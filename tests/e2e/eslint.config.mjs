// ESLint over the page (web/, browser modules) and the browser tests (tests/e2e/, node modules).
// scripts/lint-page runs it from the top of the source tree, so the file patterns are relative
// to there. Only rules that catch faults: the recommended set and a few more, nothing on layout.
import js from "@eslint/js";
import globals from "globals";

export default [
  { ignores: ["build/**", "tests/e2e/node_modules/**"] },
  js.configs.recommended,
  {
    rules: {
      // == between different types converts them; comparing with null still means null or undefined.
      eqeqeq: ["error", "always", { null: "ignore" }],
      "no-unused-vars": ["error", { args: "after-used", caughtErrors: "none" }],
      // A name that hides one of an outer scope is read for the wrong value.
      "no-shadow": "error",
      // A variable read before its declaration throws (or reads undefined, for a var).
      "no-use-before-define": ["error", { functions: false, classes: false }],
      // Each of these is a slip that still runs: x === x, "${x}" in plain quotes, a loop whose
      // condition nothing changes or whose body always leaves, a map callback without a return.
      "no-self-compare": "error",
      "no-template-curly-in-string": "error",
      "no-unmodified-loop-condition": "error",
      "no-unreachable-loop": "error",
      "no-constructor-return": "error",
      "array-callback-return": "error",
      "default-case-last": "error",
      "no-new-wrappers": "error",
      // parseInt reads "0x…" as hexadecimal unless told the base.
      radix: "error",
    },
  },
  {
    files: ["web/**/*.js"],
    languageOptions: { sourceType: "module", globals: globals.browser },
  },
  {
    // The tests run in node and hand functions to page.evaluate, which run in the page.
    files: ["tests/e2e/**/*.mjs"],
    languageOptions: { sourceType: "module", globals: { ...globals.node, ...globals.browser } },
  },
];
