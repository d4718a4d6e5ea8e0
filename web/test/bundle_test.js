// The page's bundler (web/build/bundle.js) on small module trees: the
// bundle runs the modules in import order with their exports, and every
// form it does not understand stops it with the file's name rather than
// being passed on.
//
//   node web/test/bundle_test.js
//
// Ends with a line "bundle: N passed, N failed".
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { withTempDir } = require('./helpers.js');
const { bundle } = require('../build/bundle.js');

// Writes the files into dir and bundles main.js.
function bundleOf(dir, files) {
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), text);
  return bundle(path.join(dir, 'main.js'));
}

// What running the bundle logs, in order.
function run(script) {
  const said = [];
  vm.runInNewContext(script, { log: (x) => said.push(x) });
  return said;
}

const RUNS = [
  ['modules run once each, after what they import, with their exports', {
    'main.js': "import { twice } from './b.js';\nimport { NAME, greet } from './a.js';\nlog(greet(NAME) + twice(2));\n",
    'a.js': "// the first module\nlog('a');\nexport const NAME = 'x';\nexport function greet(n) { return 'hi ' + n; }\n",
    'b.js': "import { NAME } from './a.js';\nlog('b' + NAME);\nexport async function later() {}\nexport function twice(n) {\n  return n * 2;\n}\n",
  }, ['a', 'bx', 'hi x4']],
  ['a template on one line and a URL in a string survive the comments going', {
    'main.js': "const at = 'http://x//y';\n  // gone\nlog(`${at} ok`);\n",
  }, ['http://x//y ok']],
  ['a class and a name with a dollar sign', {
    'main.js': "import { $, Box } from './dom-help.js';\nlog($(new Box().n));\n",
    'dom-help.js': "export const $ = (x) => x + 1;\nexport class Box { constructor() { this.n = 1; } }\n",
  }, [2]],
];

const REFUSALS = [
  ['a default import', { 'main.js': "import a from './a.js';\n", 'a.js': 'export const a = 1;\n' }, 'cannot bundle'],
  ['an import renamed', { 'main.js': "import { a as b } from './a.js';\n", 'a.js': 'export const a = 1;\n' }, 'the import of "a as b"'],
  ['an import of everything', { 'main.js': "import * as a from './a.js';\n", 'a.js': 'export const a = 1;\n' }, 'cannot bundle'],
  ['an export list', { 'main.js': 'const a = 1;\nexport { a };\n' }, 'cannot bundle: export { a };'],
  ['a default export', { 'main.js': 'export default 1;\n' }, 'cannot bundle: export default'],
  ['an exported let', { 'main.js': 'export let a = 1;\n' }, 'cannot bundle: export let'],
  ['a name exported twice', { 'main.js': 'export const a = 1;\nexport function a() {}\n' }, 'exports a twice'],
  ['a name the module does not export', { 'main.js': "import { b } from './a.js';\n", 'a.js': 'export const a = 1;\n' },
   'imports b, which a.js does not export'],
  ['a module that is not there', { 'main.js': "import { a } from './gone.js';\n" }, 'gone.js, which does not exist'],
  ['an import from outside the folder', { 'main.js': "import { a } from '../a.js';\n" }, 'cannot bundle'],
  ['imports in a circle', { 'main.js': "import { a } from './a.js';\nexport const m = 1;\n",
                            'a.js': "import { m } from './main.js';\nexport const a = 1;\n" }, 'in a circle'],
  ['a template over lines', { 'main.js': 'const t = `one\n// two\n`;\n' }, 'a template that runs over lines'],
];

async function main() {
  let passed = 0;
  let failed = 0;
  const check = (what, fault) => {
    if (!fault) {
      passed++;
      return;
    }
    failed++;
    console.log('FAIL: ' + what + ': ' + fault);
  };
  for (const [what, files, expected] of RUNS) {
    await withTempDir('dicedare-bundle-', async (dir) => {
      let said;
      try {
        said = run(bundleOf(dir, files));
      } catch (e) {
        check(what, 'did not bundle and run: ' + e.message);
        return;
      }
      check(what, JSON.stringify(said) === JSON.stringify(expected) ? '' : 'logged ' + JSON.stringify(said));
    });
  }
  for (const [what, files, why] of REFUSALS) {
    await withTempDir('dicedare-bundle-', async (dir) => {
      try {
        bundleOf(dir, files);
        check(what, 'was bundled');
      } catch (e) {
        check(what, e.message.includes(why) ? '' : 'refused with ' + JSON.stringify(e.message));
      }
    });
  }
  console.log(`bundle: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main();
