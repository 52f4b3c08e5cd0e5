// The page scripts (src/page-scripts) run as classic scripts inside the engine's pages and
// worlds: browser globals only, no modules.
import js from "@eslint/js";

const pageGlobals = Object.fromEntries(
  [
    "window", "document", "location", "self", "globalThis", "getComputedStyle",
    "Event", "CustomEvent", "ResizeObserver", "MutationObserver", "DOMException", "setTimeout", "requestAnimationFrame",
    "URL", "Node", "Element", "Promise", "Reflect", "Object", "TypeError", "Array", "Math", "Number", "String",
  ].map((name) => [name, "readonly"]),
);

export default [
  js.configs.recommended,
  {
    files: ["src/page-scripts/**/*.js"],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: "script",
      globals: pageGlobals,
    },
    rules: {
      // Each file is one expression the native side evaluates or calls.
      "no-unused-expressions": "off",
      // A failure caught to be ignored needs no name.
      "no-unused-vars": ["error", { caughtErrors: "none" }],
    },
  },
];
