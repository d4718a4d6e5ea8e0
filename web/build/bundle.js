// Joins the page's ES modules into one classic script, so the page costs
// one request and starts without a module graph to discover:
//
//   node web/build/bundle.js ENTRY.js OUT.js [--source NAME]
//
// Each module becomes a function run once, in import order, whose exports
// the modules importing it take by name. With --source NAME the output is
// `var NAME = String.raw\`<the script>\`;` instead, for a worker the page
// starts from that text. Only the forms the page uses are taken, and anything else stops
// the build rather than being passed on half understood:
//   import { a, b } from './file.js';
//   export function a / export async function a / export class A / export const a
// A name is exported once; its module must not reassign it (an import here
// is a copy, not a live binding).
'use strict';

const fs = require('fs');
const path = require('path');

const IMPORT = /^import\s*\{([^}]*)\}\s*from\s*'(\.\/[\w-]+\.js)';[ \t]*$/gm;
const EXPORT = /^export\s+(?:async\s+function\s*\*?|function\s*\*?|class|const)\s+([A-Za-z_$][\w$]*)/gm;
const NAME = /^[A-Za-z_$][\w$]*$/;

function fail(file, why) {
  throw new Error(`${path.relative(process.cwd(), file)}: ${why}`);
}

// One module's imports ({ names, from }), exports and its text with both
// taken out.
function readModule(file) {
  const text = fs.readFileSync(file, 'utf8');
  const imports = [];
  let body = text.replace(IMPORT, (line, names, from) => {
    const list = names.split(',').map((n) => n.trim()).filter(Boolean);
    for (const n of list) if (!NAME.test(n)) fail(file, `cannot bundle the import of "${n}" in: ${line}`);
    imports.push({ names: list, from: path.join(path.dirname(file), from) });
    return '';
  });
  const exports = [];
  body = body.replace(EXPORT, (line, name) => {
    if (exports.includes(name)) fail(file, `exports ${name} twice`);
    exports.push(name);
    return line.replace(/^export\s+/, '');
  });
  const left = /^\s*(import|export)\b.*$/m.exec(body);
  if (left) fail(file, `cannot bundle: ${left[0].trim()}`);
  return { file, imports, exports, body: withoutComments(file, body) };
}

// The text without its whole-line comments and blank lines: they are for
// the reader of the source, and the page is smaller without them. A line
// can only be a comment outside a template that runs over lines, so such a
// template stops the build.
function withoutComments(file, body) {
  const lines = body.split('\n');
  const open = lines.findIndex((line) => (line.match(/`/g) || []).length % 2 === 1);
  if (open >= 0) fail(file, `cannot bundle a template that runs over lines: ${lines[open].trim()}`);
  return lines.filter((line) => line.trim() !== '' && !/^\s*\/\//.test(line)).join('\n');
}

// Every module the entry reaches, each after the modules it imports.
function inOrder(entry) {
  const done = new Map();
  const visiting = new Set();
  const visit = (file, from) => {
    if (done.has(file)) return;
    if (visiting.has(file)) fail(from, `imports ${path.basename(file)} in a circle`);
    if (!fs.existsSync(file)) fail(from, `imports ${path.basename(file)}, which does not exist`);
    visiting.add(file);
    const mod = readModule(file);
    for (const imp of mod.imports) visit(imp.from, file);
    visiting.delete(file);
    done.set(file, mod);
  };
  visit(path.resolve(entry), path.resolve(entry));
  return [...done.values()];
}

const variableOf = (file) => '$' + path.basename(file, '.js').replace(/[^\w$]/g, '_');

function bundle(entry) {
  const modules = inOrder(entry);
  const byFile = new Map(modules.map((m) => [m.file, m]));
  const names = new Set();
  const parts = ["'use strict';"];
  for (const mod of modules) {
    const variable = variableOf(mod.file);
    if (names.has(variable)) fail(mod.file, `has the same name as another module (${variable})`);
    names.add(variable);
    const takes = mod.imports.map((imp) => {
      const missing = imp.names.filter((n) => !byFile.get(imp.from).exports.includes(n));
      if (missing.length) fail(mod.file, `imports ${missing.join(', ')}, which ${path.basename(imp.from)} does not export`);
      return `const { ${imp.names.join(', ')} } = ${variableOf(imp.from)};\n`;
    }).join('');
    parts.push(`const ${variable} = (function () {\n${takes}${mod.body.trim()}\n` +
               `return { ${mod.exports.join(', ')} };\n})();`);
  }
  return '(function () {\n' + parts.join('\n') + '\n})();\n';
}

// The script as a string the page holds: its text as it stands (a raw
// template), so that the page's compression finds it again in the modules
// the page bundles itself, which a quoted copy would hide.
function asSource(name, script) {
  if (/`|\$\{/.test(script)) throw new Error('a script given as text may hold no backquote and no ${');
  return `var ${name} = String.raw\`${script}\`;\n`;
}

function main() {
  const [entry, out, flag, name] = process.argv.slice(2);
  if (!entry || !out || (flag && (flag !== '--source' || !NAME.test(name || '')))) {
    throw new Error('usage: node web/build/bundle.js ENTRY.js OUT.js [--source NAME]');
  }
  const script = bundle(entry);
  fs.writeFileSync(out, flag ? asSource(name, script) : script);
}

if (require.main === module) {
  try {
    main();
  } catch (e) {
    console.error('bundle: ' + e.message);
    process.exit(1);
  }
}

module.exports = { bundle };
