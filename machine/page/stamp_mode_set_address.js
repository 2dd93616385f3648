// Writes the page from its template with the address at which the program's
// mode set fails, so a browser without WebAssembly gets the very report the
// program gives when it cannot show its display.
//
// Usage: node stamp_mode_set_address.js PROGRAM.js TEMPLATE OUTPUT
// PROGRAM.js is run here, under Node.js, where there is no canvas: the mode
// set fails with error 5 and the program reports where.
'use strict';
const fs = require('fs');
const path = require('path');

const [programPath, templatePath, outputPath] = process.argv.slice(2);
let report = '';
const Module = {
  // Handed over here: this emscripten would try the fetch of Node.js 18 and
  // later on a file path.
  wasmBinary: fs.readFileSync(programPath.replace(/\.js$/, '.wasm')),
  stdin: () => null,
  stdout: (code) => { if (code !== null) report += String.fromCharCode(code); },
  stderr: (code) => { if (code !== null) process.stderr.write(String.fromCharCode(code)); },
  onExit: () => {},
  onAbort: (what) => {
    console.error(`stamp_mode_set_address: the program aborted: ${what}`);
    process.exit(1);
  },
};
// The failure end exits with the error's number: 5 is the run expected here.
const errorNumber = 5;
process.on('exit', (status) => {
  if (status !== errorNumber) {
    console.error(`stamp_mode_set_address: the program exited with ${status}, not ${errorNumber}`);
    process.exitCode = 1;
    return;
  }
  process.exitCode = 0;
  const match = /^Illegal function call in module KESTRA1  at address ([0-9A-F]{4}:[0-9A-F]{4})$/m
    .exec(report.replace(/\r/g, ''));
  if (!match) {
    console.error(`stamp_mode_set_address: no error 5 report from the program, got ${JSON.stringify(report)}`);
    process.exitCode = 1;
    return;
  }
  const page = fs.readFileSync(templatePath, 'utf8').replace('@MODE_SET_ADDRESS@', match[1]);
  fs.writeFileSync(outputPath, page);
});
// Run as the page runs it, as a script given the Module object, not as a
// CommonJS module (whose own `var Module` would hide one set globally).
const program = path.resolve(programPath);
new Function('Module', 'require', '__dirname', fs.readFileSync(program, 'utf8'))(
  Module, require, path.dirname(program));
