// Writes the element from its template with the address at which the
// program's mode set fails, so a browser without WebAssembly gets the very
// report the program gives when it cannot show its display.
//
// Usage: node stamp_mode_set_address.mjs PROGRAM.js TEMPLATE OUTPUT
// PROGRAM.js is run here, under Node.js, with a display that cannot be
// opened: the mode set fails with error 5 and the program reports where.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [programPath, templatePath, outputPath] = process.argv.slice(2);
const fail = (message) => {
  console.error(`stamp_mode_set_address: ${message}`);
  process.exit(1);
};

// The failure end exits with the error's number: 5 is the run expected here.
const errorNumber = 5;
let report = '';
const exitCode = await new Promise((resolve) => {
  const wasmBytes = fs.readFileSync(programPath.replace(/\.js$/, '.wasm'));
  import(pathToFileURL(path.resolve(programPath)).href).then(({ default: createProgram }) => createProgram({
    // Handed over here: the module would fetch its wasm by URL.
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(wasmBytes, imports).then(
        ({ instance, module }) => receive(instance, module),
        (error) => fail(`the program could not be instantiated: ${error}`));
      return {};
    },
    stdin: () => null,
    stdout: (code) => { if (code !== null) report += String.fromCharCode(code); },
    stderr: (code) => { if (code !== null) process.stderr.write(String.fromCharCode(code)); },
    onAbort: (what) => fail(`the program aborted: ${what}`),
    page: { open: () => false, close: () => {}, ended: resolve },
  })).catch((error) => fail(`the program could not be loaded: ${error}`));
});
if (exitCode !== errorNumber) fail(`the program exited with ${exitCode}, not ${errorNumber}`);
const match = /^Illegal function call in module KESTRA1  at address ([0-9A-F]{4}:[0-9A-F]{4})$/m
  .exec(report.replace(/\r/g, ''));
if (!match) fail(`no error 5 report from the program, got ${JSON.stringify(report)}`);
const template = fs.readFileSync(templatePath, 'utf8');
if (!template.includes('@MODE_SET_ADDRESS@')) fail(`${templatePath} has no @MODE_SET_ADDRESS@`);
fs.writeFileSync(outputPath, template.replaceAll('@MODE_SET_ADDRESS@', match[1]));
