// One run of DOSBox-X (the npm package "emulators", in Node) for the DOS
// tests: node run-dosbox-x.js FOLDER SECONDS
// FOLDER/dosbox.conf is the emulator's configuration; every file of FOLDER/c
// is put in the folder its [autoexec] mounts as C:. The run is over when
// the batch file writes DONE.TXT; each file the run made is then copied
// to FOLDER/out. Exit status 0, or 124 when the run did not end in SECONDS.
"use strict";
const fs = require("fs");
const path = require("path");

const [folder, seconds] = process.argv.slice(2);
const marker = "DONE.TXT";

require("emulators");  // sets globalThis.emulators
const emulators = globalThis.emulators;
emulators.pathPrefix = path.dirname(require.resolve("emulators")) + "/";

// A copy of exactly the file's bytes: a Node Buffer may be a view on a
// larger shared store, which would be sent whole.
function bytes(file) {
  const data = fs.readFileSync(file);
  return new Uint8Array(data.buffer, data.byteOffset, data.byteLength).slice();
}

function names(node, prefix, into) {
  for (const child of node.nodes || []) {
    const name = prefix + child.name;
    if (child.nodes === null) into.push(name);
    else names(child, name + "/", into);
  }
  return into;
}

async function main() {
  const given = fs.readdirSync(path.join(folder, "c"));
  const init = [{ path: ".jsdos/dosbox.conf", contents: bytes(path.join(folder, "dosbox.conf")) }];
  for (const name of given) init.push({ path: name, contents: bytes(path.join(folder, "c", name)) });
  const ci = await emulators.dosboxXNode(init);
  const log = fs.openSync(path.join(folder, "dosbox-x.log"), "w");
  ci.events().onStdout((message) => fs.writeSync(log, message + "\n"));

  const deadline = Date.now() + Number(seconds) * 1000;
  let files = [];
  let done = false;
  while (!done && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    files = names(await ci.fsTree(), "", []);
    done = files.includes(marker);
  }
  // Only files that exist are read: reading a missing one never returns.
  const out = path.join(folder, "out");
  fs.mkdirSync(out, { recursive: true });
  for (const name of files) {
    if (given.includes(name) || name.startsWith(".jsdos/")) continue;
    fs.writeFileSync(path.join(out, name), await ci.fsReadFile(name));
  }
  return done ? 0 : 124;
}

main().then(
  (status) => process.exit(status),
  (error) => {
    console.error(error);
    process.exit(3);
  });
