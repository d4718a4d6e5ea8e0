// ESLint for the page's JavaScript (web/test.sh runs it before the browser
// tests): the page's modules run in the browser and import only each other,
// never the tests or the build steps; the tests, the build steps and the
// benchmark run on node and reach into the page through the browser.
import js from '@eslint/js';
import globals from 'globals';

// What the build puts beside the page's modules in page.js: the terminal
// parser, the game's loader, the pixel module and the painter worker's script.
const pageScript = {
  XtermHeadless: 'readonly', startDicedare: 'readonly', dicedarePixels: 'readonly', dicedarePainterWorker: 'readonly',
};
// What the page gives its tests (page.evaluate runs in the browser).
const pageForTests = { DicedareHost: 'readonly', DicedareRecords: 'readonly' };

export default [
  { ignores: ['build*/**', 'node_modules/**', 'docs/**'] },
  js.configs.recommended,
  {
    rules: {
      'no-unused-vars': ['error', { caughtErrors: 'none' }],
      'no-var': 'error',
      'prefer-const': 'error',
      eqeqeq: 'error',
    },
  },
  {
    files: ['web/page/**/*.js'],
    languageOptions: { sourceType: 'module', globals: { ...globals.browser, ...pageScript } },
    rules: {
      'no-restricted-imports': ['error', {
        patterns: [{ group: ['../*', '**/test/**', '**/build/**', '!./*'],
                     message: 'the page\'s modules import only each other, never the tests or the build' }],
      }],
    },
  },
  {
    files: ['web/page/painter_worker.js'],
    languageOptions: { globals: { ...globals.worker } },
  },
  {
    files: ['web/sw.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.serviceworker } },
  },
  {
    files: ['web/test/**/*.js', 'web/build/**/*.js', 'bench/**/*.js'],
    languageOptions: { sourceType: 'commonjs', globals: { ...globals.node, ...globals.browser, ...pageForTests } },
    // The tests look for control characters on purpose.
    rules: { 'no-control-regex': 'off' },
  },
];
